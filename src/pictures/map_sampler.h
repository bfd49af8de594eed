// MapSampler: measures the file being played for the map band across the
// top of the pictures (map_colours.h gives its colours), one column of the
// band at a time. Each column stands for an
// equal share of the file, from its first byte (column 0) to its last; it is
// measured on a sample of up to 4 KiB read where its share begins, as the
// mean of the entropy style's levels of the sample's 256-byte blocks (blocks
// counted from the file's start, as that style counts them), so that a column
// has the colour the entropy style gives most of its bytes.
//
// The reads (pread, on a duplicate of the player's descriptor, so the
// player's file offset never moves) are made on a thread of the sampler's
// own, never on the main thread or the audio thread: a file on a slow disk
// or a network mount keeps the map grey, not the program waiting. Before it
// reads, the thread asks the kernel to fetch every sample at once
// (POSIX_FADV_WILLNEED), so that a disk serves them in one sweep. A new file
// (or a new width) cancels the measuring of the last one at its next column.
//
// Threads: the main thread constructs it and calls every member; the
// sampler's thread is started at the first Measure and left to end on its
// own once the sampler is gone (it may be in a read that a hung mount
// holds: nothing waits for it). The state they share is held by both and
// freed by whichever lets go last. Results are published per column with
// release ordering, each tagged with the measurement it belongs to, so that
// a late column of a cancelled file never shows in the next one's map.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "window_size.h"

// The first byte of `column` of a band of `columns` over a file of `size`
// bytes: the column's share begins there. Exact for any size (no overflow).
uint64_t MapColumnStart(uint64_t column, uint64_t columns, uint64_t size);
// The column of the band that holds byte `place`; the last column for a
// place at or past the end, and column 0 for an empty file.
int MapColumnOf(uint64_t place, uint64_t size, int columns);

class MapSampler {
public:
    // The widest band measured: the widest window's.
    static constexpr int kMostColumns = kMaxWidth;
    // Bytes read a column, at most.
    static constexpr unsigned int kSampleBytes = 4096;

    MapSampler() = default;
    ~MapSampler();
    MapSampler(const MapSampler&) = delete;
    MapSampler& operator=(const MapSampler&) = delete;

    // Measures the file open on `fd` (the caller keeps its descriptor; the
    // sampler reads its own duplicate), `size` bytes, into `columns` columns
    // (at most kMostColumns). `fileId` tells one opening of a file from the
    // next; a call for the same file, size and columns as the last does
    // nothing, so it may be made every cycle. Anything else drops what was
    // measured and starts afresh.
    void Measure(int fd, uint64_t size, uint64_t fileId, int columns);

    // The measurement asked for last.
    int Columns() const { return columns_; }
    uint64_t Size() const { return size_; }
    uint64_t FileId() const { return fileId_; }
    // A column's level, 0 to 255 on the entropy ramp, or -1 while it is not
    // measured (or lies outside the band).
    int Level(int column) const;
    // How many columns are measured so far.
    int Measured() const;
    // True when every column is measured; an empty file has nothing to
    // measure and is complete at once.
    bool Complete() const { return size_ == 0 || Measured() == columns_; }
    // Waits until Complete(), at most `timeout`; true when it is. For a
    // render, whose pictures must not depend on how fast the disk is.
    bool WaitUntilComplete(std::chrono::milliseconds timeout) const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    bool threadless_ = false;  // its thread could not be started
    int columns_ = 0;
    uint64_t size_ = 0;
    uint64_t fileId_ = 0;
    uint32_t generation_ = 0;
};

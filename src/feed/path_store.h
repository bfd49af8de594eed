// PathStore: the file list's paths, append-only. A path is kept as its
// directory's path, stored once for all the files of that directory, and its
// file name; the two are joined with "/" when a copy is asked for. The names
// of a directory lie one after another, so a file needs only 8 bytes besides
// its name to say where its name and directory are.
//
// Everything lives in chunks of kChunkBytes that are never moved, resized or
// freed before the store itself, so a path once written stays where it is.
//
// Threads: one writer (the scanner) calls addFiles, and reads the counts and
// memoryBytes. Readers may copy any path below a count that the writer has
// made known to them (the owner publishes size() with release ordering and
// readers load it with acquire ordering); copying needs no lock, since
// nothing below that count changes again. The store lives as long as its
// owner, the file list.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Bytes appended in chunks of kChunkBytes that never move. An append never
// straddles two chunks, so every piece written is contiguous. A position is
// chunk * kChunkBytes + offset.
class ChunkedBytes {
public:
    static constexpr size_t kChunkBytes = 64 * 1024;

    // Where the next append goes, in the last chunk, and where that chunk
    // ends (both null before the first chunk). The writer may copy it into
    // local variables for a run of appends and store it back after.
    struct Cursor {
        char* next = nullptr;
        char* end = nullptr;

        bool fits(size_t length) const { return length <= static_cast<size_t>(end - next); }
    };

    ChunkedBytes();
    ~ChunkedBytes();
    ChunkedBytes(const ChunkedBytes&) = delete;
    ChunkedBytes& operator=(const ChunkedBytes&) = delete;

    // Writer: room for `length` (at most kChunkBytes) contiguous bytes at
    // `position`; nullptr when no memory could be had.
    char* append(size_t length, uint64_t& position);
    // Writer: moves `cursor` to the start of a new chunk; false when no
    // memory could be had.
    bool addChunk();
    // Writer: the position of `byte`, in the last chunk.
    uint64_t positionOf(const char* byte) const {
        return lastChunkPosition + static_cast<uint64_t>(byte - lastChunk);
    }
    // Readers: bytes written at `position` before they were published.
    const char* at(uint64_t position) const;
    // Writer: bytes allocated, chunks and the tables of chunks.
    size_t memoryBytes() const { return allocatedBytes; }

    Cursor cursor;  // writer only

private:
    std::vector<std::unique_ptr<char[]>> chunks;  // writer only; owns the chunks
    // Readers find chunks through this table. When it is full, the writer
    // makes a twice larger copy and switches to it; the old table stays alive
    // (they add up to less than the last), so a reader never sees one freed.
    std::vector<std::unique_ptr<char*[]>> tables;
    std::atomic<char**> table{nullptr};
    size_t tableCapacity = 0;
    size_t allocatedBytes = 0;
    char* lastChunk = nullptr;
    uint64_t lastChunkPosition = 0;
};

// How a path came into the list: found by a walk, or named as a root (on the
// command line or in a list of paths). Only named paths are played when they
// are not regular files (devices, FIFOs, standard input).
enum class PathOrigin : uint32_t { Walked = 0, Named = 1 };

class PathStore {
public:
    // Where a directory's path was stored; the scanner keeps one for each
    // directory it is reading. The path is stored with the directory's first
    // file, and with it how the directory's files came into the list and
    // whether their paths are their names alone, without the directory and
    // "/" (standard input's "-").
    struct Directory {
        static constexpr uint32_t kNotStored = UINT32_MAX;
        uint32_t index = kNotStored;
        PathOrigin origin = PathOrigin::Walked;
        bool bare = false;
    };

    // A file name, not terminated, as the walk found it: at most
    // kLongestName bytes.
    struct Name {
        const char* bytes;
        size_t length;
    };
    static constexpr size_t kLongestName = 0xffff;

    // Writer: appends directoryPath + "/" + each of the `count` names, in
    // order. Returns how many were added: all, or the first few when memory
    // ran out. The walk hands over the files of a directory in runs, so that
    // the store's state stays in registers while a run is copied.
    size_t addFiles(Directory& directory, const std::string& directoryPath, const Name* names, size_t count);

    // Writer: paths written so far, their total length as handed out, and the
    // bytes the store holds for them.
    size_t size() const { return fileCount; }
    size_t pathBytes() const { return pathByteCount; }
    size_t memoryBytes() const;

    // Readers: a copy of path `index`, which must be below a published size(),
    // and, when asked, how it came into the list.
    std::string path(size_t index, PathOrigin* origin = nullptr) const;

private:
    // A directory's path in `text`, and its Directory's origin (bit 0) and
    // whether its paths are bare (bit 1).
    struct DirectoryPath {
        uint64_t position;
        uint32_t length;
        uint32_t flags;
    };
    static constexpr uint32_t kNamedFlag = 1, kBareFlag = 2;
    // Names of files of one directory that lie one after another in one chunk
    // of `text`, from `position` on.
    struct NameRun {
        uint64_t position;
        uint32_t directory;  // index of its DirectoryPath
        uint32_t unused;
    };
    // A file: the index of its NameRun (bits 0-31), where its name begins in
    // that run (bits 32-47; a run lies in one chunk of 64 KiB), and the
    // name's length (bits 48-63).
    using FileRecord = uint64_t;

    // Records are appended one at a time and fill their chunks exactly, so
    // record i lies at a position computed from i alone.
    template <typename Record>
    static const Record& recordAt(const ChunkedBytes& records, size_t index) {
        constexpr size_t kPerChunk = ChunkedBytes::kChunkBytes / sizeof(Record);
        static_assert(ChunkedBytes::kChunkBytes % sizeof(Record) == 0, "records must fill their chunks");
        const uint64_t position =
            static_cast<uint64_t>(index / kPerChunk) * ChunkedBytes::kChunkBytes + index % kPerChunk * sizeof(Record);
        return *reinterpret_cast<const Record*>(records.at(position));
    }
    bool storeDirectory(Directory& directory, const std::string& directoryPath);
    // Starts run `run` of names of `directory` where the cursor of `text`
    // is, first moving it to a new chunk if a name of `length` bytes does not
    // fit; false when no memory could be had.
    bool startRun(size_t length, uint32_t directory, ChunkedBytes::Cursor& textCursor, const char*& runStart,
                  uint64_t& run);

    ChunkedBytes text;         // names and directory paths, one after another
    ChunkedBytes files;        // one FileRecord per file, in the list's order
    ChunkedBytes runs;         // one NameRun per run of names
    ChunkedBytes directories;  // one DirectoryPath per directory that holds a listed file
    // The run the last addFiles ended, which the next one goes on with when
    // it is for the same directory and nothing else was written after it:
    // files named one by one (a list of paths) then take 8 bytes each
    // besides their names, as a walk's do.
    const char* openRunStart = nullptr;
    const char* openRunEnd = nullptr;
    uint64_t openRun = 0;
    uint32_t openRunDirectory = Directory::kNotStored;
    size_t fileCount = 0;
    size_t runCount = 0;
    size_t directoryCount = 0;
    size_t pathByteCount = 0;
};

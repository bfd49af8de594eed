// VideoQueue: the video byte queue. It owns the byte ring the main loop
// writes every chunk of file bytes into and the pictures are taken from,
// beside it the blocks its bytes' entropy is measured in
// (entropy_level_queue.h), where in the stream of every byte written its
// oldest byte stands, and, for rows whose width is found in each file, the
// places where the files marked start with their widths once found (the
// width marks). What a picture takes, and when a mark's width holds, is the
// display record's, which holds one of these.
//
// Main thread only: nothing here has a lock. It lives in the display record
// for the life of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "entropy_level_queue.h"
#include "fifo.h"
#include "messages.h"

class VideoQueue {
public:
    VideoQueue() = default;
    ~VideoQueue();
    VideoQueue(const VideoQueue&) = delete;
    VideoQueue& operator=(const VideoQueue&) = delete;

    // The ring of `capacity` bytes, and then its levels; each false when its
    // storage cannot be had. Both are made once, ring first.
    bool MakeRing(unsigned int capacity);
    bool MakeLevels();
    // The ring and its levels anew at `capacity`, empty; the message when
    // the storage cannot be had.
    std::optional<Message> Remake(uint32_t capacity);
    // The ring grown to at least `capacity` bytes and its levels with it,
    // keeping what they hold; false when either cannot grow.
    bool Grow(uint32_t capacity);
    unsigned int Capacity() const { return fifo->Capacity(); }
    unsigned int UsedSpace() const { return fifo->UsedSpace(); }
    unsigned int FreeSpace() const { return fifo->FreeSpace(); }
    // The bytes at the front whose entropy blocks are whole.
    unsigned int Known() const { return levels->Known(); }

    // Writes all `length` bytes or none: `length`, or -1 when they do not fit.
    int Write(const void* source, unsigned int length);
    // Takes up to `length` bytes into `destination`; `length` becomes the
    // count taken. ReadLevels puts the bytes' entropy levels there instead.
    void Read(void* destination, unsigned int& length);
    void ReadLevels(unsigned char* destination, unsigned int& length);
    // Copies up to `length` bytes from the front without taking them, or
    // their levels; the count copied.
    unsigned int Peek(void* destination, unsigned int length) const { return fifo->Peek(destination, length); }
    void PeekLevels(unsigned char* destination, unsigned int count) const { levels->PeekLevels(destination, count); }
    // The file whose bytes were written last ends here.
    void EndFile() { levels->EndFile(); }
    // Drops every byte queued; every width mark moves to where the next
    // byte is written.
    void Flush();
    // As Flush, the next byte written being the stream's byte at `place`.
    void StartAt(uint64_t place);
    // The stream's place of the oldest byte queued: the bytes written
    // counted from the first, less those queued.
    uint64_t Start() const { return streamWritten - fifo->UsedSpace(); }

    // ---- width marks ----
    void ClearMarks() { marks.clear(); }
    // The file whose first byte is written next starts here, its width to
    // come; a mark at the same place is replaced.
    void MarkFileStart();
    // The record found for the oldest mark still waiting for one; false when
    // none waits.
    bool SetFoundRecord(size_t recordBytes);
    // The oldest mark starts at or before the queue's front and waits for
    // its width.
    bool WidthAwaited() const;
    // Takes the oldest mark when it starts at or before the queue's front
    // and its width is found, giving that; false otherwise.
    bool TakeDueMark(size_t& recordBytes);
    // The bytes the next picture of `frameBytes` takes: fewer where the
    // next file marked starts before its end.
    unsigned int NextPictureBytes(uint32_t frameBytes) const;
    // Whole pictures of `frameBytes` in `usable` bytes from the front: up to
    // the next file marked, the last of them cut short there, and past it
    // only once that file's width is known.
    unsigned int PicturesIn(uint64_t usable, uint32_t frameBytes) const;

private:
    Fifo* fifo = nullptr;
    EntropyLevelQueue* levels = nullptr;
    // The stream's bytes written into the queue so far.
    uint64_t streamWritten = 0;
    // Where in the stream each file marked starts, and its record once
    // found, oldest first.
    struct WidthMark {
        uint64_t at;
        size_t record;
        bool found;
    };
    std::deque<WidthMark> marks;
};

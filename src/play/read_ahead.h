// ReadAhead: opens and reads the file being played on a thread of its own,
// a little ahead of play, so that the main thread never waits on a disk. A
// file on a dead network mount, a disk with a bad sector, a FUSE file system
// that answers in short pieces: the worker thread waits, repeats or fails;
// the main thread only takes what has arrived, and is woken when more has.
//
// One file at a time (a job): Open hands the worker a path, and Take gives
// back, in order, what became of it: the open (Opened, with the file's kind
// and size, or OpenFailed), then its bytes, then its end (End, or Failed
// with the reason when a read failed: the bytes before it have been given).
// A regular file or disk is read with pread from its place, repeated after a
// signal and after a short read until its end; a stream (standard input, a
// FIFO, a character device) as its bytes come.
//
// A worker stuck in a call (an open or read that does not return) is left
// behind, never waited for: the next Open or Seek hands its job to a new
// worker at once, and the stuck one closes its file and ends whenever its
// call returns. Nothing waits for a worker when the ReadAhead goes either.
//
// Threads: the main thread (or the render's) calls every member; each worker
// touches only the state it shares with its ReadAhead, under that state's
// lock. The wake descriptor is written by the worker, read by the main thread.
#pragma once

#include "path_store.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ReadAhead {
public:
    // A call that has not returned after this long counts as stuck: a new
    // job does not wait for it.
    static constexpr uint32_t kStuckMs = 50;

    ReadAhead();
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // What the open found: the descriptor (the worker's, valid until the next
    // Open or Close), whether it is a stream, and for a file its size from
    // where play starts.
    struct FileInfo {
        int fd = -1;
        bool stream = false;
        uint64_t size = 0;
        uint64_t base = 0;  // the file's offset where play of it began (standard input's may not be 0)
        int openError = 0;  // errno of a failed open; 0 when it is not playable
    };

    // Drops the current file and starts on `path` (Flist::kStandardInput for
    // standard input), from its first byte.
    void Open(const std::string& path, PathOrigin origin);
    // The open file again, from `place` bytes after where it began: what is
    // read ahead is dropped. A place at or past the end gives End.
    void Seek(uint64_t place);
    // Drops the current file.
    void Close();
    // How far ahead of play the worker reads, in bytes (at least 1).
    void SetAheadBytes(size_t bytes);
    size_t AheadBytes() const { return aheadBytes_; }

    enum class Event { Nothing, Opened, OpenFailed, Bytes, End, Failed };
    struct Taken {
        Event event = Event::Nothing;
        size_t bytes = 0;  // Event::Bytes
        int error = 0;     // Event::Failed: errno of the failed read
    };
    // The next thing that happened to the current file: its open, up to
    // `most` of its bytes, or its end. Nothing while the worker has yet to
    // give more; the wake descriptor is then written once it has.
    Taken Take(unsigned char* into, size_t most);
    // Copies up to `most` of the bytes read ahead, without taking them;
    // `complete` is set when the file ends with them (or failed there). When
    // fewer are there, the wake descriptor is written once more have come.
    size_t Peek(unsigned char* into, size_t most, bool& complete);
    // How many bytes Peek would copy, without copying them; `complete` and
    // the wake-up as with Peek.
    size_t Held(size_t most, bool& complete) { return Peek(nullptr, most, complete); }
    // After Event::Opened: what the open found. The descriptor is the
    // worker's own, kept open until the next Open or Close: a caller may
    // duplicate it (the map's sampler does) but must not read from it.
    const FileInfo& Info() const { return info_; }

    // Readable once something waits to be taken, after Take said Nothing.
    int WakeDescriptor() const { return wakeFd_; }
    // Waits until something waits to be taken, at most `timeoutMs`.
    void WaitForMore(int timeoutMs);
    // How long the worker has been waiting in one call for the current file
    // (0 when it is not): what a strip says while a read hangs.
    uint32_t WaitingForMs() const;

    struct Worker;

private:
    enum class Asked { Nothing, Open, Seek, Close };
    void HandTo(std::shared_ptr<Worker> worker);
    void ReplaceIfStuck();
    void AskAgainIfStuck();
    void TakeWakeSignal(Worker& worker);

    std::shared_ptr<Worker> worker_;
    int wakeFd_ = -1;
    size_t aheadBytes_ = 65536;
    FileInfo info_;
    std::string path_;
    PathOrigin origin_ = PathOrigin::Walked;
    // What was asked last, to be asked of a new worker should this one be stuck.
    Asked asked_ = Asked::Nothing;
    uint64_t seekPlace_ = 0;
};

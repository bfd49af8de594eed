// SampleTap: a copy of what the player hands its sound device, for a
// recording. Each device buffer, as the player makes it, goes into a ring of
// bytes sized once; the main thread takes the buffers out once a cycle and
// writes them to a file.
//
// Threads: one producer and one consumer, without a lock. The producer is
// whichever thread makes device samples: PortAudio's device thread while a
// stream runs, or the main thread while the clock stands in for the device
// (never both at once). Keep never allocates, waits or does I/O: when the
// ring is full the buffer is not kept, and the recording is marked as having
// lost sound. The consumer is the main thread, which also reserves the
// storage and opens and closes recordings. The storage is allocated once, on
// the first Reserve, and kept for the tap's life; the player keeps its tap
// for the whole process.
//
// Each recording is a session: a buffer is kept with the session open when
// it was made, and Take passes over buffers of an earlier session, so a
// buffer made just as one recording closed never lands in the next.
//
// Each buffer carries the number of its first frame, counted by the player
// over all the buffers it makes. The consumer may hold back the newest
// buffers (Take up to a frame), and may learn that the frames from one up
// to another were never played (Forget: a move dropped what the sound device
// held): those still in the ring are left out of what Take gives.
#pragma once

#include "device_sample.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

class SampleTap {
public:
    // What Take gives besides the samples.
    struct Buffer {
        DeviceSample sample = DeviceSample::Int16;
        unsigned int bytes = 0;
    };

    // Storage for `seconds` of device buffers of `framesPerBuffer` frames at
    // `rate` and `channels`, of the larger sample type.
    static size_t BytesFor(int rate, int channels, unsigned int framesPerBuffer, double seconds);

    SampleTap() = default;
    ~SampleTap();
    SampleTap(const SampleTap&) = delete;
    SampleTap& operator=(const SampleTap&) = delete;

    // Main thread, while no recording is open: allocates `bytes` of storage
    // the first time; later calls keep it. False when there is none.
    bool Reserve(size_t bytes);
    // Main thread: a new recording; the buffers made from now on are kept.
    void Open();
    // Main thread: no more buffers are kept; what was kept can still be taken.
    void Close();

    // Producer: keeps a copy of one buffer of `bytes` bytes, `frames` frames
    // from frame `firstFrame` on, while a recording is open.
    void Keep(DeviceSample sample, const void* samples, unsigned int bytes, uint64_t firstFrame, uint32_t frames);

    // Consumer: moves the oldest buffer kept for the open (or last) recording
    // into `destination`, which has room for `room` bytes (one device buffer
    // of the larger sample type is the most a buffer holds), less any frames
    // forgotten; false when none is waiting that ends by `upToFrame`.
    bool Take(void* destination, unsigned int room, Buffer& buffer,
              uint64_t upToFrame = std::numeric_limits<uint64_t>::max());
    // Consumer: the frames from `fromFrame` up to `toFrame` were never played.
    // Only those not taken yet can be left out; while no recording is open
    // nothing is noted.
    void Forget(uint64_t fromFrame, uint64_t toFrame);
    // Consumer: true once a buffer of the recording could not be kept for
    // want of room, so the recording is no longer whole.
    bool LostSome() const;

private:
    struct Header {
        uint32_t session;
        uint32_t sample;
        uint32_t bytes;
        uint32_t frames;
        uint64_t firstFrame;
    };
    struct FrameRange {
        uint64_t from, to;
    };

    void CopyIn(uint64_t at, const void* source, size_t length);
    void CopyOut(uint64_t at, void* destination, size_t length) const;
    unsigned int BytesNotForgotten(const Header& header);

    unsigned char* storage_ = nullptr;
    size_t capacity_ = 0;
    // Bytes ever written and read; the ring's positions are these modulo
    // the capacity. Written only by the producer and the consumer respectively.
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
    // The open recording's session, 0 while none is open; and the last
    // session a buffer was lost from.
    std::atomic<uint32_t> session_{0};
    std::atomic<uint32_t> lostFrom_{0};
    uint32_t lastSession_ = 0;  // main thread
    // Consumer: the frames forgotten, oldest first, until buffers past them
    // have been taken.
    std::vector<FrameRange> forgotten_;
};

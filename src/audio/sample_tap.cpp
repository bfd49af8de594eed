/*
 * Implements the single-producer, single-consumer byte ring behind SampleTap. Keep writes a header
 * and then the samples at the running written count, and only after that publishes the new count.
 * Take reads headers from the running read count, copies out only the buffers it wants, and
 * advances the read count past every buffer it looks at. Both counts only grow, and CopyIn and
 * CopyOut reduce them modulo the capacity, so a record may wrap past the storage's end.
 */
#include "sample_tap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

size_t SampleTap::BytesFor(int rate, int channels, unsigned int framesPerBuffer, double seconds) {
    // Example: 2 seconds at 48000 Hz with 1024-frame buffers is 93.75 buffers, rounded up to 94,
    // each with its header.
    const double buffers = std::ceil(seconds * rate / framesPerBuffer);
    const size_t bufferBytes = size_t(framesPerBuffer) * DeviceFrameBytes(channels, kLargestDeviceSample);
    return size_t(buffers) * (sizeof(Header) + bufferBytes);
}

SampleTap::~SampleTap() { std::free(storage_); }

bool SampleTap::Reserve(size_t bytes) {
    if (storage_) return true;
    storage_ = static_cast<unsigned char*>(std::malloc(bytes));
    if (storage_) capacity_ = bytes;
    return storage_ != nullptr;
}

// The session is published after the storage, so a producer that sees it
// open sees the storage too.
void SampleTap::Open() {
    // Session 0 means no recording is open, so the counter skips 0 when it wraps.
    if (++lastSession_ == 0) ++lastSession_;
    session_.store(lastSession_, std::memory_order_release);
}

void SampleTap::Close() { session_.store(0, std::memory_order_release); }

void SampleTap::Keep(DeviceSample sample, const void* samples, unsigned int bytes, uint64_t firstFrame,
                     uint32_t frames) {
    const uint32_t session = session_.load(std::memory_order_acquire);
    if (session == 0) return;
    const uint64_t at = written_.load(std::memory_order_relaxed);
    // The unsigned difference of the two running counts is the number of bytes held, so capacity_
    // minus it is the free room.
    const uint64_t used = at - read_.load(std::memory_order_acquire);
    if (capacity_ - used < sizeof(Header) + bytes) {
        // Only the session is recorded, so LostSome reports the loss just for the recording it
        // happened in.
        lostFrom_.store(session, std::memory_order_relaxed);
        return;
    }
    const Header header{session, uint32_t(sample), bytes, frames, firstFrame};
    CopyIn(at, &header, sizeof header);
    CopyIn(at + sizeof header, samples, bytes);
    // The release store comes after both copies, so a consumer that acquires the new count sees
    // whole bytes.
    written_.store(at + sizeof header + bytes, std::memory_order_release);
}

bool SampleTap::Take(void* destination, unsigned int room, Buffer& buffer, uint64_t upToFrame) {
    for (;;) {
        const uint64_t at = read_.load(std::memory_order_relaxed);
        if (written_.load(std::memory_order_acquire) == at) return false;
        Header header;
        CopyOut(at, &header, sizeof header);
        // A buffer that ends after upToFrame stays, with all buffers behind it, for a later Take.
        if (header.firstFrame + header.frames > upToFrame) return false;
        const unsigned int kept = BytesNotForgotten(header);
        // Unwanted buffers (an earlier session, too large for room, or wholly forgotten) are still
        // consumed, and the loop moves on.
        const bool wanted = header.session == lastSession_ && header.bytes <= room && kept > 0;
        if (wanted) CopyOut(at + sizeof header, destination, kept);
        read_.store(at + sizeof header + header.bytes, std::memory_order_release);
        if (!wanted) continue;
        buffer.sample = DeviceSample(header.sample);
        buffer.bytes = kept;
        return true;
    }
}

void SampleTap::Forget(uint64_t fromFrame, uint64_t toFrame) {
    if (fromFrame >= toFrame || session_.load(std::memory_order_relaxed) == 0) return;
    forgotten_.push_back({fromFrame, toFrame});
}

// The bytes of the buffer's frames before the first one forgotten. Buffers
// come in the order of their frames, so a range that ends before this one
// begins is done with.
unsigned int SampleTap::BytesNotForgotten(const Header& header) {
    while (!forgotten_.empty() && forgotten_.front().to <= header.firstFrame) forgotten_.erase(forgotten_.begin());
    const uint64_t end = header.firstFrame + header.frames;
    for (const FrameRange& range : forgotten_) {
        if (range.from >= end || range.to <= header.firstFrame) continue;
        // Example: a buffer of frames 100 to 110 in 40 bytes, with frames from 104 on forgotten,
        // keeps 4 frames × 4 bytes = 16; a range from 90 keeps 0.
        if (range.from <= header.firstFrame || header.frames == 0) return 0;
        return unsigned(range.from - header.firstFrame) * (header.bytes / header.frames);
    }
    return header.bytes;
}

bool SampleTap::LostSome() const {
    return lastSession_ != 0 && lostFrom_.load(std::memory_order_relaxed) == lastSession_;
}

void SampleTap::CopyIn(uint64_t at, const void* source, size_t length) {
    const size_t start = size_t(at % capacity_);
    // Example: capacity 100, start 96, length 10 puts 6 bytes at the end and 4 at the front.
    const size_t first = std::min(length, capacity_ - start);
    std::memcpy(storage_ + start, source, first);
    std::memcpy(storage_, static_cast<const unsigned char*>(source) + first, length - first);
}

void SampleTap::CopyOut(uint64_t at, void* destination, size_t length) const {
    const size_t start = size_t(at % capacity_);
    const size_t first = std::min(length, capacity_ - start);
    std::memcpy(destination, storage_ + start, first);
    std::memcpy(static_cast<unsigned char*>(destination) + first, storage_, length - first);
}

#include "entropy_level_queue.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "picture_style.h"

// As many whole blocks as the video queue holds bytes: a block has at least one.
EntropyLevelQueue::EntropyLevelQueue(const Fifo& queued)
    : queued_(queued), lengths_(new (std::nothrow) unsigned char[queued.Capacity()]) {
    capacity_ = lengths_ ? queued.Capacity() : 0;
}

bool EntropyLevelQueue::Grow() {
    const unsigned int capacity = queued_.Capacity();
    if (capacity <= capacity_) return true;
    std::unique_ptr<unsigned char[]> lengths(new (std::nothrow) unsigned char[capacity]);
    if (!lengths) return false;
    for (unsigned int block = 0; block < wholeBlocks_; ++block) lengths[block] = lengths_[(first_ + block) % capacity_];
    lengths_ = std::move(lengths);
    capacity_ = capacity;
    first_ = 0;
    return true;
}

void EntropyLevelQueue::Add(unsigned int count) {
    while (count > 0) {
        const unsigned int part = std::min(count, kEntropyBlockBytes - openLength_);
        openLength_ += part;
        count -= part;
        if (openLength_ == kEntropyBlockBytes) CloseBlock();
    }
}

void EntropyLevelQueue::EndFile() {
    if (openLength_ > 0) CloseBlock();
}

void EntropyLevelQueue::Flush() {
    first_ = wholeBlocks_ = wholeBytes_ = openLength_ = 0;
    headTaken_ = 0;
    std::memset(headCounts_, 0, sizeof headCounts_);
}

unsigned int EntropyLevelQueue::Known() const { return HeadIsWhole() ? wholeBytes_ - headTaken_ : 0; }

unsigned int EntropyLevelQueue::HeadLength() const {
    return HeadIsWhole() ? lengths_[first_] + 1u : openLength_;
}

// A block that was the head and has been taken to its end goes at once, so
// that every block in the ring holds at least one queued byte.
void EntropyLevelQueue::CloseBlock() {
    const unsigned int length = openLength_;
    openLength_ = 0;
    if (!HeadIsWhole() && headTaken_ == length) {
        DropHead();
        return;
    }
    if (wholeBlocks_ == capacity_) return;  // more blocks than bytes: the owner lost step
    lengths_[(first_ + wholeBlocks_) % capacity_] = static_cast<unsigned char>(length - 1);
    ++wholeBlocks_;
    wholeBytes_ += length;
}

void EntropyLevelQueue::DropHead() {
    if (HeadIsWhole()) {
        wholeBytes_ -= HeadLength();
        first_ = (first_ + 1) % capacity_;
        --wholeBlocks_;
    }
    if (headTaken_ == 0) return;
    headTaken_ = 0;
    std::memset(headCounts_, 0, sizeof headCounts_);
}

// The taken bytes of a block that goes on are counted, in case a picture in
// the entropy style takes the rest of it.
void EntropyLevelQueue::CountTaken(const unsigned char* bytes, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) ++headCounts_[bytes[i]];
    headTaken_ += count;
}

void EntropyLevelQueue::Take(const unsigned char* bytes, unsigned int count) {
    while (count > 0) {
        const unsigned int left = HeadLength() - headTaken_;
        if (left == 0) return;  // nothing queued: the owner lost step
        const unsigned int part = std::min(count, left);
        if (part == left && HeadIsWhole()) DropHead();
        else CountTaken(bytes, part);
        bytes += part;
        count -= part;
    }
}

// The head block's level, with `count` of its next bytes in `bytes`: the
// counts of its bytes taken before, these, and those still queued after them.
unsigned char EntropyLevelQueue::HeadLevel(const unsigned char* bytes, unsigned int count) const {
    const unsigned int length = HeadLength();
    if (headTaken_ == 0 && count == length) return BlockEntropyLevel(bytes, length);
    uint32_t counts[256];
    std::memcpy(counts, headCounts_, sizeof counts);
    for (unsigned int i = 0; i < count; ++i) ++counts[bytes[i]];
    unsigned char rest[kEntropyBlockBytes];
    const unsigned int restCount = queued_.Peek(rest, length - headTaken_ - count);
    for (unsigned int i = 0; i < restCount; ++i) ++counts[rest[i]];
    return BlockEntropyLevel(counts, headTaken_ + count + restCount);
}

void EntropyLevelQueue::TakeLevels(unsigned char* bytes, unsigned int count) {
    while (count > 0) {
        const unsigned int left = HeadLength() - headTaken_;
        if (left == 0) return;  // nothing queued: the owner lost step
        const unsigned int part = std::min(count, left);
        const unsigned char level = HeadLevel(bytes, part);
        Take(bytes, part);
        std::memset(bytes, level, part);
        bytes += part;
        count -= part;
    }
}

// The whole blocks from the head on; the head's bytes taken before, and
// the rest of a block that goes on past `count`, are counted with it, as
// TakeLevels counts them.
void EntropyLevelQueue::PeekLevels(unsigned char* bytes, unsigned int count) const {
    unsigned int taken = headTaken_;
    unsigned int peeked = 0;  // bytes of the queue before `bytes`
    for (unsigned int block = 0; block < wholeBlocks_ && count > 0; ++block) {
        const unsigned int length = lengths_[(first_ + block) % capacity_] + 1u;
        const unsigned int left = length - taken;
        const unsigned int part = std::min(count, left);
        unsigned char level;
        if (taken == 0 && part == length) {
            level = BlockEntropyLevel(bytes, length);
        } else {
            uint32_t counts[256];
            if (block == 0) std::memcpy(counts, headCounts_, sizeof counts);
            else std::memset(counts, 0, sizeof counts);
            for (unsigned int i = 0; i < part; ++i) ++counts[bytes[i]];
            unsigned char rest[kEntropyBlockBytes];
            const unsigned int restCount = queued_.PeekAt(peeked + part, rest, left - part);
            for (unsigned int i = 0; i < restCount; ++i) ++counts[rest[i]];
            level = BlockEntropyLevel(counts, taken + part + restCount);
        }
        std::memset(bytes, level, part);
        bytes += part;
        peeked += part;
        count -= part;
        taken = 0;
    }
}

#include "entropy_level_queue.h"

#include <algorithm>
#include <cstring>

#include "picture_style.h"

EntropyLevelQueue::EntropyLevelQueue(unsigned int capacity) : levels_(capacity) {}

void EntropyLevelQueue::Add(const unsigned char* bytes, unsigned int count) {
    while (count > 0) {
        const unsigned int part = std::min(count, kEntropyBlockBytes - blockLength_);
        for (unsigned int i = 0; i < part; ++i) ++blockCounts_[bytes[i]];
        blockLength_ += part;
        bytes += part;
        count -= part;
        if (blockLength_ == kEntropyBlockBytes) CloseBlock();
    }
}

void EntropyLevelQueue::EndFile() {
    if (blockLength_ > 0) CloseBlock();
}

void EntropyLevelQueue::Flush() {
    levels_.Flush();
    std::memset(blockCounts_, 0, sizeof blockCounts_);
    blockLength_ = 0;
    owedDrops_ = 0;
}

void EntropyLevelQueue::Take(unsigned char* destination, unsigned int& count) { levels_.Read(destination, count); }

void EntropyLevelQueue::Drop(unsigned int count) {
    unsigned char discarded[4096];
    unsigned int known = std::min(count, Known());
    owedDrops_ += count - known;
    while (known > 0) {
        unsigned int part = std::min(known, unsigned(sizeof discarded));
        levels_.Read(discarded, part);
        known -= part;
    }
}

void EntropyLevelQueue::CloseBlock() {
    PutLevels(BlockEntropyLevel(blockCounts_, blockLength_), blockLength_);
    std::memset(blockCounts_, 0, sizeof blockCounts_);
    blockLength_ = 0;
}

// A block's bytes that were already taken as bytes of another style's
// picture pay off what is owed first; the rest wait in the queue.
void EntropyLevelQueue::PutLevels(unsigned char level, unsigned int count) {
    const unsigned int paid = std::min(count, owedDrops_);
    owedDrops_ -= paid;
    count -= paid;
    unsigned char run[kEntropyBlockBytes];
    std::memset(run, level, count);
    // Never refused while the owner keeps the queue in step with its bytes:
    // there are never more levels than bytes queued.
    levels_.Write(run, count);
}

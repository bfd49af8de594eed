// EntropyLevelQueue: beside the video queue's bytes, the entropy level of
// each byte's block (BlockEntropyLevel), worked out as the bytes are queued,
// so that an entropy picture can be built whichever pictures its blocks
// straddle. Blocks are 256 bytes counted from each file's start; a file's
// last block ends at the file's end. A block's level is known once the block
// is whole: 256 bytes added, or the file ended (EndFile). Until then its
// bytes are counted in a histogram and their levels wait.
//
// It owns one fixed block of storage for the levels, the size of the video
// queue; nothing is allocated after construction. Main thread only, like the
// video queue it follows. Kept in step with that queue by its owner: the
// same bytes added, and as many levels taken or dropped as bytes are taken.
#pragma once

#include <cstdint>

#include "fifo.h"

class EntropyLevelQueue {
public:
    explicit EntropyLevelQueue(unsigned int capacity);
    EntropyLevelQueue(const EntropyLevelQueue&) = delete;
    EntropyLevelQueue& operator=(const EntropyLevelQueue&) = delete;

    // False when the storage could not be had.
    bool Allocated() const { return levels_.Capacity() > 0; }

    // Bytes as they are queued, in the stream's order.
    void Add(const unsigned char* bytes, unsigned int count);
    // The file whose bytes were added last ends here: its last block, however
    // short, is whole, and the next byte added starts a new file.
    void EndFile();
    // Forgets everything, the block being counted included; the next byte
    // added starts a new file.
    void Flush();

    // Levels known and not yet taken.
    unsigned int Known() const { return levels_.UsedSpace(); }
    // Moves up to `count` known levels, oldest first, into `destination`;
    // `count` comes back as the number moved.
    void Take(unsigned char* destination, unsigned int& count);
    // Drops the next `count` levels: those known now, and as many of the
    // next ones as are still missing, as soon as their blocks are whole.
    void Drop(unsigned int count);

private:
    void CloseBlock();
    void PutLevels(unsigned char level, unsigned int count);

    Fifo levels_;
    uint32_t blockCounts_[256] = {};
    unsigned int blockLength_ = 0;
    // Levels still to be dropped as they become known.
    unsigned int owedDrops_ = 0;
};

// EntropyLevelQueue: beside the video queue, where the blocks of its bytes
// begin and end, so that an entropy picture can be built whichever pictures
// its blocks straddle, in whatever style those were shown. Blocks are 256
// bytes counted from each file's start; a file's last block ends at the
// file's end. A block is whole once 256 bytes have been added to it or its
// file has ended (EndFile).
//
// The levels themselves (BlockEntropyLevel) are worked out only for the
// bytes of a picture built in the entropy style, from those bytes, as the
// picture is taken: queuing bytes costs nothing per byte, which matters as
// every byte played is queued whatever the style. A block that a picture
// began and the next finishes is measured whole: the queue keeps the count
// of each value among its bytes already taken (at most 255 bytes counted a
// take), and reads its bytes still queued from the video queue without
// taking them.
//
// It owns one block of storage, a byte for each block, as many as the video
// queue holds bytes; it is allocated again only when the video queue has
// grown (Grow). Main
// thread only, like the video queue it follows. Kept in step with that queue
// by its owner: every byte added to one is added to the other, and every
// byte taken from the video queue is handed to Take or TakeLevels.
#pragma once

#include <cstdint>
#include <memory>

#include "fifo.h"

class EntropyLevelQueue {
public:
    // Follows `queued`, the video queue, which outlives it.
    explicit EntropyLevelQueue(const Fifo& queued);
    EntropyLevelQueue(const EntropyLevelQueue&) = delete;
    EntropyLevelQueue& operator=(const EntropyLevelQueue&) = delete;

    // False when the storage could not be had.
    bool Allocated() const { return capacity_ > 0; }
    // The video queue has grown (Fifo::Grow): room for as many blocks as it
    // now holds bytes, the blocks queued kept. False, with the storage as it
    // was, when the new storage could not be had.
    bool Grow();

    // `count` bytes were queued, in the stream's order.
    void Add(unsigned int count);
    // The file whose bytes were added last ends here: its last block, however
    // short, is whole, and the next byte added starts a new file.
    void EndFile();
    // Forgets everything, the block being added to included; the next byte
    // added starts a new file.
    void Flush();

    // Bytes queued and not yet taken whose blocks are whole: how many an
    // entropy picture may take.
    unsigned int Known() const;
    // The `count` bytes in `bytes` have just been taken from the video queue's
    // head, for a picture of another style or to be passed over.
    void Take(const unsigned char* bytes, unsigned int count);
    // As Take, and replaces each of the `count` bytes in `bytes` by its
    // block's level. Meant for at most Known() bytes; a block not yet whole
    // is measured on the bytes it has so far.
    void TakeLevels(unsigned char* bytes, unsigned int count);
    // Replaces each of the `count` bytes in `bytes`, the queue's oldest, by
    // its block's level, and takes none: for a picture shown before it is
    // whole. At most Known() bytes; a block that goes on past them is
    // measured whole, on the rest of it still queued.
    void PeekLevels(unsigned char* bytes, unsigned int count) const;

private:
    bool HeadIsWhole() const { return wholeBlocks_ > 0; }
    unsigned int HeadLength() const;
    void CloseBlock();
    void DropHead();
    void CountTaken(const unsigned char* bytes, unsigned int count);
    unsigned char HeadLevel(const unsigned char* bytes, unsigned int count) const;

    const Fifo& queued_;
    // The lengths of the whole blocks, oldest first, each as length - 1, in
    // a ring of capacity_ entries.
    std::unique_ptr<unsigned char[]> lengths_;
    unsigned int capacity_ = 0;
    unsigned int first_ = 0;
    unsigned int wholeBlocks_ = 0;
    // Bytes in the whole blocks, those of the head block already taken included.
    unsigned int wholeBytes_ = 0;
    // Bytes added to the block that is not yet whole.
    unsigned int openLength_ = 0;
    // The head block is the oldest whole one, or, when none is queued, the
    // one not yet whole. How many of its bytes were taken, and how many of
    // each value were among them.
    unsigned int headTaken_ = 0;
    uint32_t headCounts_[256] = {};
};

// Fifo: a fixed-capacity byte queue kept in one block of storage used as a ring.
//
// Writes are all or nothing (the length, or -1 when it does not fit); reads may
// be short and report the count delivered through their length argument.
// Storage is allocated by the constructor, ReAlloc or Grow, and moves only then.
//
// Threads: Fifo takes no lock. An owner that shares a queue between threads
// guards every call, FreeSpace and UsedSpace included, with one lock.
#pragma once

#include <cstdint>

class Fifo {
public:
    Fifo();
    explicit Fifo(unsigned int capacity);
    ~Fifo();
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    // Discards everything held; storage and capacity stay.
    void Flush();
    // Writes over the whole storage of an empty queue once, so that no later
    // write first touches a page of it: in a virtual machine that touch may
    // cost tens of microseconds a page. Does nothing while bytes are held.
    void TouchStorage();
    // Replaces the storage with a new, empty one; 0, or -1 when none could be had
    // (the queue is then left without storage).
    int32_t ReAlloc(unsigned int capacity);
    // Moves what is held, in order, into new storage of `capacity` bytes (at
    // least what is held); false, with the queue as it was, when none could
    // be had.
    bool Grow(unsigned int capacity);

    // Moves up to `length` bytes, oldest first, into `destination`;
    // `length` comes back as the count delivered.
    void Read(void* destination, unsigned int& length);
    // Copies up to `length` of the oldest bytes into `destination` and leaves
    // them queued; returns the count copied.
    unsigned int Peek(void* destination, unsigned int length) const { return PeekAt(0, destination, length); }
    // The same from the byte `offset` after the oldest.
    unsigned int PeekAt(unsigned int offset, void* destination, unsigned int length) const;
    // Appends all `length` bytes of `source`, or nothing: returns `length` or -1.
    int32_t Write(const void* source, unsigned int length);

    unsigned int FreeSpace() const { return size - used; }
    unsigned int UsedSpace() const { return used; }
    unsigned int Capacity() const { return size; }
    unsigned int ReadPosition() const { return readPos; }

private:
    void Allocate(unsigned int capacity);
    void Release();

    unsigned char* buffer = nullptr;
    int32_t ownsBuffer = 0;
    uint32_t size = 0;
    uint32_t readPos = 0;
    uint32_t used = 0;
};

/*
 * Implements Fifo's ring: the held bytes run from readPos for `used` bytes, wrapping at `size`, so
 * PeekAt and Write copy in at most two pieces. Allocate and Release set or clear the storage and
 * every counter together, and only Grow and ReAlloc replace the storage.
 */
#include "fifo.h"

#include <cstring>
#include <new>

Fifo::Fifo() = default;

Fifo::Fifo(unsigned int capacity) { Allocate(capacity); }

Fifo::~Fifo() { Release(); }

void Fifo::Allocate(unsigned int capacity) {
    buffer = new (std::nothrow) unsigned char[capacity];
    // On a failed allocation, size is 0, so any later Write of one byte or more returns -1.
    ownsBuffer = buffer ? 1 : 0;
    size = buffer ? capacity : 0;
    readPos = 0;
    used = 0;
}

void Fifo::Release() {
    if (ownsBuffer) delete[] buffer;
    buffer = nullptr;
    ownsBuffer = 0;
    size = readPos = used = 0;
}

void Fifo::Flush() {
    readPos = 0;
    used = 0;
}

void Fifo::TouchStorage() {
    if (used == 0 && buffer) std::memset(buffer, 0, size);
}

int32_t Fifo::ReAlloc(unsigned int capacity) {
    Release();
    Allocate(capacity);
    return buffer ? 0 : -1;
}

bool Fifo::Grow(unsigned int capacity) {
    if (capacity < used) return false;
    unsigned char* storage = new (std::nothrow) unsigned char[capacity];
    if (!storage) return false;
    // Peek copies the held bytes in order to the start of the new storage, which is why readPos
    // becomes 0 while used stays.
    Peek(storage, used);
    if (ownsBuffer) delete[] buffer;
    buffer = storage;
    ownsBuffer = 1;
    size = capacity;
    readPos = 0;
    return true;
}

unsigned int Fifo::PeekAt(unsigned int offset, void* destination, unsigned int length) const {
    if (offset >= used) return 0;
    const uint32_t n = length > used - offset ? used - offset : length;
    uint64_t from = uint64_t(readPos) + offset;
    // Example: size 8, readPos 6, offset 3 gives from 9, wrapped to 1.
    if (from >= size) from -= size;
    const uint32_t untilEnd = size - uint32_t(from);
    // Example: size 8, from 6, n 5: untilEnd is 2, tail 3, so bytes 6 and 7 are copied, then 0 to
    // 2.
    const uint32_t tail = n > untilEnd ? n - untilEnd : 0;
    auto* out = static_cast<unsigned char*>(destination);
    if (n - tail > 0) std::memcpy(out, buffer + from, n - tail);
    if (tail > 0) std::memcpy(out + (n - tail), buffer, tail);
    return n;
}

void Fifo::Read(void* destination, unsigned int& length) {
    length = Peek(destination, length);
    used -= length;
    readPos += length;
    // Since length is at most used, readPos + length stays below twice size and one subtraction
    // wraps it.
    if (readPos >= size) readPos -= size;
}

int32_t Fifo::Write(const void* source, unsigned int length) {
    // The write position may equal `size` when the held bytes end exactly at the
    // end of the storage; the first piece is then empty and all goes to offset 0.
    uint64_t writePos = uint64_t(readPos) + used;
    if (writePos > size) writePos -= size;
    if (length > size - used) return -1;
    if (length == 0) return 0;
    const uint64_t end = writePos + length;
    const uint32_t tail = end > size ? uint32_t(end - size) : 0;
    const auto* in = static_cast<const unsigned char*>(source);
    if (length - tail > 0) std::memcpy(buffer + writePos, in, length - tail);
    if (tail > 0) std::memcpy(buffer, in + (length - tail), tail);
    used += length;
    return int32_t(length);
}

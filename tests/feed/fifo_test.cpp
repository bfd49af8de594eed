// Byte queue: a table of operation sequences checked against a model, a random
// stress (peeks included) against the same model, and the queues without storage.
#include "fifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

// The test binary replaces the global allocator so that one nothrow array
// allocation can be made to fail on demand.
static bool failNextArrayAllocation = false;

// Every replaced allocation form takes its memory from malloc, asking for at least one byte so a
// zero-size request still gets a pointer of its own; the delete forms below therefore all end in
// free, sized or not.
void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Plain array new goes through the throwing scalar form, so the failure flag never reaches it;
// only the nothrow array form can be made to fail.
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
// The flag is cleared before null is returned, so one armed call fails and every later one
// succeeds again.
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (failNextArrayAllocation) {
        failNextArrayAllocation = false;
        return nullptr;
    }
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

enum class Op { Write, Read, Flush };

// One row of a case: after each step the queue's used count and read position must equal the last
// two fields, and its free space must be capacity minus used.
struct Step {
    Op op;
    unsigned int length;  // asked for
    long long expected;   // Write: result; Read: delivered count; Flush: unused
    unsigned int used;    // after the step
    unsigned int readPos; // after the step
};

struct Case {
    const char* name;
    unsigned int capacity;
    std::vector<Step> steps;
};

// Writes a rising byte counter and checks that reads continue it, so loss,
// duplication and reordering across the wrap all show.
class CounterChecker {
public:
    // Hands out the next n values of a counter taken modulo 251, so each value fits a byte, and a
    // byte moved by a whole capacity (10 or 97) would still read wrong.
    std::vector<unsigned char> next(unsigned int n) {
        std::vector<unsigned char> bytes(n);
        for (auto& b : bytes) b = static_cast<unsigned char>(written++ % 251);
        return bytes;
    }
    // A refused write stores nothing, so the counter is rewound and the next write repeats the
    // same values.
    void acceptWritten(unsigned int n, bool accepted) {
        if (!accepted) written -= n;
    }
    // Only the first n bytes are compared, each against the next value of the read counter.
    void check(const std::vector<unsigned char>& bytes, unsigned int n) {
        for (unsigned int i = 0; i < n; ++i)
            ASSERT_EQ(bytes[i], static_cast<unsigned char>(read++ % 251)) << "byte " << i;
    }

private:
    unsigned long long written = 0;
    unsigned long long read = 0;
};

const unsigned int kAllOnes = ~0u;

// Worked example, capacity 10: write 8 fills offsets 0..7; read 6 leaves 2 held at readPos 6;
// write 7 starts at 6+2=8, takes 8..9 and then 0..4, used 9; read 9 takes 6..9 and 0..4, so
// readPos ends at 5.
const std::vector<Case> kCases = {
    {"new queue of 128000", 128000, {{Op::Write, 0, 0, 0, 0}}},
    {"capacity 10: write 8, read 6, write 7 splits 2+5, read 9",
     10,
     {{Op::Write, 8, 8, 8, 0},
      {Op::Read, 6, 6, 2, 6},
      {Op::Write, 7, 7, 9, 6},
      {Op::Read, 9, 9, 0, 5}}},
    {"write exactly the free space, then one byte more",
     10,
     {{Op::Write, 4, 4, 4, 0}, {Op::Write, 6, 6, 10, 0}, {Op::Write, 1, -1, 10, 0}}},
    {"free + 1 refused whole",
     10,
     {{Op::Write, 3, 3, 3, 0}, {Op::Write, 8, -1, 3, 0}, {Op::Read, 10, 3, 0, 3}}},
    {"all-ones length refused", 10, {{Op::Write, kAllOnes, -1, 0, 0}, {Op::Write, 2, 2, 2, 0}}},
    {"zero-length writes, also on a full queue",
     10,
     {{Op::Write, 0, 0, 0, 0}, {Op::Write, 10, 10, 10, 0}, {Op::Write, 0, 0, 10, 0}}},
    {"write starting exactly at the end goes to offset 0",
     10,
     {{Op::Write, 10, 10, 10, 0},
      {Op::Read, 4, 4, 6, 4},
      {Op::Write, 3, 3, 9, 4},
      {Op::Read, 9, 9, 0, 3}}},
    {"readPos + used == size: write lands at 0",
     10,
     {{Op::Write, 6, 6, 6, 0},
      {Op::Read, 4, 4, 2, 4},
      {Op::Write, 4, 4, 6, 4},  // offsets 6..9, ends exactly at the end
      {Op::Read, 2, 2, 4, 6},
      {Op::Write, 5, 5, 9, 6},  // readPos 6 + used 4 == 10: all at 0..4
      {Op::Read, 9, 9, 0, 5}}},
    {"read ending exactly at the end leaves readPos 0",
     10,
     {{Op::Write, 10, 10, 10, 0}, {Op::Read, 10, 10, 0, 0}}},
    {"read that wraps leaves readPos at the bytes taken from the start",
     10,
     {{Op::Write, 7, 7, 7, 0},
      {Op::Read, 7, 7, 0, 7},
      {Op::Write, 6, 6, 6, 7},
      {Op::Read, 5, 5, 1, 2},
      {Op::Read, 5, 1, 0, 3}}},
    {"short read delivers what is held",
     10,
     {{Op::Write, 3, 3, 3, 0}, {Op::Read, 8, 3, 0, 3}}},
    {"read from empty changes nothing",
     10,
     {{Op::Write, 5, 5, 5, 0}, {Op::Read, 5, 5, 0, 5}, {Op::Read, 4, 0, 0, 5}}},
    {"flush empties, resets readPos, keeps capacity",
     10,
     {{Op::Write, 7, 7, 7, 0},
      {Op::Read, 3, 3, 4, 3},
      {Op::Flush, 0, 0, 0, 0},
      {Op::Write, 10, 10, 10, 0}}},
};

void runCase(const Case& c) {
    Fifo fifo(c.capacity);
    ASSERT_EQ(fifo.Capacity(), c.capacity);
    ASSERT_EQ(fifo.FreeSpace(), c.capacity);
    CounterChecker counter;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        if (s.op == Op::Write) {
            // The all-ones length is refused before any byte is looked at.
            std::vector<unsigned char> bytes = counter.next(s.length == kAllOnes ? 0 : s.length);
            // The length passed is the asked one, all-ones included, while the bytes actually
            // produced are what acceptWritten rewinds on refusal.
            int32_t result = fifo.Write(bytes.data(), s.length);
            counter.acceptWritten(static_cast<unsigned int>(bytes.size()), result >= 0);
            EXPECT_EQ(result, s.expected);
        } else if (s.op == Op::Read) {
            // One extra 0xEE byte past the asked length shows whether Read writes beyond what it
            // reports delivering.
            std::vector<unsigned char> out(s.length + 1, 0xEE);
            unsigned int length = s.length;
            // The length goes in as the count asked for and comes back as the count delivered.
            fifo.Read(out.data(), length);
            EXPECT_EQ(length, s.expected);
            counter.check(out, length);
            EXPECT_EQ(out[length], 0xEE) << "wrote past the delivered count";
        } else {
            fifo.Flush();
            // Flush discards held bytes the read counter never saw, so both counters restart
            // together; otherwise later reads would be checked against values offset by the
            // discarded count.
            if (s.used == 0) counter = CounterChecker();
        }
        EXPECT_EQ(fifo.UsedSpace(), s.used);
        EXPECT_EQ(fifo.FreeSpace(), c.capacity - s.used);
        EXPECT_EQ(fifo.ReadPosition(), s.readPos);
        EXPECT_EQ(fifo.Capacity(), c.capacity);
    }
}

TEST(Fifo, EdgeCases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        runCase(c);
    }
}

// A fixed seed makes every failure repeat; capacity 97 with lengths 0..59 wraps the storage many
// times, and modelUsed is the only model state needed because the counter checks order.
TEST(Fifo, RandomTrafficKeepsOrderAcrossManyWraps) {
    Fifo fifo(97);
    CounterChecker counter;
    std::mt19937 random(12345);
    unsigned int modelUsed = 0;
    for (int i = 0; i < 200000; ++i) {
        unsigned int length = random() % 60;
        if (random() % 2) {
            auto bytes = counter.next(length);
            int32_t result = fifo.Write(bytes.data(), length);
            // modelUsed never exceeds 97, so the subtraction cannot wrap below zero.
            bool fits = length <= 97 - modelUsed;
            counter.acceptWritten(length, fits);
            ASSERT_EQ(result, fits ? int32_t(length) : -1);
            if (fits) modelUsed += length;
        } else {
            // A peek shows what the read then takes, and takes nothing itself;
            // so does one from a byte after the oldest.
            std::vector<unsigned char> peeked(length), peekedAt(length);
            // Half the time no full peek is taken; seen then stays 0 and its comparison with the
            // read is skipped, as it is when the queue is empty.
            const unsigned int seen = random() % 2 ? fifo.Peek(peeked.data(), length) : 0;
            // skip is below length, so at least one byte is asked of PeekAt. Example: length 10,
            // skip 3, 5 held: the read delivers 5 and PeekAt must return 5-3=2 bytes equal to
            // out[3] and out[4].
            const unsigned int skip = length > 0 ? unsigned(random() % length) : 0;
            const unsigned int seenAt = fifo.PeekAt(skip, peekedAt.data(), length - skip);
            ASSERT_EQ(fifo.UsedSpace(), modelUsed);
            std::vector<unsigned char> out(length);
            unsigned int delivered = length;  // Read replaces it with the count delivered
            fifo.Read(out.data(), delivered);
            if (seen > 0) {
                ASSERT_EQ(seen, delivered);
                ASSERT_TRUE(std::equal(peeked.begin(), peeked.begin() + seen, out.begin()));
            }
            ASSERT_EQ(seenAt, delivered > skip ? delivered - skip : 0);
            ASSERT_TRUE(std::equal(peekedAt.begin(), peekedAt.begin() + seenAt, out.begin() + skip));
            ASSERT_EQ(delivered, std::min(length, modelUsed));
            counter.check(out, delivered);
            modelUsed -= delivered;
        }
        ASSERT_EQ(fifo.UsedSpace(), modelUsed);
        // The read position always stays below the capacity, however often the storage has
        // wrapped.
        ASSERT_LT(fifo.ReadPosition(), 97u);
    }
}

// A queue without storage refuses a one-byte write with -1 yet accepts a zero-length one with 0;
// Read reports 0 delivered and leaves the destination byte at 7.
void expectNoStorage(Fifo& fifo) {
    EXPECT_EQ(fifo.Capacity(), 0u);
    EXPECT_EQ(fifo.FreeSpace(), 0u);
    EXPECT_EQ(fifo.UsedSpace(), 0u);
    EXPECT_EQ(fifo.ReadPosition(), 0u);
    unsigned char byte = 7;
    EXPECT_EQ(fifo.Write(&byte, 1), -1);
    EXPECT_EQ(fifo.Write(&byte, 0), 0);
    unsigned int length = 5;
    fifo.Read(&byte, length);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(byte, 7);
}

TEST(Fifo, QueuesWithoutStorageRefuseEverything) {
    {
        SCOPED_TRACE("default-constructed");
        Fifo fifo;
        expectNoStorage(fifo);
    }
    {
        SCOPED_TRACE("failed allocation in the constructor");
        // Arms the failure for the next nothrow array allocation, which this case expects the
        // constructor to make.
        failNextArrayAllocation = true;
        Fifo fifo(1000);
        expectNoStorage(fifo);
    }
    {
        SCOPED_TRACE("failed ReAlloc drops the old storage");
        Fifo fifo(10);
        unsigned char bytes[4] = {1, 2, 3, 4};
        fifo.Write(bytes, 4);
        failNextArrayAllocation = true;
        // The failed ReAlloc leaves neither the 4 held bytes nor the old capacity of 10: the queue
        // ends up with no storage at all.
        EXPECT_EQ(fifo.ReAlloc(1000), -1);
        expectNoStorage(fifo);
    }
}

TEST(Fifo, ReAllocGivesAnEmptyQueueOfTheNewCapacity) {
    Fifo fifo(10);
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    fifo.Write(bytes, 8);
    unsigned int four = 4;
    fifo.Read(bytes, four);
    // ReAlloc returns 0 on success and discards the 4 still held, resetting the read position, so
    // all 20 bytes are free afterwards.
    EXPECT_EQ(fifo.ReAlloc(20), 0);
    EXPECT_EQ(fifo.Capacity(), 20u);
    EXPECT_EQ(fifo.UsedSpace(), 0u);
    EXPECT_EQ(fifo.ReadPosition(), 0u);
    EXPECT_EQ(fifo.Write(bytes, 8), 8);
    Fifo empty;
    EXPECT_EQ(empty.ReAlloc(3), 0);
    EXPECT_EQ(empty.FreeSpace(), 3u);
}

// Growing keeps what is held, oldest first, also where it wrapped around
// the end of the storage; the room grows, and a failed or too small a grow
// leaves the queue as it was.
TEST(Fifo, GrowKeepsWhatIsHeldInOrder) {
    const std::vector<unsigned char> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // Setup: write 8 at offsets 0..7, read 5, then write 6 at 8..9 and 0..3, leaving the values
    // 6..14 held from readPos 5 across the wrap before the Grow is tried.
    auto heldAfterGrowing = [&](unsigned int capacity, bool allocationFails, bool grows) {
        Fifo fifo(10);
        EXPECT_EQ(fifo.Write(bytes.data(), 8), 8);
        unsigned char out[20] = {};
        unsigned int five = 5;
        fifo.Read(out, five);
        EXPECT_EQ(fifo.Write(bytes.data() + 8, 6), 6);  // 9 held, from 6 to 14, wrapped
        // Cleared right after, because the grow to 8 allocates nothing and would otherwise leave
        // the flag armed for a later allocation.
        failNextArrayAllocation = allocationFails;
        EXPECT_EQ(fifo.Grow(capacity), grows);
        failNextArrayAllocation = false;
        EXPECT_EQ(fifo.Capacity(), grows ? capacity : 10u);
        EXPECT_EQ(fifo.UsedSpace(), 9u);
        // After a grow to 15 the 9 held bytes leave exactly 6 free, so this write fills the queue,
        // and the read returns the values 6..20 either way.
        if (grows) EXPECT_EQ(fifo.Write(bytes.data() + 14, 6), 6);
        unsigned int all = 20;
        fifo.Read(out, all);
        return std::vector<unsigned char>(out, out + all);
    };
    const std::vector<unsigned char> wrapped(bytes.begin() + 5, bytes.begin() + 14);
    const std::vector<unsigned char> grown(bytes.begin() + 5, bytes.end());
    EXPECT_EQ(heldAfterGrowing(20, false, true), grown);
    EXPECT_EQ(heldAfterGrowing(15, false, true), grown);
    EXPECT_EQ(heldAfterGrowing(8, false, false), wrapped) << "less than is held";
    EXPECT_EQ(heldAfterGrowing(20, true, false), wrapped) << "no storage to be had";
}

// Touching the storage never changes what the queue holds: held bytes stay
// (it does nothing then), and an empty queue stays empty and works on.
TEST(Fifo, TouchingTheStorageChangesNothingHeld) {
    Fifo fifo(10);
    const unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    unsigned char out[6] = {};
    unsigned int length = 3;
    ASSERT_EQ(fifo.Write(bytes, 6), 6);
    fifo.Read(out, length);
    // Three bytes are still held here, so TouchStorage must leave them and the next read gets 4,
    // 5, 6.
    fifo.TouchStorage();
    length = 6;
    fifo.Read(out, length);
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 3), std::vector<unsigned char>({4, 5, 6}));
    fifo.TouchStorage();
    EXPECT_EQ(fifo.UsedSpace(), 0u);
    ASSERT_EQ(fifo.Write(bytes, 6), 6);
    // length is still 3 from the read before, so only the first three of the six new bytes are
    // taken.
    fifo.Read(out, length);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 3), std::vector<unsigned char>({1, 2, 3}));
    Fifo withoutStorage;
    // With no storage TouchStorage leaves the capacity at 0.
    withoutStorage.TouchStorage();
    EXPECT_EQ(withoutStorage.Capacity(), 0u);
}

}  // namespace

// The video queue: bytes come out in the order written through a wrap and a
// growth, the stream's places stay counted across reads, flushes and a new
// start, and the width marks cut pictures where a file starts and hold them
// back until its width is found.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "video_queue.h"

namespace {

std::vector<unsigned char> Rising(unsigned char first, unsigned int count) {
    std::vector<unsigned char> bytes(count);
    for (unsigned int i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(first + i);
    return bytes;
}

void MakeQueue(VideoQueue& queue, unsigned int capacity) {
    ASSERT_TRUE(queue.MakeRing(capacity));
    ASSERT_TRUE(queue.MakeLevels());
}

// A ring of 10 bytes, written past its end, then grown: the bytes come back
// in order, and the place of the front counts every byte taken.
TEST(VideoQueueTest, BytesKeepTheirOrderAndPlacesThroughAWrapAndAGrowth) {
    VideoQueue queue;
    MakeQueue(queue, 10);
    ASSERT_EQ(queue.Write(Rising(0, 8).data(), 8), 8);
    std::vector<unsigned char> out(20);
    unsigned int length = 6;
    queue.Read(out.data(), length);
    ASSERT_EQ(length, 6u);
    EXPECT_EQ(queue.Start(), 6u);
    EXPECT_EQ(queue.Write(Rising(8, 9).data(), 9), -1) << "one byte past full writes nothing";
    ASSERT_EQ(queue.Write(Rising(8, 8).data(), 8), 8) << "exactly full, across the ring's end";
    EXPECT_EQ(queue.FreeSpace(), 0u);
    ASSERT_TRUE(queue.Grow(20));
    EXPECT_EQ(queue.Capacity(), 20u);
    ASSERT_EQ(queue.Write(Rising(16, 4).data(), 4), 4);
    length = 20;
    queue.Read(out.data(), length);
    ASSERT_EQ(length, 14u);
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 14), Rising(6, 14));
    EXPECT_EQ(queue.Start(), 20u);
}

TEST(VideoQueueTest, FlushAndANewStartKeepTheStreamsPlaces) {
    VideoQueue queue;
    MakeQueue(queue, 100);
    ASSERT_EQ(queue.Write(Rising(0, 30).data(), 30), 30);
    queue.Flush();
    EXPECT_EQ(queue.UsedSpace(), 0u);
    EXPECT_EQ(queue.Start(), 30u) << "discarded bytes keep their places";
    queue.StartAt(1000);
    ASSERT_EQ(queue.Write(Rising(0, 10).data(), 10), 10);
    EXPECT_EQ(queue.Start(), 1000u);
    std::vector<unsigned char> out(4);
    unsigned int length = 4;
    queue.Read(out.data(), length);
    EXPECT_EQ(queue.Start(), 1004u);
}

void WriteRising(VideoQueue& queue, unsigned int count) {
    if (count == 0) return;
    ASSERT_EQ(queue.Write(Rising(0, count).data(), count), int(count));
}

// Pictures of 10 bytes in 35 bytes queued from place 0, with a file marked
// as starting at `markAt` (-1: none) and its width found or not. A picture
// ends where the file starts; past there pictures wait for its width.
struct MarkRow {
    const char* name;
    int markAt;
    bool found;
    unsigned int pictures;
    unsigned int nextBytes;
    bool awaited;
};

TEST(VideoQueueTest, MarksCutPicturesWhereAFileStartsAndWaitForItsWidth) {
    const MarkRow rows[] = {
        {"no mark", -1, false, 3, 10, false},
        {"at the front, width to come", 0, false, 0, 10, true},
        {"at the front, width found", 0, true, 3, 10, false},
        {"inside the first picture, width to come", 4, false, 1, 4, false},
        {"inside the first picture, width found", 4, true, 2, 4, false},
        {"on a picture's end, width found", 20, true, 3, 10, false},
        {"on a picture's end, width to come", 20, false, 2, 10, false},
        {"at the last byte queued, width to come", 35, false, 4, 10, false},
    };
    for (const MarkRow& row : rows) {
        SCOPED_TRACE(row.name);
        VideoQueue queue;
        MakeQueue(queue, 100);
        const unsigned int before = row.markAt < 0 ? 35u : unsigned(row.markAt);
        WriteRising(queue, before);
        if (row.markAt >= 0) queue.MarkFileStart();
        if (row.found) {
            ASSERT_TRUE(queue.SetFoundRecord(7));
        }
        WriteRising(queue, 35 - before);
        EXPECT_EQ(queue.PicturesIn(queue.UsedSpace(), 10), row.pictures);
        EXPECT_EQ(queue.NextPictureBytes(10), row.nextBytes);
        EXPECT_EQ(queue.WidthAwaited(), row.awaited);
    }
}

TEST(VideoQueueTest, AMarkIsTakenOnceItsWidthIsFoundAndTheFrontReachesIt) {
    VideoQueue queue;
    MakeQueue(queue, 100);
    queue.MarkFileStart();
    queue.MarkFileStart();
    EXPECT_TRUE(queue.SetFoundRecord(7));
    EXPECT_FALSE(queue.SetFoundRecord(9)) << "a second mark at the same place replaced the first";
    size_t record = 0;
    ASSERT_TRUE(queue.TakeDueMark(record));
    EXPECT_EQ(record, 7u);
    EXPECT_FALSE(queue.TakeDueMark(record));

    WriteRising(queue, 10);
    queue.MarkFileStart();
    EXPECT_TRUE(queue.SetFoundRecord(5));
    EXPECT_FALSE(queue.TakeDueMark(record)) << "the file starts after the front";
    queue.Flush();
    ASSERT_TRUE(queue.TakeDueMark(record)) << "a flush moves the mark to the front";
    EXPECT_EQ(record, 5u);
}

}  // namespace

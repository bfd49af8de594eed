// Where the seek keys land: the byte heard, moved by seconds of sound at the
// format's byte rate, clamped at the file's start, on whole frames.
#include "seek_target.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(SeekTarget, MovesBySecondsOfTheFormatHeardOnWholeFrames) {
    struct Row {
        const char* name;
        uint64_t from;
        int64_t seconds;
        uint32_t bytesPerSecond, frameBytes;
        uint64_t target;
    };
    const uint64_t kMost = std::numeric_limits<uint64_t>::max();
    const Row rows[] = {
        {"10 s on at the default format", 400000, 10, 176400, 4, 400000 + 1764000},
        {"a minute on", 400000, 60, 176400, 4, 400000 + 10584000},
        {"10 s back", 2000000, -10, 176400, 4, 2000000 - 1764000},
        {"back to exactly the start", 1764000, -10, 176400, 4, 0},
        {"back past the start: the start", 1000, -60, 176400, 4, 0},
        {"at the start, back", 0, -10, 176400, 4, 0},
        {"U8 mono at 8000 Hz: a frame is a byte", 5, 10, 8000, 1, 80005},
        {"a place between frames goes down to the frame it lies in", 400003, 10, 176400, 4, 400000 + 1764000},
        {"three-byte samples in stereo", 601, 10, 2646000, 6, 600 + 26460000},
        {"eight channels of doubles", 130, -1, 3072000, 64, 0},
        {"past 4 GiB", 5000000000ull, 60, 176400, 4, 5000000000ull + 10584000},
        {"no wrap past the largest place", kMost - 100, 60, 176400, 4, kMost - kMost % 4},
        {"no wrap below the start", 0, std::numeric_limits<int64_t>::min(), 4294967295u, 4, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SeekTarget(row.from, row.seconds, row.bytesPerSecond, row.frameBytes), row.target);
    }
}

// The byte heard next: what was read less what was still queued; when the
// queue still held the end of the file before, the file's start.
TEST(SeekTarget, ThePlaceHeardIsWhatWasReadLessWhatWasQueued) {
    EXPECT_EQ(PlaceHeard(1000000, 128000), 872000u);
    EXPECT_EQ(PlaceHeard(128000, 128000), 0u);
    EXPECT_EQ(PlaceHeard(1000, 128000), 0u);
    EXPECT_EQ(PlaceHeard(5000000000ull, 0), 5000000000ull);
    EXPECT_EQ(WholeFrames(1001, 4), 1000u);
    EXPECT_EQ(WholeFrames(1001, 1), 1001u);
}

}  // namespace

// The map's sampler: each column of the band measured on its sample of the
// file, against the test's own model of the entropy levels; files of every
// size that matters, a sparse file larger than 4 GiB, a file that shrinks,
// and a new file that cancels the last one's measuring (also run under
// ThreadSanitizer: the sampler reads on a thread of its own).
#include "map_sampler.h"

#include "display_test_support.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using display_testing::entropyLevel;
using display_testing::makeStream;
using testing_support::TempDir;
using testing_support::writeFile;
using namespace std::chrono_literals;

namespace {

// Generous: a test that fails on it has found a sampler that never ends.
constexpr auto kPatience = 60s;

std::string bytesOf(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A file's descriptor, closed when the test is done with it.
struct OpenFile {
    explicit OpenFile(const std::string& path) : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd >= 0) close(fd);
    }
    int fd;
};

// The level the band must give a column, modelled on the rule: the
// sample starts at the 256-byte block (counted from the file's start) that
// holds the column's first byte, floor(column * size / columns), and takes
// up to 4096 bytes within the file; its level is the mean of its blocks'
// levels, rounded, each block's level as the entropy style has it.
int modelLevel(const std::string& file, int column, int columns) {
    const uint64_t size = file.size();
    const uint64_t first = uint64_t(column) * size / uint64_t(columns);
    const uint64_t start = first / 256 * 256;
    const uint64_t end = std::min<uint64_t>(size, start + 4096);
    int sum = 0, blocks = 0;
    for (uint64_t at = start; at < end; at += 256, ++blocks)
        sum += entropyLevel(reinterpret_cast<const unsigned char*>(file.data()) + at, std::min<uint64_t>(256, end - at));
    return blocks == 0 ? 0 : (sum + blocks / 2) / blocks;
}

std::vector<int> levels(const MapSampler& map) {
    std::vector<int> all;
    for (int column = 0; column < map.Columns(); ++column) all.push_back(map.Level(column));
    return all;
}

TEST(MapColumns, EachByteLiesInTheColumnWhoseShareHoldsIt) {
    for (uint64_t size : {1ull, 5ull, 10ull, 479ull, 480ull, 481ull, 1000ull, 4099ull}) {
        for (int columns : {1, 3, 480, 800}) {
            SCOPED_TRACE(std::to_string(size) + " bytes in " + std::to_string(columns) + " columns");
            EXPECT_EQ(MapColumnStart(0, uint64_t(columns), size), 0u);
            EXPECT_EQ(MapColumnStart(uint64_t(columns), uint64_t(columns), size), size);
            for (uint64_t place = 0; place < size; ++place) {
                const int column = MapColumnOf(place, size, columns);
                ASSERT_GE(column, 0);
                ASSERT_LT(column, columns);
                ASSERT_LE(MapColumnStart(uint64_t(column), uint64_t(columns), size), place) << place;
                ASSERT_GT(MapColumnStart(uint64_t(column) + 1, uint64_t(columns), size), place) << place;
            }
            EXPECT_EQ(MapColumnOf(size, size, columns), columns - 1) << "the end stands in the last column";
        }
    }
    EXPECT_EQ(MapColumnOf(0, 0, 480), 0) << "an empty file";
    // Sizes whose product with a column number passes 64 bits.
    const uint64_t huge = 0xFFFFFFFFFFFFFF00ull;
    EXPECT_EQ(MapColumnStart(400, 800, huge), huge / 2);
    EXPECT_EQ(MapColumnOf(huge / 2, huge, 800), 400);
    EXPECT_EQ(MapColumnOf(huge / 2 - 1, huge, 800), 399);
}

// Every column as the model gives it, for files shorter than a sample, than
// a column, and much longer, of bytes of every kind: zeros, text, code-like
// mixes and noise.
TEST(MapSampler, MeasuresEachColumnOnItsSample) {
    struct Row {
        const char* name;
        std::string bytes;
        int columns;
    };
    const std::string noise = bytesOf(makeStream(3000000, 7));
    const std::string runs = bytesOf(display_testing::byteClassRuns(700000));
    const Row rows[] = {
        {"one byte", "x", 480},
        {"fewer bytes than columns", noise.substr(0, 300), 480},
        {"shorter than one sample", runs.substr(0, 3000), 480},
        {"a column shorter than a block", runs.substr(0, 60000), 480},
        {"kinds of bytes in runs", runs, 480},
        {"zeros then noise", std::string(1500000, '\0') + noise.substr(0, 1500000), 800},
        {"an uneven size in a narrow band", noise.substr(0, 1234567), 100},
    };
    TempDir dir;
    uint64_t fileId = 0;
    MapSampler map;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(dir / "file", row.bytes);
        OpenFile file(dir / "file");
        map.Measure(file.fd, row.bytes.size(), ++fileId, row.columns);
        ASSERT_TRUE(map.WaitUntilComplete(kPatience));
        ASSERT_EQ(map.Columns(), row.columns);
        EXPECT_EQ(map.Measured(), row.columns);
        std::vector<int> expected;
        for (int column = 0; column < row.columns; ++column) expected.push_back(modelLevel(row.bytes, column, row.columns));
        EXPECT_EQ(levels(map), expected);
    }
}

// The descriptor's offset is the player's: the sampler reads elsewhere
// without moving it, and keeps no descriptor of it past the next file.
TEST(MapSampler, LeavesThePlayersOffsetWhereItWas) {
    TempDir dir;
    writeFile(dir / "file", bytesOf(makeStream(200000, 3)));
    OpenFile file(dir / "file");
    ASSERT_EQ(lseek(file.fd, 12345, SEEK_SET), 12345);
    MapSampler map;
    map.Measure(file.fd, 200000, 1, 480);
    ASSERT_TRUE(map.WaitUntilComplete(kPatience));
    EXPECT_EQ(lseek(file.fd, 0, SEEK_CUR), 12345);
}

// A sparse file of 5 GiB with noise at 4.5 GiB: the columns past 4 GiB
// are read where they lie, and only the noise's column is bright.
TEST(MapSampler, MeasuresASparseFileLargerThanFourGiB) {
    TempDir dir;
    const uint64_t size = 5ull << 30, noiseAt = 9ull << 29;
    const std::string noise = bytesOf(makeStream(1 << 20, 11));
    const std::string path = dir / "sparse";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
    ASSERT_EQ(pwrite(fd, noise.data(), noise.size(), off_t(noiseAt)), ssize_t(noise.size()));
    MapSampler map;
    map.Measure(fd, size, 1, 480);
    ASSERT_TRUE(map.WaitUntilComplete(kPatience));
    // Column 432 of 480 begins at nine tenths of the file, where the noise
    // is; each column is 11 MB wide, so no other sample reaches it.
    EXPECT_EQ(MapColumnStart(432, 480, size), noiseAt);
    for (int column = 0; column < 480; ++column) {
        if (column == 432) {
            EXPECT_GE(map.Level(column), 220);
        } else {
            EXPECT_EQ(map.Level(column), 0) << column;
        }
    }
    close(fd);
}

// An empty file has nothing to measure: its map is complete at once, every
// column unmeasured (grey). A file cut short after it was measured for its
// old size gives what it still holds, and the rest counts as nothing.
TEST(MapSampler, AnEmptyFileAndAFileThatShrank) {
    TempDir dir;
    writeFile(dir / "empty", "");
    OpenFile empty(dir / "empty");
    MapSampler map;
    map.Measure(empty.fd, 0, 1, 480);
    EXPECT_TRUE(map.Complete());
    EXPECT_EQ(levels(map), std::vector<int>(480, -1));

    const std::string noise = bytesOf(makeStream(1000000, 5));
    writeFile(dir / "shrinks", noise);
    OpenFile shrinks(dir / "shrinks");
    ASSERT_EQ(truncate((dir / "shrinks").c_str(), 500000), 0);
    map.Measure(shrinks.fd, noise.size(), 2, 100);
    ASSERT_TRUE(map.WaitUntilComplete(kPatience));
    // Column 50's sample begins 32 bytes before the new end; those after it
    // hold nothing.
    for (int column = 0; column < 100; ++column) {
        if (column < 50) {
            EXPECT_EQ(map.Level(column), modelLevel(noise, column, 100)) << column;
        } else if (column > 50) {
            EXPECT_EQ(map.Level(column), 0) << column;
        }
    }
}

// A new file stops the last one's measuring: whatever the thread was doing,
// no column of the old file shows in the new map. The old files are noise
// (bright) and the new one zeros (black), so a column from an old file
// would stand out; the same file asked for again changes nothing.
TEST(MapSampler, ANewFileCancelsTheLastOnesColumns) {
    TempDir dir;
    writeFile(dir / "noise", bytesOf(makeStream(4000000, 9)));
    writeFile(dir / "zeros", std::string(4000000, '\0'));
    OpenFile noise(dir / "noise"), zeros(dir / "zeros");
    MapSampler map;
    uint64_t fileId = 0;
    for (int round = 0; round < 50; ++round) {
        map.Measure(noise.fd, 4000000, ++fileId, 800);
        // Real time is the subject: the new file comes at another point of the thread's work each round.
        if (round % 2) std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 7)));
        map.Measure(zeros.fd, 4000000, ++fileId, 800 - round);
        for (int column = 0; column < map.Columns(); ++column)
            ASSERT_LE(map.Level(column), 0) << "round " << round << ", column " << column;
    }
    ASSERT_TRUE(map.WaitUntilComplete(kPatience));
    EXPECT_EQ(levels(map), std::vector<int>(800 - 49, 0));
    map.Measure(zeros.fd, 4000000, fileId, 800 - 49);
    EXPECT_TRUE(map.Complete()) << "the same file was measured again";
}

}  // namespace

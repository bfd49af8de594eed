// The map band's colours: the marker where play is heard, kept whole at the
// band's right edge; each other column in the ramp's colour of its measured
// level (the test's own ramp), and grey at a width not measured.
#include "map_colours.h"

#include "display_test_support.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using testing_support::TempDir;
using testing_support::writeFile;
using namespace std::chrono_literals;

namespace {

// The colour a column of the band takes when the sampler has no level for it at the band's width.
constexpr uint32_t kGrey = 0x404040;
constexpr uint32_t kWhite = 0xFFFFFF;

// Packs the test's ramp colour into the band's 0xRRGGBB form, so {1, 2, 3} gives 0x010203.
uint32_t rampRgb(int level) {
    unsigned char rgb[3];
    display_testing::rampColour(level, rgb);
    return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

TEST(MapColours, TheMarkerStandsOnTheByteHeardAndStaysWholeInTheBand) {
    struct Row {
        const char* name;
        uint64_t place, size;
        int columns, markerColumns, expected;
    };
    // The marker column is the byte's own column, moved left until markerColumns fit in the band.
    // For example, byte 999 of 1000 over 10 columns is in column 9, and a marker two wide starts
    // at 8. A band narrower than the marker, or an empty file, gives 0.
    const Row rows[] = {
        {"the first byte", 0, 1000, 10, 2, 0},
        {"the middle", 500, 1000, 10, 2, 5},
        {"the last share, moved left", 999, 1000, 10, 2, 8},
        {"past the end", 1000, 1000, 10, 2, 8},
        {"one cell wide at the end", 999, 1000, 10, 1, 9},
        {"a band narrower than the marker", 999, 1000, 1, 2, 0},
        {"an empty file", 0, 0, 10, 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MapMarkerColumn(row.place, row.size, row.columns, row.markerColumns), row.expected);
    }
}

TEST(MapColours, EachColumnInItsLevelsColourOnceMeasuredAtThatWidth) {
    constexpr int kColumns = 12;
    const std::vector<unsigned char> noise = display_testing::makeStream(24000, 3);
    std::string bytes(24000, '\0');
    // The 24000 bytes fill 12 columns of 2000 bytes each. The first half is zeros and the second
    // half noise, so a column's 4096-byte sample sees only zeros up to column 4.
    bytes.replace(12000, 12000, std::string(noise.begin(), noise.begin() + 12000));
    TempDir dir;
    writeFile(dir / "file", bytes);
    const int fd = open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    MapSampler map;
    map.Measure(fd, bytes.size(), 1, kColumns);
    // Levels are read only once measuring has completed, and the descriptor stays open until then.
    ASSERT_TRUE(map.WaitUntilComplete(60s));
    close(fd);

    const uint64_t place = 7000;  // in column 3
    const std::vector<uint32_t> band = MapBandColours(map, bytes.size(), place, kColumns, 2);
    ASSERT_EQ(band.size(), size_t(kColumns));
    for (int column = 0; column < kColumns; ++column) {
        SCOPED_TRACE("column " + std::to_string(column));
        // Byte 7000 is in column 7000 * 12 / 24000 = 3.5, which floors to 3; a marker two wide
        // covers columns 3 and 4.
        if (column == 3 || column == 4) {
            EXPECT_EQ(band[size_t(column)], kWhite);
            continue;
        }
        EXPECT_EQ(band[size_t(column)], rampRgb(map.Level(column)));
        EXPECT_EQ(MapColumnColour(map, column, kColumns), band[size_t(column)]);
    }
    EXPECT_EQ(band[0], rampRgb(0)) << "zeros are black";
    EXPECT_NE(band[kColumns - 1], rampRgb(0)) << "noise is not";

    // At a width the sampler has not measured, every column is grey but the marker's.
    const std::vector<uint32_t> other = MapBandColours(map, bytes.size(), place, kColumns + 1, 1);
    ASSERT_EQ(other.size(), size_t(kColumns + 1));
    for (size_t column = 0; column < other.size(); ++column)
        EXPECT_EQ(other[column], column == 3 ? kWhite : kGrey) << column;
    // A band of no columns has no colours at all.
    EXPECT_TRUE(MapBandColours(map, bytes.size(), place, 0, 2).empty());
}

}  // namespace

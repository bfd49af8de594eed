// The picture layouts' pure functions. The curve is checked on its own
// terms, not against a copy of how it is made: every pixel once, each a
// neighbour of the one before, a diagonal step only where the sizes leave no
// other way, and a run of 256 pixels (a block of the entropy style) within a
// small box, which the rows layout fails. Pictures built along the curve are
// the rows pictures with each pixel moved to its place.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "display_test_support.h"
#include "key_cycle_check.h"
#include "picture_layout.h"
#include "picture_style.h"

namespace {

using display_testing::checkOrder;
using display_testing::OrderCheck;
using display_testing::Place;
using display_testing::rowsOrder;
using display_testing::runBoxAt95thPercentile;

std::vector<uint32_t> curveOf(int width, int height) {
    std::vector<uint32_t> places(size_t(width) * size_t(height));
    WriteHilbertCurve(width, height, places.data());
    return places;
}

std::vector<Place> placesAsOrder(const std::vector<uint32_t>& places, int width) {
    std::vector<Place> order;
    for (uint32_t place : places) order.push_back({int(place % uint32_t(width)), int(place / uint32_t(width))});
    return order;
}

// Where a path that steps only across, never diagonally, cannot cover the
// picture from corner to corner: the curve runs along the longer side from
// the top left corner to the other end of that side, and when that side is
// odd and the other even, the two ends have the same colour on a
// chessboard while the path's length is even, so it ends on the other colour.
bool diagonalForced(int width, int height) {
    const int longer = width >= height ? width : height, shorter = width >= height ? height : width;
    return longer % 2 == 1 && shorter % 2 == 0;
}

}  // namespace

// ---- the curve ----

TEST(HilbertCurve, CoversEveryPixelOnceByNeighboursAndKeepsARunOf256InASmallBox) {
    struct Row {
        int width, height;
    };
    for (const Row& row : {Row{480, 240}, Row{100, 100}, Row{101, 99}, Row{800, 600}, Row{799, 601}}) {
        const std::string size = std::to_string(row.width) + "x" + std::to_string(row.height);
        SCOPED_TRACE(size);
        const std::vector<uint32_t> places = curveOf(row.width, row.height);
        const std::vector<Place> order = placesAsOrder(places, row.width);
        const OrderCheck check = checkOrder(order, row.width, row.height);
        EXPECT_EQ(check.problem, "");
        EXPECT_EQ(check.unseen, 0u);
        EXPECT_EQ(places[0], 0u) << "the curve does not start at the top left pixel";
        EXPECT_EQ(check.diagonalSteps, diagonalForced(row.width, row.height) ? 1u : 0u);
        const int box = runBoxAt95thPercentile(order, 256);
        const int rowsBox = runBoxAt95thPercentile(rowsOrder(row.width, row.height), 256);
        EXPECT_LE(box, 40) << "runs of 256 pixels are spread out";
        EXPECT_GT(rowsBox, 40) << "the check does not tell rows from the curve";
        std::printf("%s: a run of 256 fits in %d pixels a side at the 95th percentile (rows: %d)\n", size.c_str(),
                    box, rowsBox);
    }
}

// Every size up to 48 x 48, the thin ones included: each pixel once, by
// neighbours, with one diagonal step at most, and none where the sizes do
// not force it.
TEST(HilbertCurve, EverySmallSizeIsCoveredAndStepsDiagonallyOnlyWhereItMust) {
    for (int width = 1; width <= 48; ++width)
        for (int height = 1; height <= 48; ++height) {
            const std::vector<Place> order = placesAsOrder(curveOf(width, height), width);
            const OrderCheck check = checkOrder(order, width, height);
            ASSERT_EQ(check.problem, "") << width << "x" << height;
            EXPECT_LE(check.diagonalSteps, diagonalForced(width, height) ? 1u : 0u) << width << "x" << height;
        }
}

// The table follows the size asked for, back and forth, and refuses what
// its storage cannot hold.
TEST(HilbertCurve, TheTableIsTheCurveOfTheSizeAskedForAndRefusesWhatDoesNotFit) {
    CurveTable table(800 * 600);
    ASSERT_TRUE(table.Allocated());
    struct Row {
        int width, height;
    };
    for (const Row& row : {Row{480, 240}, Row{101, 99}, Row{480, 240}, Row{800, 600}, Row{496, 240}}) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        const uint32_t* places = table.For(row.width, row.height);
        ASSERT_NE(places, nullptr);
        const std::vector<uint32_t> curve = curveOf(row.width, row.height);
        EXPECT_TRUE(std::equal(curve.begin(), curve.end(), places));
    }
    EXPECT_EQ(table.For(801, 600), nullptr);
    EXPECT_EQ(table.For(0, 100), nullptr);
    EXPECT_EQ(table.For(100, -1), nullptr);

    // Grown for a larger window, it holds that window's curve, and the
    // smaller ones' still.
    EXPECT_TRUE(table.Grow(100 * 100));
    EXPECT_NE(table.For(800, 600), nullptr) << "growing smaller shrinks nothing";
    ASSERT_TRUE(table.Grow(1920 * 1080));
    for (const Row& row : {Row{1920, 1080}, Row{801, 600}, Row{480, 240}}) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        const uint32_t* places = table.For(row.width, row.height);
        ASSERT_NE(places, nullptr);
        const std::vector<uint32_t> curve = curveOf(row.width, row.height);
        EXPECT_TRUE(std::equal(curve.begin(), curve.end(), places));
    }
    EXPECT_EQ(table.For(1921, 1080), nullptr);
}

// ---- the table of layouts ----

TEST(PictureLayouts, NamesAndTheOrderOfTheLKey) {
    const display_testing::KeyCycle<PictureLayout> lKey{PictureLayout::Rows, PictureLayout::Hilbert, FindPictureLayout,
                                                         LayoutName, NextPictureLayout};
    display_testing::checkKeyCycle(lKey, {"rows", "hilbert"}, {"", "Rows", "hilbert2", "columns"},
                                   [](PictureLayout, size_t) {});
}

// ---- pictures along the curve ----

// Each style along the curve is its rows picture with pixel n at the curve's
// n-th place, at an odd size; a picture of fewer pixels than the size (a
// short read) fills the first places and leaves the rest as they were. The
// input is exactly what the style reads, so that a read past it shows under
// AddressSanitizer. A style that does not follow the layout (a plot) is the
// same picture along the curve as in rows.
TEST(PicturesAlongTheCurve, EachStyleIsItsRowsPictureWithEachPixelMovedToItsPlace) {
    constexpr int kWide = 101, kHigh = 99;
    constexpr PictureSize kSize{kWide, kHigh};
    const std::vector<uint32_t> places = curveOf(kWide, kHigh);
    for (const PictureStyleRow& row : kPictureStyleRows)
        for (const size_t count : {size_t(kWide) * kHigh, size_t(kWide) * kHigh / 3}) {
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(count) + " pixels");
            const std::vector<unsigned char> input =
                display_testing::makeStream(PictureInputBytes(row.style, count), 17);
            std::vector<unsigned char> inRows(size_t(kWide) * kHigh * 4, 0xEE), alongTheCurve(inRows);
            BuildPicture(row.style, input.data(), input.size(), kSize, inRows.data());
            BuildPicture(row.style, input.data(), input.size(), kSize, alongTheCurve.data(), places.data());
            if (!row.followsLayout) {
                EXPECT_TRUE(inRows == alongTheCurve) << "the layout moved a plot's pixels";
                continue;
            }
            // The bits of a short read's last byte are all built.
            const size_t built = std::min(size_t(kWide) * kHigh, input.size() * 8 / row.bitsPerPixel);
            std::vector<bool> placed(size_t(kWide) * kHigh, false);
            for (size_t n = 0; n < built; ++n) {
                placed[places[n]] = true;
                ASSERT_TRUE(std::equal(&inRows[n * 4], &inRows[n * 4] + 3, &alongTheCurve[size_t(places[n]) * 4]))
                    << "pixel " << n << " is not at its place";
            }
            for (size_t pixel = 0; pixel < placed.size(); ++pixel)
                ASSERT_TRUE(placed[pixel] || alongTheCurve[pixel * 4] == 0xEE) << "pixel " << pixel << " was written";
        }
}

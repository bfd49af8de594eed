// The picture styles' pure functions: bytes in, pixels out, checked against
// the tests' own model of each style (the colour table of the byte classes,
// Shannon entropy worked out here, the ramp as the README gives it, bits read
// one by one, pairs counted here); and the entropy levels that follow the
// video queue, block by block and file by file.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "display_test_support.h"
#include "key_cycle_check.h"
#include "entropy_level_queue.h"
#include "picture_layout.h"
#include "picture_style.h"

namespace {

using display_testing::classColour;
using display_testing::entropyLevel;
using display_testing::makeStream;
using display_testing::rampColour;

// Builds a picture of width x height from exactly `input` (a vector of just
// that size, so that a read past its end shows under AddressSanitizer) into
// pixels that were 0xEE, and returns them.
std::vector<unsigned char> build(PictureStyle style, const std::vector<unsigned char>& input, int width, int height,
                                 const uint32_t* places = nullptr) {
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4, 0xEE);
    BuildPicture(style, input.data(), input.size(), PictureSize{width, height}, pixels.data(), places);
    return pixels;
}

// The same for a picture one row high.
std::vector<unsigned char> build(PictureStyle style, const std::vector<unsigned char>& input, size_t pixelCount) {
    return build(style, input, int(pixelCount), 1);
}

// "" when pixel `index` shows red, green, blue `rgb`; else what it shows.
std::string pixelDifference(const std::vector<unsigned char>& pixels, size_t index, const unsigned char rgb[3]) {
    const unsigned char* pixel = &pixels[index * 4];
    if (std::equal(rgb, rgb + 3, pixel)) return "";
    return "pixel " + std::to_string(index) + " is " + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) +
           "," + std::to_string(pixel[2]) + ", not " + std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," +
           std::to_string(rgb[2]);
}

// Luma, in thousandths: how bright a colour looks.
int brightness(const unsigned char rgb[3]) { return 299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2]; }

// ---- the table of styles ----

TEST(PictureStyles, NamesBitsAPixelAndTheOrderOfTheVKey) {
    struct Row {
        const char* name;
        unsigned int bitsPerPixel;
        bool followsLayout;
    };
    const std::vector<Row> order = {{"rgbx", 32, true},    {"rgb", 24, true}, {"gray", 8, true},  {"class", 8, true},
                                    {"entropy", 8, true}, {"bits", 1, true}, {"pairs", 8, false}};
    std::vector<const char*> names;
    for (const Row& row : order) names.push_back(row.name);
    const display_testing::KeyCycle<PictureStyle> vKey{PictureStyle::Rgbx, PictureStyle::Gray, FindPictureStyle,
                                                        [](PictureStyle style) { return StyleRow(style).name; },
                                                        NextPictureStyle};
    display_testing::checkKeyCycle(vKey, names, {"", "RGB", "grey", "classes", "bit", "pair"},
                                   [&order](PictureStyle style, size_t i) {
                                       EXPECT_EQ(StyleRow(style).bitsPerPixel, order[i].bitsPerPixel);
                                       EXPECT_EQ(StyleRow(style).followsLayout, order[i].followsLayout);
                                   });
}

// The bytes a picture takes: an eighth of gray's in bits, rounded up where
// the pixels are not a multiple of 8; as many as gray's in pairs.
TEST(PictureStyles, InputBytesOfAPicture) {
    struct Row {
        PictureStyle style;
        size_t pixels, bytes;
    };
    const Row rows[] = {
        {PictureStyle::Rgbx, 480 * 240, 460800}, {PictureStyle::Rgb, 3, 9},
        {PictureStyle::Gray, 480 * 240, 115200}, {PictureStyle::Entropy, 7, 7},
        {PictureStyle::Bits, 480 * 240, 14400},  {PictureStyle::Bits, 800 * 600, 60000},
        {PictureStyle::Bits, 101 * 99, 1250},    {PictureStyle::Bits, 9, 2},
        {PictureStyle::Bits, 8, 1},              {PictureStyle::Bits, 0, 0},
        {PictureStyle::Pairs, 480 * 240, 115200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(StyleRow(row.style).name) + ", " + std::to_string(row.pixels) + " pixels");
        EXPECT_EQ(PictureInputBytes(row.style, row.pixels), row.bytes);
    }
}

// ---- bytes to pixels ----

TEST(PictureStyles, ClassColoursEachByteByItsClassAtTheBoundaries) {
    const std::vector<unsigned char> boundaries = {0x00, 0x01, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFE, 0xFF};
    struct Expected {
        unsigned char rgb[3];
    };
    const Expected expected[] = {
        {{0, 0, 0}},       {{77, 175, 74}}, {{77, 175, 74}},  {{55, 126, 184}},  {{55, 126, 184}},
        {{77, 175, 74}},   {{228, 26, 28}}, {{228, 26, 28}},  {{255, 255, 255}},
    };
    const std::vector<unsigned char> pixels = build(PictureStyle::Class, boundaries, boundaries.size());
    for (size_t i = 0; i < boundaries.size(); ++i) {
        SCOPED_TRACE("byte " + std::to_string(boundaries[i]));
        EXPECT_EQ("", pixelDifference(pixels, i, expected[i].rgb));
    }
    // Every other value as the class table says.
    std::vector<unsigned char> everyValue(256);
    for (int value = 0; value < 256; ++value) everyValue[value] = static_cast<unsigned char>(value);
    const std::vector<unsigned char> all = build(PictureStyle::Class, everyValue, 256);
    for (int value = 0; value < 256; ++value) {
        unsigned char rgb[3];
        classColour(static_cast<unsigned char>(value), rgb);
        EXPECT_EQ("", pixelDifference(all, size_t(value), rgb)) << "byte " << value;
    }
}

// rgb takes three bytes a pixel and gray one; counts that leave the last
// pixel at the very end of the input show a read past it (under ASan).
TEST(PictureStyles, RgbAndGrayTakeTheirBytesInOrder) {
    struct Row {
        PictureStyle style;
        const char* name;
        size_t bytesPerPixel;
    };
    for (const Row& row : {Row{PictureStyle::Rgb, "rgb", 3}, Row{PictureStyle::Gray, "gray", 1}}) {
        for (size_t pixelCount : {size_t(1), size_t(2), size_t(7), size_t(480 * 240 + 1)}) {
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(pixelCount) + " pixels");
            const std::vector<unsigned char> bytes = makeStream(pixelCount * row.bytesPerPixel, uint32_t(pixelCount));
            const std::vector<unsigned char> pixels = build(row.style, bytes, pixelCount);
            const display_testing::RgbImage model =
                display_testing::styledPicture(row.name, bytes.data(), 0, int(pixelCount), 1);
            size_t wrong = 0;
            for (size_t i = 0; i < pixelCount; ++i) wrong += pixelDifference(pixels, i, &model.rgb[i * 3]) != "";
            EXPECT_EQ(wrong, 0u) << pixelDifference(pixels, pixelCount - 1, &model.rgb[(pixelCount - 1) * 3]);
        }
    }
}

TEST(PictureStyles, RgbxIsTheBytesThemselves) {
    const std::vector<unsigned char> bytes = makeStream(4 * 1001, 5);
    EXPECT_EQ(build(PictureStyle::Rgbx, bytes, 1001), bytes);
}

// ---- bits ----

// Bit n of the bytes, counted from the most significant bit of the first.
bool bitOf(const std::vector<unsigned char>& bytes, size_t n) { return (bytes[n / 8] >> (7 - n % 8)) & 1; }

// The pixels of one row as 1 (white) and 0 (black); '?' for anything else.
std::string rowBits(const std::vector<unsigned char>& pixels, int width, int y) {
    std::string bits;
    for (int x = 0; x < width; ++x) {
        const unsigned char* pixel = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        const bool white = pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
        const bool black = pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
        bits += white ? '1' : black ? '0' : '?';
    }
    return bits;
}

// F0 0F repeated: every row of a width that takes an even number of bytes
// reads 1111 0000 0000 1111 from the left, in rows and along the curve
// (where the same pixels lie at the curve's places).
TEST(PictureStylesBits, F00FRepeatedReadsOnesThenZerosThenZerosThenOnesInEveryRow) {
    for (const int width : {16, 48, 480}) {
        SCOPED_TRACE("width " + std::to_string(width));
        const int height = 5;
        std::vector<unsigned char> bytes;
        for (size_t i = 0; i < size_t(width) * height / 8; ++i) bytes.push_back(i % 2 ? 0x0F : 0xF0);
        const std::vector<unsigned char> pixels = build(PictureStyle::Bits, bytes, width, height);
        std::string expected;
        while (int(expected.size()) < width) expected += "1111000000001111";
        for (int y = 0; y < height; ++y) EXPECT_EQ(rowBits(pixels, width, y), expected) << "row " << y;
    }
}

// At a width that is not a multiple of 8 the bits run on from row to row: a
// byte may end one row and begin the next. Pixel (x, y) is bit y * width + x
// of the stream, and a picture whose pixels are not a multiple of 8 takes
// only the first bits of its last byte (read exactly, so that ASan sees a
// read past it). A short read builds the pixels of the bytes it has.
TEST(PictureStylesBits, BitsRunOnAcrossRowsOfAnyWidth) {
    struct Row {
        int width, height;
        size_t bytes;  // given: all of the picture's, or fewer
    };
    for (const Row& row : {Row{12, 2, 3}, Row{13, 7, 12}, Row{101, 99, 1250}, Row{13, 7, 5}}) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height) + " from " +
                     std::to_string(row.bytes) + " bytes");
        const std::vector<unsigned char> bytes = makeStream(row.bytes, uint32_t(row.width));
        const std::vector<unsigned char> pixels = build(PictureStyle::Bits, bytes, row.width, row.height);
        const size_t built = std::min(size_t(row.width) * size_t(row.height), row.bytes * 8);
        std::string wrong;
        for (size_t n = 0; n < size_t(row.width) * size_t(row.height) && wrong.empty(); ++n) {
            const unsigned char* pixel = &pixels[n * 4];
            const unsigned char expected = n >= built ? 0xEE : bitOf(bytes, n) ? 255 : 0;
            if (pixel[0] != expected || pixel[1] != expected || pixel[2] != expected)
                wrong = "pixel (" + std::to_string(n % size_t(row.width)) + "," + std::to_string(n / size_t(row.width)) +
                        ") is " + std::to_string(pixel[0]) + ", not " + std::to_string(expected);
        }
        EXPECT_EQ(wrong, "");
    }
    // Twelve pixels a row: the second byte's bits end the first row and begin the second.
    const std::vector<unsigned char> pixels = build(PictureStyle::Bits, {0xF0, 0x0F, 0xF0}, 12, 2);
    EXPECT_EQ(rowBits(pixels, 12, 0), "111100000000");
    EXPECT_EQ(rowBits(pixels, 12, 1), "111111110000");
}

// ---- pairs ----

// "" when the built plot is the test's model (display_test_support's
// pairsPlot, which counts the pairs on its own) of the bytes; the ignored
// byte is not looked at.
std::string plotDifference(const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& built, int width,
                           int height) {
    const display_testing::RgbImage expected = display_testing::pairsPlot(bytes.data(), bytes.size(), width, height);
    for (size_t pixel = 0; pixel < size_t(width) * size_t(height); ++pixel) {
        if (std::equal(&expected.rgb[pixel * 3], &expected.rgb[pixel * 3] + 3, &built[pixel * 4])) continue;
        return pixelDifference(built, pixel, &expected.rgb[pixel * 3]) + " at (" +
               std::to_string(pixel % size_t(width)) + "," + std::to_string(pixel / size_t(width)) + ")";
    }
    return "";
}

// True when pixel (x, y) of a picture `width` wide is white.
bool whiteAt(const std::vector<unsigned char>& pixels, int width, int x, int y) {
    const unsigned char* pixel = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
}

// 0x10 0x20 0x30 repeated: three pairs, equally frequent, light the points
// (16, 32), (32, 48) and (48, 16) of 256, scaled to a square of the picture's
// shorter side at its top left; (32, 16), the pair the other way round, is
// dark, and so is everything else. Squares larger than 256 (cells of 2 and 3
// pixels), exactly 256, and smaller (where each cell still lights a pixel).
TEST(PictureStylesPairs, ConsecutiveBytesLightTheirPointOfTheSquare) {
    struct Row {
        int width, height;
    };
    for (const Row& row : {Row{256, 256}, Row{800, 600}, Row{480, 240}, Row{100, 150}, Row{301, 300}}) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        std::vector<unsigned char> bytes;
        for (size_t i = 0; i < size_t(row.width) * size_t(row.height); ++i) bytes.push_back(0x10 * (1 + i % 3));
        const std::vector<unsigned char> pixels = build(PictureStyle::Pairs, bytes, row.width, row.height);
        const int side = std::min(row.width, row.height);
        // The first pixel of each cell, scaled.
        auto at = [side](int cell) { return (cell * side + (side >= 256 ? 255 : 0)) / 256; };
        EXPECT_TRUE(whiteAt(pixels, row.width, at(16), at(32)));
        EXPECT_TRUE(whiteAt(pixels, row.width, at(32), at(48)));
        EXPECT_TRUE(whiteAt(pixels, row.width, at(48), at(16)));
        EXPECT_FALSE(whiteAt(pixels, row.width, at(32), at(16))) << "a pair lit the wrong way round";
        // Everything else too: dark but for those three points.
        EXPECT_EQ(plotDifference(bytes, pixels, row.width, row.height), "");
    }
}

// Brightness is the logarithm of a pair's count against the largest: the
// largest is white, 31 of 999 is level 128 (purple), one of 999 level 26
// (dark blue). Every cell of a 256 x 256 picture is the test's model, on
// text and on random bytes too.
TEST(PictureStylesPairs, BrightnessIsTheLogarithmOfTheCountAgainstTheLargest) {
    std::vector<unsigned char> bytes(1000, 0);  // (0, 0) 999 times
    for (int i = 0; i < 63; ++i) bytes.push_back(i % 2 ? 11 : 9);  // (9, 11) and (11, 9) 31 times each
    bytes.push_back(200);  // (9, 200) and (200, 7) once
    bytes.push_back(7);
    const std::vector<unsigned char> pixels = build(PictureStyle::Pairs, bytes, 256, 256);
    auto colourAt = [&](int x, int y) { return std::vector<unsigned char>(&pixels[(y * 256 + x) * 4], &pixels[(y * 256 + x) * 4] + 3); };
    EXPECT_EQ(colourAt(0, 0), (std::vector<unsigned char>{255, 255, 255}));
    EXPECT_EQ(colourAt(9, 11), (std::vector<unsigned char>{150, 30, 170}));
    unsigned char rare[3];
    rampColour(26, rare);
    EXPECT_EQ(colourAt(200, 7), std::vector<unsigned char>(rare, rare + 3));
    EXPECT_EQ(colourAt(7, 200), (std::vector<unsigned char>{0, 0, 0}));
    EXPECT_EQ(plotDifference(bytes, pixels, 256, 256), "");

    for (const std::vector<unsigned char>& other : {display_testing::byteClassRuns(65536), makeStream(65536, 3)}) {
        const std::vector<unsigned char> built = build(PictureStyle::Pairs, other, 256, 256);
        EXPECT_EQ(plotDifference(other, built, 256, 256), "");
    }
}

// A plot is the whole picture whatever it is given: fewer than two bytes
// make no pair and a black picture; the layout's places change nothing; a
// run of one value (counted eight at a time) counts as every pair.
TEST(PictureStylesPairs, APlotFillsThePictureWhateverItIsGiven) {
    for (const std::vector<unsigned char>& few : {std::vector<unsigned char>{}, std::vector<unsigned char>{0x41}}) {
        const std::vector<unsigned char> pixels = build(PictureStyle::Pairs, few, 300, 200);
        size_t lit = 0;
        for (size_t pixel = 0; pixel < pixels.size() / 4; ++pixel)
            lit += pixels[pixel * 4] != 0 || pixels[pixel * 4 + 1] != 0 || pixels[pixel * 4 + 2] != 0;
        EXPECT_EQ(lit, 0u) << few.size() << " bytes";
    }
    std::vector<unsigned char> runs(5000, 0x00);
    runs.insert(runs.end(), 37, 0xFF);
    runs.push_back(0x00);
    std::vector<uint32_t> places(size_t(300) * 200);
    WriteHilbertCurve(300, 200, places.data());
    const std::vector<unsigned char> inRows = build(PictureStyle::Pairs, runs, 300, 200);
    EXPECT_EQ(plotDifference(runs, inRows, 300, 200), "");
    EXPECT_EQ(build(PictureStyle::Pairs, runs, 300, 200, places.data()), inRows) << "the layout moved the plot";
}

// Counts near and past 255 and 65,535, where a narrow counter would wrap:
// pairs 255, 256 and 257 times, counted one by one and in runs of one value,
// then the rest of the picture random (the largest count near 257), zeros
// (one count in the tens of thousands, counted in runs) or two values in
// turn (two such counts, counted one by one). In a square larger than the
// cells and in one smaller, where a pixel shows the brightest of its cells.
TEST(PictureStylesPairs, CountsPastWhatAByteOrTwoHoldAreWhole) {
    enum class Rest { Random, Zeros, TwoValues };
    struct Row {
        int width, height;
        Rest rest;
        const char* what;
    };
    const Row rows[] = {
        {300, 300, Rest::Random, "300 x 300, random"},   {300, 300, Rest::Zeros, "300 x 300, zeros"},
        {300, 300, Rest::TwoValues, "300 x 300, ABAB"},  {200, 120, Rest::Random, "200 x 120, random"},
        {200, 120, Rest::Zeros, "200 x 120, zeros"},     {200, 120, Rest::TwoValues, "200 x 120, ABAB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<unsigned char> bytes;
        for (int times = 255; times <= 257; ++times) {
            const unsigned char first = static_cast<unsigned char>(times - 250), second = first + 0x20;
            for (int i = 0; i < times; ++i) bytes.insert(bytes.end(), {first, second});  // (first, second) `times` times
            bytes.insert(bytes.end(), size_t(times) + 1, static_cast<unsigned char>(first + 0x40));  // a run
        }
        const size_t size = size_t(row.width) * size_t(row.height);
        const std::vector<unsigned char> random = makeStream(size, 11);
        for (size_t i = bytes.size(); i < size; ++i)
            bytes.push_back(row.rest == Rest::Random ? random[i] : row.rest == Rest::Zeros ? 0 : 0x41 + i % 2);
        const std::vector<unsigned char> built = build(PictureStyle::Pairs, bytes, row.width, row.height);
        EXPECT_EQ(plotDifference(bytes, built, row.width, row.height), "");
    }
}

// ---- entropy ----

// A block of 256 bytes in which `distinct` values (a power of two) occur
// equally often: its entropy is log2(distinct) bits a byte.
std::vector<unsigned char> blockOfDistinctValues(unsigned distinct) {
    std::vector<unsigned char> block(256);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>((i % distinct) * 7 + 3);
    return block;
}

TEST(PictureStyles, EntropyIsBlackForOneValueAndBrighterWithEveryDoubling) {
    int lastBrightness = -1;
    for (unsigned distinct = 1, bits = 0; distinct <= 256; distinct *= 2, ++bits) {
        SCOPED_TRACE(std::to_string(distinct) + " distinct values");
        const std::vector<unsigned char> block = blockOfDistinctValues(distinct);
        const unsigned char level = BlockEntropyLevel(block.data(), 256);
        // bits * 255 / 8, rounded, halves up: 0, 32, 64, 96, 128, 159, 191, 223, 255.
        EXPECT_EQ(level, (bits * 255 * 2 + 8) / 16);
        const std::vector<unsigned char> pixels = build(PictureStyle::Entropy, {level}, 1);
        unsigned char rgb[3];
        rampColour(level, rgb);
        EXPECT_EQ("", pixelDifference(pixels, 0, rgb));
        if (distinct == 1) {
            EXPECT_EQ(brightness(&pixels[0]), 0) << "one repeated byte is black";
        }
        if (distinct == 256) {
            EXPECT_EQ(brightness(&pixels[0]), 1000 * 255) << "the most entropy is white";
        }
        EXPECT_GT(brightness(&pixels[0]), lastBrightness);
        lastBrightness = brightness(&pixels[0]);
    }
    // Every level up is brighter than the one below it, and is the README's colour.
    for (int level = 1; level < 256; ++level) {
        const RampColour lower = EntropyRampColour(static_cast<unsigned char>(level - 1));
        const RampColour upper = EntropyRampColour(static_cast<unsigned char>(level));
        const unsigned char lowerRgb[3] = {lower.red, lower.green, lower.blue};
        const unsigned char upperRgb[3] = {upper.red, upper.green, upper.blue};
        EXPECT_GT(brightness(upperRgb), brightness(lowerRgb)) << "level " << level;
        unsigned char model[3];
        rampColour(level, model);
        EXPECT_TRUE(std::equal(model, model + 3, upperRgb)) << "level " << level;
    }
}

// The levels for a stream of files, checked against the entropy the test
// works out for each block, counted from each file's start. The bytes go
// through a video queue of their own, as in the display's record, and are
// taken out as pictures of the entropy style or of another.
class EntropyLevelQueueTest : public ::testing::Test {
protected:
    // Queues the files in parts of `part` bytes, ending each.
    void addFiles(const std::vector<std::vector<unsigned char>>& files, size_t part) {
        for (const std::vector<unsigned char>& file : files) {
            for (size_t at = 0; at < file.size(); at += part) add(file.data() + at, std::min(part, file.size() - at));
            queue.EndFile();
        }
    }
    void add(const unsigned char* bytes, size_t count) {
        ASSERT_EQ(bytesQueued.Write(bytes, unsigned(count)), int32_t(count));
        queue.Add(unsigned(count));
    }
    // Each byte's expected level: its block's, blocks of 256 from its file's start.
    static std::vector<unsigned char> expectedLevels(const std::vector<std::vector<unsigned char>>& files) {
        std::vector<unsigned char> levels;
        for (const std::vector<unsigned char>& file : files)
            for (size_t start = 0; start < file.size(); start += 256) {
                const size_t length = std::min<size_t>(256, file.size() - start);
                levels.insert(levels.end(), length, static_cast<unsigned char>(entropyLevel(&file[start], length)));
            }
        return levels;
    }
    // The next `count` bytes taken from the queue as an entropy picture: their levels.
    std::vector<unsigned char> takeLevels(unsigned int count) {
        std::vector<unsigned char> levels(count);
        bytesQueued.Read(levels.data(), count);
        levels.resize(count);
        queue.TakeLevels(levels.data(), count);
        return levels;
    }
    // The next `count` bytes taken as a picture of another style.
    void take(unsigned int count) {
        std::vector<unsigned char> bytes(count);
        bytesQueued.Read(bytes.data(), count);
        queue.Take(bytes.data(), count);
    }
    std::vector<unsigned char> takeAllLevels() { return takeLevels(queue.Known()); }

    Fifo bytesQueued{1 << 20};
    EntropyLevelQueue queue{bytesQueued};
};

TEST_F(EntropyLevelQueueTest, BlocksStartAtEachFileAndAShortLastBlockIsMeasuredOnItsOwnBytes) {
    std::vector<unsigned char> zerosThenText(600, 0);
    const std::string text = "The quick brown fox jumps over the lazy dog. ";
    for (size_t i = 300; i < zerosThenText.size(); ++i) zerosThenText[i] = static_cast<unsigned char>(text[i % text.size()]);
    const std::vector<std::vector<unsigned char>> files = {
        zerosThenText,                     // blocks of 256, 256 and a last one of 88
        makeStream(3, 1),                  // one short block of three bytes
        {},                                // an empty file ends nothing
        blockOfDistinctValues(256),        // exactly one whole block
        makeStream(1000, 2),
    };
    const std::vector<unsigned char> expected = expectedLevels(files);
    // Pictures that end in the middle of a block measure it on its bytes
    // still queued too; the next picture goes on with the same block.
    for (size_t part : {size_t(1), size_t(100), size_t(256), size_t(5000)})
        for (unsigned int picture : {1u, 100u, 300u, 100000u}) {
            SCOPED_TRACE("added " + std::to_string(part) + " bytes at a time, pictures of " + std::to_string(picture));
            queue.Flush();
            bytesQueued.Flush();
            addFiles(files, part);
            std::vector<unsigned char> levels;
            while (queue.Known() > 0) {
                const std::vector<unsigned char> next = takeLevels(std::min(picture, queue.Known()));
                levels.insert(levels.end(), next.begin(), next.end());
            }
            EXPECT_EQ(levels, expected);
        }
    // The three-byte file's own bytes are all different: log2(3) bits, 50.5 of 255.
    EXPECT_EQ(expectedLevels({makeStream(3, 1)})[0], 51);
}

// The video queue grows (a larger window) while blocks are queued, their
// lengths wrapped around the end of the queue's ring: the levels go on as
// if nothing had happened. Files of one to three bytes make many short
// blocks in a queue of ten.
TEST_F(EntropyLevelQueueTest, GrowingWithTheVideoQueueKeepsTheBlocksInOrder) {
    Fifo small(10);
    EntropyLevelQueue levels(small);
    std::vector<std::vector<unsigned char>> files;
    std::vector<unsigned char> taken;
    auto addFile = [&](size_t length) {
        files.push_back(makeStream(length, uint32_t(files.size() + 1)));
        ASSERT_EQ(small.Write(files.back().data(), unsigned(length)), int32_t(length));
        levels.Add(unsigned(length));
        levels.EndFile();
    };
    auto takeSome = [&](unsigned int count) {
        std::vector<unsigned char> bytes(count);
        small.Read(bytes.data(), count);
        bytes.resize(count);
        levels.TakeLevels(bytes.data(), count);
        taken.insert(taken.end(), bytes.begin(), bytes.end());
    };
    for (int round = 0; round < 13; ++round) {
        addFile(size_t(round % 3 + 1));
        addFile(2);
        takeSome(unsigned(round % 4 + 1));
        while (small.UsedSpace() > 5) takeSome(1);
    }
    ASSERT_GT(small.UsedSpace(), 0u);
    ASSERT_TRUE(small.Grow(1000));
    ASSERT_TRUE(levels.Grow());
    for (int file = 0; file < 40; ++file) addFile(size_t(file % 3 + 1));
    takeSome(levels.Known());
    EXPECT_EQ(small.UsedSpace(), 0u);
    EXPECT_EQ(taken, expectedLevels(files));
}

TEST_F(EntropyLevelQueueTest, ABlockIsKnownOnlyOnceItIsWhole) {
    const std::vector<unsigned char> file = makeStream(300, 3);
    add(file.data(), 255);
    EXPECT_EQ(queue.Known(), 0u);
    add(file.data() + 255, 45);
    EXPECT_EQ(queue.Known(), 256u) << "the first block is whole, the second not yet";
    queue.EndFile();
    EXPECT_EQ(queue.Known(), 300u) << "the file's end closes its last block";
    queue.EndFile();
    EXPECT_EQ(queue.Known(), 300u) << "a second end adds nothing";
}

// Bytes taken as pictures of other styles leave the blocks they cut to be
// measured whole when an entropy picture takes the rest, also where the
// block was not yet whole when they were taken, and the levels that follow
// line up with the bytes that follow.
TEST_F(EntropyLevelQueueTest, BytesTakenInAnotherStyleKeepTheRestInStepAndTheirBlocksWhole) {
    const std::vector<std::vector<unsigned char>> files = {makeStream(700, 4), blockOfDistinctValues(16)};
    const std::vector<unsigned char> levels = expectedLevels(files);
    add(files[0].data(), 600);
    take(500);  // the first block, and 244 bytes of the second
    take(50);   // the rest of the second, and 38 bytes of the third, not yet whole
    EXPECT_EQ(queue.Known(), 0u);
    add(files[0].data() + 600, 100);
    queue.EndFile();
    add(files[1].data(), files[1].size());
    queue.EndFile();
    EXPECT_EQ(takeAllLevels(), std::vector<unsigned char>(levels.begin() + 550, levels.end()));

    add(files[0].data(), 300);
    queue.Flush();
    bytesQueued.Flush();
    EXPECT_EQ(queue.Known(), 0u);
    add(files[1].data(), files[1].size());
    queue.EndFile();
    EXPECT_EQ(takeAllLevels(), std::vector<unsigned char>(256, 128)) << "a flush starts a new file";
}

// Any mix of adds, file ends and takes in either style, against the levels
// of the whole stream: a block is measured the same whichever pictures take it.
TEST_F(EntropyLevelQueueTest, LevelsMatchTheStreamWhateverMixOfStylesTakesIt) {
    std::mt19937 random(2024);
    std::vector<std::vector<unsigned char>> files;
    for (int i = 0; i < 60; ++i) files.push_back(makeStream(random() % 1300, uint32_t(i)));
    const std::vector<unsigned char> expected = expectedLevels(files);
    size_t taken = 0;
    auto takeSome = [&] {
        if (random() % 2) {
            const unsigned int count = unsigned(random() % (queue.Known() + 1));
            const std::vector<unsigned char> levels = takeLevels(count);
            ASSERT_TRUE(std::equal(levels.begin(), levels.end(), expected.begin() + long(taken)))
                << "levels from stream byte " << taken;
            taken += count;
        } else {
            const unsigned int count = unsigned(random() % (bytesQueued.UsedSpace() + 1));
            take(count);
            taken += count;
        }
    };
    for (const std::vector<unsigned char>& file : files) {
        for (size_t at = 0; at < file.size();) {
            const size_t part = std::min<size_t>(1 + random() % 400, file.size() - at);
            add(file.data() + at, part);
            at += part;
            if (random() % 3 == 0) takeSome();
        }
        queue.EndFile();
        if (random() % 2) takeSome();
    }
    const std::vector<unsigned char> rest = takeAllLevels();
    EXPECT_EQ(taken + rest.size(), expected.size());
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), expected.begin() + long(taken)));
}

}  // namespace

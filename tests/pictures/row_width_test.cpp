// The row width's pure functions: how rows fit the picture area, the row a
// record makes, and the record length found in bytes made here with a known
// record (or none), each row of the table a kind of file.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "row_width.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A raw RGB image `columns` pixels a row: each column its own colour, with
// one pixel in twenty of a row some other colour, as a real picture's rows
// are alike but not the same.
Bytes rgbImage(int columns, int rows) {
    std::mt19937 random(7);
    std::vector<unsigned char> colours(size_t(columns) * 3);
    for (unsigned char& channel : colours) channel = static_cast<unsigned char>(random());
    Bytes bytes;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            for (int channel = 0; channel < 3; ++channel)
                bytes.push_back(random() % 20 == 0 ? static_cast<unsigned char>(random())
                                                   : colours[size_t(x) * 3 + size_t(channel)]);
    return bytes;
}

// Sectors of 512 bytes, each laid out alike: a magic number, its own number,
// fields that mostly hold the same values, and a quarter that differs.
Bytes sectors(int count) {
    std::mt19937 random(11);
    std::vector<unsigned char> layout(512);
    for (unsigned char& field : layout) field = static_cast<unsigned char>(random());
    Bytes bytes;
    for (int sector = 0; sector < count; ++sector) {
        const unsigned char header[] = {0x53, 0x45, 0x43, 0x54, static_cast<unsigned char>(sector),
                                        static_cast<unsigned char>(sector >> 8)};
        bytes.insert(bytes.end(), std::begin(header), std::end(header));
        for (int i = 6; i < 512; ++i)
            bytes.push_back(i % 4 == 0 ? static_cast<unsigned char>(random()) : layout[size_t(i)]);
    }
    return bytes;
}

// An array of 12-byte structs: a rising 32-bit number, a type of a few
// values, flags, and a constant.
Bytes structs(int count) {
    std::mt19937 random(13);
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        const unsigned char record[12] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), 0, 0,
                                          static_cast<unsigned char>(random() % 3), 0, 0x80, 0x01,
                                          0x00, 0x00, 0x80, 0x3F};
        bytes.insert(bytes.end(), std::begin(record), std::end(record));
    }
    return bytes;
}

Bytes randomBytes(size_t count) {
    std::mt19937 random(17);
    Bytes bytes(count);
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
    return bytes;
}

// Words in lines of uneven length, as prose is.
Bytes text(size_t count) {
    static const char* const kWords[] = {"the", "bytes", "of", "a", "file", "play", "as", "sound", "and",
                                         "pictures", "in", "rows", "record", "width", "window", "each"};
    std::mt19937 random(19);
    std::string written;
    while (written.size() < count) {
        const int words = 5 + int(random() % 9);
        for (int word = 0; word < words; ++word) written += std::string(kWords[random() % 16]) + " ";
        written.back() = '\n';
    }
    return Bytes(written.begin(), written.begin() + long(count));
}

Bytes prefix(const Bytes& bytes, size_t count) { return Bytes(bytes.begin(), bytes.begin() + long(count)); }

}  // namespace

TEST(RowWidth, RowsFitTheAreaAtTheLargestWholeZoom) {
    struct Row {
        int rowPixels, areaWidth, areaHeight;
        RowFit expected;
    };
    const Row rows[] = {
        {101, 480, 220, {101, 4, 55}},  // 404 pixels wide
        {480, 480, 220, {480, 1, 220}},
        {479, 480, 220, {479, 1, 220}},
        {240, 480, 220, {240, 2, 110}},
        {1, 480, 220, {1, 220, 1}},      // one pixel as tall as the area
        {0, 480, 220, {1, 220, 1}},      // below 1: 1
        {1000, 480, 220, {480, 1, 220}}, // wider than the area: the area's width
        {64, 100, 80, {64, 1, 80}},
        {33, 100, 2, {33, 2, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.rowPixels) + " in " + std::to_string(row.areaWidth) + "x" +
                     std::to_string(row.areaHeight));
        const RowFit fit = FitRows(row.rowPixels, row.areaWidth, row.areaHeight);
        EXPECT_EQ(fit.rowPixels, row.expected.rowPixels);
        EXPECT_EQ(fit.zoom, row.expected.zoom);
        EXPECT_EQ(fit.rows, row.expected.rows);
        EXPECT_LE(fit.rowPixels * fit.zoom, row.areaWidth);
        EXPECT_LE(fit.rows * fit.zoom, row.areaHeight);
    }
}

TEST(RowWidth, ARowIsTheFewestWholeRecordsThatMakeWholePixelsAndSixtyFourOfThem) {
    struct Row {
        size_t recordBytes;
        unsigned bitsPerPixel;
        int mostRowPixels;
        int expected;
    };
    const Row rows[] = {
        {303, 8, 480, 303}, {303, 24, 480, 101}, {303, 32, 480, 303},  // 4 records of 303 bytes: 303 pixels
        {12, 8, 480, 72},   {12, 24, 480, 64},   {12, 32, 480, 66},    {512, 32, 480, 128},
        {5, 32, 480, 65},   {64, 8, 480, 64},    {0, 24, 480, 0},      {399, 32, 100, 0},  // 399 pixels > 100
        {480, 8, 480, 480}, {481, 8, 480, 0},
        // One pixel a bit: a record of 12 bytes is 96 pixels, of 2 bytes 16.
        {12, 1, 480, 96},   {2, 1, 480, 64},     {303, 1, 480, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.recordBytes) + " bytes at " + std::to_string(row.bitsPerPixel) + " bits");
        EXPECT_EQ(RowPixelsOfRecord(row.recordBytes, row.bitsPerPixel, row.mostRowPixels), row.expected);
    }
}

TEST(RowWidth, FindsTheRecordOfEachKindOfFileAndNoneWithoutOne) {
    const Bytes image = rgbImage(101, 600);
    struct Row {
        const char* what;
        Bytes bytes;
        unsigned bitsPerPixel;
        int areaWidth;
        int expected;  // pixels; 0: none found
    };
    const Row rows[] = {
        {"a raw RGB image, 303 bytes a row, in gray", image, 8, 480, 303},
        {"the same in rgb", image, 24, 480, 101},
        {"the same in rgbx", image, 32, 480, 303},
        {"512-byte sectors in rgbx", sectors(512), 32, 480, 128},
        {"12-byte structs in gray", structs(20000), 8, 480, 72},
        {"12-byte structs in rgb", structs(20000), 24, 480, 64},
        {"12-byte structs in bits", structs(20000), 1, 480, 96},
        {"random bytes", randomBytes(256 * 1024), 8, 480, 0},
        {"text", text(100000), 8, 480, 0},
        {"one byte", Bytes{0x41}, 8, 480, 0},
        {"an empty file", Bytes{}, 8, 480, 0},
        {"one byte repeated: every lag ties", Bytes(100000, 0x5A), 8, 480, 0},
        {"zeros", Bytes(300000, 0), 24, 480, 0},
        {"standard input, from the 2 KiB come so far", prefix(image, 2048), 8, 480, 303},
        {"records longer than the area's row", rgbImage(200, 300), 8, 480, 0},
        {"the image in a narrower area: its row of 101 pixels fits", image, 24, 120, 101},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(FindRowPixels(row.bytes.data(), row.bytes.size(), row.bitsPerPixel, row.areaWidth), row.expected);
    }
}

// A sample of fewer bytes is looked at in fewer blocks (one for each 16 KiB
// begun past the lags): the files' first bytes, cut on either side of where
// a block is added and at sizes where a block spans most of them, still
// give their record, and those without one still none.
TEST(RowWidth, FindsTheRecordInFirstBytesOfEverySize) {
    const Bytes image = rgbImage(101, 600), records = structs(20000), disk = sectors(512);
    const Bytes noise = randomBytes(200000), prose = text(200000);
    struct Kind {
        const char* what;
        const Bytes& bytes;
        unsigned bitsPerPixel;
        int expected;
    };
    const Kind kinds[] = {
        {"a raw RGB image in gray", image, 8, 303}, {"the image in rgb", image, 24, 101},
        {"12-byte structs in gray", records, 8, 72}, {"512-byte sectors in rgbx", disk, 32, 128},
        {"random bytes", noise, 8, 0},               {"text", prose, 8, 0},
    };
    // In gray the lags go up to 480 bytes: 16,864 bytes are one block's
    // worth past them, 16,865 two.
    const size_t sizes[] = {1000, 4096, 9000, 16864, 16865, 50000, 150000};
    for (const Kind& kind : kinds)
        for (size_t size : sizes) {
            // A record shows only where a few of them fit.
            if (kind.bitsPerPixel == 32 && size < 4096) continue;
            SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(size) + " bytes");
            const Bytes first = prefix(kind.bytes, size);
            EXPECT_EQ(FindRowPixels(first.data(), first.size(), kind.bitsPerPixel, 480), kind.expected);
        }
}

// Only the first 256 KiB are looked at: what comes after them changes nothing.
TEST(RowWidth, LooksAtTheFirstBytesOnly) {
    Bytes bytes = rgbImage(101, 900);  // 272,700 bytes
    ASSERT_GT(bytes.size(), kRowFinderBytes);
    const Bytes tail = randomBytes(bytes.size() - kRowFinderBytes);
    std::copy(tail.begin(), tail.end(), bytes.begin() + long(kRowFinderBytes));
    EXPECT_EQ(FindRowPixels(bytes.data(), bytes.size(), 24, 480), 101);
    EXPECT_EQ(FindRecordBytes(bytes.data(), kRowFinderBytes, 480 * 3), 303u);
}

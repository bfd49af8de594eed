// The bitmap font and its built-in image.
//
// kGlyphBoxes below is the image's layout, typed in by hand: the image's
// bytes, the glyph table that InitFont2 builds from them, and every drawing
// are checked against it, never against each other. Drawings are read back
// pixel by pixel from real surfaces. Line entry runs under SDL's dummy video
// driver with key presses pushed into SDL's event queue.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "child.h"
#include "display_test_support.h"
#include "font.h"
#include "font_image.h"

namespace {

using display_testing::firstDifference;
using display_testing::readSurface;
using testing_support::ChildResult;
using testing_support::RgbImage;
using testing_support::runInChild;

// ---- The image's layout ----

struct GlyphBox {
    int code;
    int firstColumn, lastColumn;  // the box in image columns, inclusive
    int advance;                  // how far the pen moves past the glyph
    int firstInkRow, lastInkRow;  // the rows that hold outline or ink
};

const GlyphBox kGlyphBoxes[] = {
    {33, 5, 7, 3, 3, 13},         {34, 16, 20, 5, 3, 7},        {35, 27, 33, 7, 4, 12},
    {36, 39, 45, 7, 3, 13},       {37, 51, 57, 7, 3, 13},       {38, 63, 70, 8, 4, 13},
    {39, 77, 79, 3, 3, 7},        {40, 88, 92, 5, 2, 14},       {41, 100, 104, 5, 2, 14},
    {42, 111, 117, 7, 4, 12},     {43, 123, 129, 7, 5, 11},     {44, 136, 140, 5, 10, 14},
    {45, 147, 153, 7, 7, 9},      {46, 160, 164, 5, 10, 14},    {47, 171, 177, 7, 3, 13},
    {48, 183, 189, 7, 3, 13},     {49, 195, 201, 7, 3, 13},     {50, 207, 213, 7, 3, 13},
    {51, 219, 225, 7, 3, 13},     {52, 231, 237, 7, 3, 13},     {53, 243, 249, 7, 3, 13},
    {54, 255, 261, 7, 3, 13},     {55, 267, 273, 7, 3, 13},     {56, 279, 285, 7, 3, 13},
    {57, 291, 297, 7, 3, 13},     {58, 304, 308, 5, 5, 14},     {59, 316, 320, 5, 5, 14},
    {60, 327, 333, 7, 3, 13},     {61, 339, 345, 7, 6, 11},     {62, 351, 357, 7, 3, 13},
    {63, 363, 369, 7, 3, 13},     {64, 375, 381, 7, 3, 13},     {65, 387, 393, 7, 3, 13},
    {66, 399, 405, 7, 3, 13},     {67, 411, 417, 7, 3, 13},     {68, 423, 429, 7, 3, 13},
    {69, 435, 441, 7, 3, 13},     {70, 447, 453, 7, 3, 13},     {71, 459, 465, 7, 3, 13},
    {72, 471, 477, 7, 3, 13},     {73, 484, 488, 5, 3, 13},     {74, 495, 501, 7, 3, 13},
    {75, 507, 513, 7, 3, 13},     {76, 519, 525, 7, 3, 13},     {77, 531, 537, 7, 3, 13},
    {78, 543, 549, 7, 3, 13},     {79, 555, 561, 7, 3, 13},     {80, 567, 573, 7, 3, 13},
    {81, 579, 585, 7, 3, 14},     {82, 591, 597, 7, 3, 13},     {83, 603, 609, 7, 3, 13},
    {84, 615, 621, 7, 3, 13},     {85, 627, 633, 7, 3, 13},     {86, 639, 645, 7, 3, 13},
    {87, 651, 657, 7, 3, 13},     {88, 663, 669, 7, 3, 13},     {89, 675, 681, 7, 3, 13},
    {90, 687, 693, 7, 3, 13},     {91, 700, 704, 5, 2, 14},     {92, 711, 723, 13, 3, 13},
    {93, 730, 734, 5, 2, 14},     {94, 741, 747, 7, 3, 7},      {95, 753, 759, 7, 12, 14},
    {96, 767, 770, 4, 2, 5},      {97, 777, 783, 7, 6, 13},     {98, 789, 795, 7, 3, 13},
    {99, 801, 807, 7, 6, 13},     {100, 813, 819, 7, 3, 13},    {101, 825, 831, 7, 6, 13},
    {102, 837, 843, 7, 3, 13},    {103, 849, 855, 7, 6, 14},    {104, 861, 867, 7, 3, 13},
    {105, 874, 878, 5, 4, 13},    {106, 885, 890, 6, 4, 14},    {107, 897, 903, 7, 3, 13},
    {108, 910, 914, 5, 3, 13},    {109, 921, 927, 7, 6, 13},    {110, 933, 939, 7, 6, 13},
    {111, 945, 951, 7, 6, 13},    {112, 957, 963, 7, 6, 14},    {113, 969, 975, 7, 6, 14},
    {114, 981, 987, 7, 6, 13},    {115, 993, 999, 7, 6, 13},    {116, 1005, 1011, 7, 4, 13},
    {117, 1017, 1023, 7, 6, 13},  {118, 1029, 1035, 7, 6, 13},  {119, 1041, 1047, 7, 6, 13},
    {120, 1053, 1059, 7, 6, 13},  {121, 1065, 1071, 7, 6, 14},  {122, 1077, 1083, 7, 6, 13},
    {123, 1089, 1095, 7, 2, 14},  {124, 1103, 1105, 3, 3, 13},  {125, 1113, 1119, 7, 2, 14},
    {126, 1125, 1131, 7, 3, 7},
};
constexpr int kGlyphCount = 94;
constexpr int kSpaceAdvance = 3;

bool hasGlyph(unsigned char c) { return c >= 33 && c <= 126; }
const GlyphBox& glyphBox(unsigned char c) { return kGlyphBoxes[c - 33]; }

// Bytes without a glyph are drawn as a block 7 pixels wide (the pen's
// advance) over image rows 3 to 13: black frame, yellow inside.
constexpr int kPlaceholderAdvance = 7;
constexpr int kPlaceholderFirstRow = 3;
constexpr int kPlaceholderLastRow = 13;

// ---- Pixels ----

const unsigned char kBlack[3] = {0, 0, 0};
const unsigned char kYellow[3] = {255, 255, 0};

enum class ImagePixel { Background, Outline, Ink, Marker, Other };

ImagePixel imagePixel(int x, int y) {
    const unsigned char* p = &FONT_pixel_data[(y * kFontImageWidth + x) * 4];
    const auto is = [p](int r, int g, int b, int a) { return p[0] == r && p[1] == g && p[2] == b && p[3] == a; };
    if (is(0, 0, 0, 0)) return ImagePixel::Background;
    if (is(0, 0, 0, 255)) return ImagePixel::Outline;
    if (is(255, 255, 0, 255)) return ImagePixel::Ink;
    if (is(255, 0, 255, 255)) return ImagePixel::Marker;
    return ImagePixel::Other;
}

std::string at(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

bool contains(const RgbImage& picture, int x, int y) {
    return x >= 0 && x < picture.width && y >= 0 && y < picture.height;
}

void paint(RgbImage& picture, int x, int y, const unsigned char colour[3]) {
    std::copy(colour, colour + 3, picture.at(x, y));
}

// A pattern under the text, so that a blit that writes its transparent
// pixels (as black, or shifted) shows. It is never black or yellow.
void backdrop(int x, int y, unsigned char rgb[3]) {
    rgb[0] = static_cast<unsigned char>(40 + x * 5 % 80);
    rgb[1] = static_cast<unsigned char>(60 + y * 11 % 90);
    rgb[2] = static_cast<unsigned char>(150 + (x + y) * 3 % 100);
}

RgbImage backdropPicture(int width, int height) {
    RgbImage picture{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) backdrop(x, y, picture.at(x, y));
    return picture;
}

// Pastes the opaque pixels of the image rectangle with its top-left corner
// at (left, top) so that its top-left lands on (x, y), clipped to the picture.
void pasteImage(RgbImage& picture, int left, int top, int width, int height, int x, int y) {
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const ImagePixel kind = imagePixel(left + column, top + row);
            if (!contains(picture, x + column, y + row)) continue;
            if (kind == ImagePixel::Outline) paint(picture, x + column, y + row, kBlack);
            if (kind == ImagePixel::Ink) paint(picture, x + column, y + row, kYellow);
        }
    }
}

void pastePlaceholder(RgbImage& picture, int pen, int y) {
    const int top = y + kPlaceholderFirstRow - 1, bottom = y + kPlaceholderLastRow - 1;
    for (int row = top; row <= bottom; ++row) {
        for (int column = pen; column < pen + kPlaceholderAdvance; ++column) {
            if (!contains(picture, column, row)) continue;
            const bool frame = row == top || row == bottom || column == pen || column == pen + kPlaceholderAdvance - 1;
            paint(picture, column, row, frame ? kBlack : kYellow);
        }
    }
}

// The text as it must look with the pen starting at `pen` and image row 1 on
// row y: every glyph's box from the pen on (the image holds nothing beside
// the boxes below row 0), spaces as gaps, placeholders for the other bytes.
// Only for pens from 4 up: a glyph is blitted from half the run before it
// (at most 8 wide) left of the pen, and left of column 0 the truncation toward
// zero of that position moves it one column right (see the placement test).
void pasteText(RgbImage& picture, const std::string& text, int pen, int y) {
    for (unsigned char c : text) {
        if (c == ' ') {
            pen += kSpaceAdvance;
        } else if (hasGlyph(c)) {
            const GlyphBox& box = glyphBox(c);
            pasteImage(picture, box.firstColumn, 1, box.advance, kFontImageHeight - 1, pen, y);
            pen += box.advance;
        } else {
            pastePlaceholder(picture, pen, y);
            pen += kPlaceholderAdvance;
        }
    }
}

// A surface laid out like the program's frame buffer, red, green, blue and an
// unused byte in memory order: the font image has the same channel order, and
// SDL copies its opaque pixels onto such a surface exactly. (Onto other
// orders SDL blends them, which can round a channel by one.)
SDL_Surface* makeCanvas(int width, int height) {
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
    return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0xff000000, 0x00ff0000, 0x0000ff00, 0);
#else
    return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0x000000ff, 0x0000ff00, 0x00ff0000, 0);
#endif
}

void paintBackdrop(SDL_Surface* surface) {
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            unsigned char colour[3];
            backdrop(x, y, colour);
            const Uint32 value = SDL_MapRGB(surface->format, colour[0], colour[1], colour[2]);
            std::memcpy(static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * 4, &value, 4);
        }
    }
}

// "" when the whole pictures agree within `tolerance` per channel; else the
// first difference and how many pixels differ.
std::string difference(const RgbImage& expected, const RgbImage& actual, int tolerance = 0) {
    if (expected.height != actual.height) return "sizes differ";
    return firstDifference(expected, actual, 0, expected.height, tolerance);
}

// The columns where the drawing differs from the backdrop.
std::vector<int> drawnColumns(const RgbImage& picture) {
    std::vector<int> columns;
    for (int x = 0; x < picture.width; ++x) {
        for (int y = 0; y < picture.height; ++y) {
            unsigned char under[3];
            backdrop(x, y, under);
            if (!std::equal(under, under + 3, picture.at(x, y))) {
                columns.push_back(x);
                break;
            }
        }
    }
    return columns;
}

// Both forms of each operation: the one taking a font record and the one
// using the current font.
enum class Form { Record, Current };
const char* formName(Form form) { return form == Form::Record ? "record form" : "current-font form"; }

// The built-in font, its table filled beforehand with a value that wrecks
// any measurement or drawing that reads an entry InitFont2 did not write.
// It is also installed as the current font.
class BuiltInFont : public ::testing::Test {
protected:
    static constexpr int kUnwritten = 1 << 20;

    void SetUp() override {
        font.surface = Font_CreateBuiltInSurface();
        ASSERT_NE(font.surface, nullptr);
        std::fill(std::begin(font.markerEdges), std::end(font.markerEdges), kUnwritten);
        InitFont2(&font);
        std::fill(std::begin(InternalFont.markerEdges), std::end(InternalFont.markerEdges), kUnwritten);
        InitFont(font.surface);
    }
    void TearDown() override { SDL_FreeSurface(font.surface); }

    int width(Form form, const char* text) {
        return form == Form::Record ? Font_TextWidth2(&font, text) : Font_TextWidth(text);
    }
    void put(Form form, SDL_Surface* destination, int x, int y, const char* text) {
        if (form == Form::Record)
            PutString2(destination, &font, x, y, text);
        else
            PutString(destination, x, y, text);
    }
    void centre(Form form, SDL_Surface* destination, int y, const char* text) {
        if (form == Form::Record)
            XCenteredString2(destination, &font, y, text);
        else
            XCenteredString(destination, y, text);
    }

    // The picture that drawing `text` at (pen, y) on a fresh canvas gives.
    RgbImage drawn(Form form, int canvasWidth, int canvasHeight, int pen, int y, const char* text) {
        SDL_Surface* canvas = makeCanvas(canvasWidth, canvasHeight);
        if (canvas == nullptr) return {};
        paintBackdrop(canvas);
        put(form, canvas, pen, y, text);
        RgbImage picture = readSurface(canvas);
        SDL_FreeSurface(canvas);
        return picture;
    }

    Font_FontRecord font{};
};

// ---- The built-in image ----

TEST_F(BuiltInFont, ImageMatchesTheGlyphTable) {
    ASSERT_EQ(std::size(kGlyphBoxes), static_cast<size_t>(kGlyphCount));
    for (const GlyphBox& box : kGlyphBoxes) {
        SCOPED_TRACE("code " + std::to_string(box.code) + " '" + std::string(1, char(box.code)) + "'");
        ASSERT_EQ(box.lastColumn - box.firstColumn + 1, box.advance) << "the typed row itself";

        // The glyph table that InitFont2 read from the marker row.
        const int k = 2 * (box.code - 33);
        EXPECT_EQ(font.markerEdges[k + 1], box.firstColumn);
        EXPECT_EQ(font.markerEdges[k + 2] - 1, box.lastColumn);
        EXPECT_EQ(font.markerEdges[k + 2] - font.markerEdges[k + 1], box.advance);

        // The drawing in the box: which rows hold anything, and that every
        // column does (the ampersand's last column excepted).
        int firstRow = INT_MAX, lastRow = -1;
        for (int x = box.firstColumn; x <= box.lastColumn; ++x) {
            bool columnUsed = false;
            for (int y = 1; y < kFontImageHeight; ++y) {
                if (imagePixel(x, y) == ImagePixel::Background) continue;
                columnUsed = true;
                firstRow = std::min(firstRow, y);
                lastRow = std::max(lastRow, y);
            }
            const bool ampersandLast = box.code == '&' && x == box.lastColumn;
            EXPECT_EQ(columnUsed, !ampersandLast) << "column " << x;
        }
        EXPECT_EQ(firstRow, box.firstInkRow);
        EXPECT_EQ(lastRow, box.lastInkRow);
    }
}

TEST_F(BuiltInFont, MarkerRowHoldsTheRunsBetweenTheBoxes) {
    // The runs as they stand in row 0.
    struct Run {
        int first, end;  // end: the first column after the run
    };
    std::vector<Run> runs;
    int markerPixels = 0;
    for (int x = 0; x < kFontImageWidth; ++x) {
        const ImagePixel kind = imagePixel(x, 0);
        ASSERT_TRUE(kind == ImagePixel::Marker || kind == ImagePixel::Background) << "row 0 at " << x;
        if (kind != ImagePixel::Marker) continue;
        ++markerPixels;
        if (runs.empty() || runs.back().end != x) runs.push_back({x, x});
        runs.back().end = x + 1;
    }
    EXPECT_EQ(markerPixels, 510);
    ASSERT_EQ(runs.size(), 95u);
    EXPECT_EQ(runs.front().first, 0);
    EXPECT_EQ(runs.front().end, 5);
    EXPECT_EQ(runs.back().first, 1132);
    EXPECT_EQ(runs.back().end, kFontImageWidth) << "the last run reaches the last column";

    // Widths: 66 of 5, 21 of 6, 5 of 7, 2 of 8 (before the double quote and
    // the opening parenthesis), and the last 3.
    std::vector<int> countOfWidth(9, 0);
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
        const int runWidth = runs[i].end - runs[i].first;
        ASSERT_LT(runWidth, 9) << "run " << i;
        ++countOfWidth[runWidth];
        if (runWidth == 8) {
            EXPECT_TRUE(i == size_t{'"' - 33} || i == size_t{'(' - 33}) << "run " << i;
        }
    }
    EXPECT_EQ(countOfWidth[5], 66);
    EXPECT_EQ(countOfWidth[6], 21);
    EXPECT_EQ(countOfWidth[7], 5);
    EXPECT_EQ(countOfWidth[8], 2);
    EXPECT_EQ(runs.back().end - runs.back().first, 3);

    // The table: start and end of every run, the last one's end recorded as
    // the last column; 190 entries, nothing written after them.
    EXPECT_EQ(std::vector<int>(font.markerEdges, font.markerEdges + 4), (std::vector<int>{0, 5, 8, 16}));
    EXPECT_EQ(font.markerEdges[188], 1132);
    EXPECT_EQ(font.markerEdges[189], 1134);
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
        EXPECT_EQ(font.markerEdges[2 * i], runs[i].first) << "run " << i;
        EXPECT_EQ(font.markerEdges[2 * i + 1], runs[i].end) << "run " << i;
    }
    for (int i = 190; i < 512; ++i) ASSERT_EQ(font.markerEdges[i], kUnwritten) << "entry " << i;
    EXPECT_EQ(font.height, 15);
}

TEST_F(BuiltInFont, FourPixelValuesAndAClosedOutline) {
    const auto isInk = [](int x, int y) { return imagePixel(x, y) == ImagePixel::Ink; };
    for (int y = 0; y < kFontImageHeight; ++y) {
        for (int x = 0; x < kFontImageWidth; ++x) {
            SCOPED_TRACE("pixel " + at(x, y));
            const ImagePixel kind = imagePixel(x, y);
            ASSERT_NE(kind, ImagePixel::Other);
            if (y == 0) continue;  // the marker row, checked on its own
            ASSERT_NE(kind, ImagePixel::Marker);
            if (y == 1) {
                ASSERT_EQ(kind, ImagePixel::Background) << "row 1 stays empty";
            }
            if (kind == ImagePixel::Ink) {
                // Outline (or more ink) on all eight sides, except below the bottom row.
                for (int dy = -1; dy <= 1; ++dy) {
                    if (y + dy >= kFontImageHeight) continue;
                    for (int dx = -1; dx <= 1; ++dx) {
                        ASSERT_TRUE(y + dy >= 0 && x + dx >= 0 && x + dx < kFontImageWidth) << "ink at the edge";
                        const ImagePixel neighbour = imagePixel(x + dx, y + dy);
                        ASSERT_TRUE(neighbour == ImagePixel::Ink || neighbour == ImagePixel::Outline)
                            << "neighbour " << at(x + dx, y + dy);
                    }
                }
            }
            if (kind == ImagePixel::Outline) {
                // A border of ink, not a stray black pixel.
                bool touchesInk = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (y + dy >= 1 && y + dy < kFontImageHeight && x + dx >= 0 && x + dx < kFontImageWidth)
                            touchesInk = touchesInk || isInk(x + dx, y + dy);
                ASSERT_TRUE(touchesInk);
            }
        }
    }
    // Below the marker runs nothing is drawn: every drawn pixel lies in a box.
    std::vector<bool> inBox(kFontImageWidth, false);
    for (const GlyphBox& box : kGlyphBoxes)
        for (int x = box.firstColumn; x <= box.lastColumn; ++x) inBox[x] = true;
    for (int x = 0; x < kFontImageWidth; ++x) {
        if (inBox[x]) continue;
        for (int y = 1; y < kFontImageHeight; ++y)
            ASSERT_EQ(imagePixel(x, y), ImagePixel::Background) << "below a marker run at " << at(x, y);
    }
}

// The background is transparent through its alpha alone. A colour key of its
// value (transparent black) would be ignored by classic SDL 1.2, but SDL 1.2
// over SDL2 compares keys without alpha and would cut out the black outline.
TEST_F(BuiltInFont, TransparentBackgroundThroughAlphaWithoutAColourKey) {
    EXPECT_EQ(imagePixel(0, kFontImageHeight - 1), ImagePixel::Background);
    EXPECT_FALSE(font.surface->flags & SDL_SRCCOLORKEY);
    EXPECT_FALSE(font.surface->flags & (SDL_RLEACCEL | SDL_RLEACCELOK)) << "run-length acceleration would rewrite the pixels";
    EXPECT_TRUE(font.surface->flags & SDL_SRCALPHA) << "blitted with its per-pixel alpha";
}

// ---- Measuring ----

TEST_F(BuiltInFont, MeasuresAdvancesAndTheRunAfterTheLastCharacter) {
    struct Row {
        const char* text;
        int width;
    };
    const Row rows[] = {
        {"", 3},      // nothing: one space's advance
        {" ", 6},     // 3 x (n + 1) for n spaces
        {"  ", 9},
        {"     ", 18},
        {"A", 12},    // 7 + the 5-wide run after it
        {"A ", 15},   // trailing space counted, the final term still from A
        {"A   ", 21},
        {"AB", 19},
        {"A B", 22},
        {"!", 11},    // 3 + the 8-wide run before the double quote
        {"~", 9},     // the last run is recorded 2 wide
        {"~ ", 12},
        {"&", 14},    // 8 + 6
        {"\\", 19},   // 13 + 6
    };
    for (Form form : {Form::Record, Form::Current}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(formName(form)) + ", text \"" + row.text + "\"");
            EXPECT_EQ(width(form, row.text), row.width);
        }
    }
}

// ---- Drawing ----

// Where one glyph is taken from and put, and the pixels that this gives.
TEST_F(BuiltInFont, PlacesOneGlyphFromMiddleOfRunToMiddleOfRun) {
    struct Row {
        const char* name;
        int pen, y;
        unsigned char c;
        SDL_Rect source;
        int destinationX;
    };
    const Row rows[] = {
        {"A at pen 10: box at column 10", 10, 50, 'A', {384, 1, 12, 14}, 7},
        {"A at pen 0: box at column 1", 0, 20, 'A', {384, 1, 12, 14}, -2},
        {"! at pen -100: -102.5 truncated", -100, 0, '!', {2, 1, 10, 14}, -102},
        {"! at pen 1: -1.5 truncated toward zero", 1, 3, '!', {2, 1, 10, 14}, -1},
        {"double quote after the 8-wide run", 30, 0, '"', {12, 1, 12, 14}, 26},
        {"tilde, the last glyph", 20, 5, '~', {1122, 1, 11, 14}, 17},
        {"Q near the bottom edge: clipped", 40, 60, 'Q', {576, 1, 12, 14}, 37},
    };
    constexpr int kWidth = 80, kHeight = 70;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SDL_Rect source{};
        int destinationX = INT_MIN;
        ASSERT_TRUE(Font_GlyphPlacement(&font, row.c, row.pen, &source, &destinationX));
        EXPECT_EQ(source.x, row.source.x);
        EXPECT_EQ(source.y, row.source.y);
        EXPECT_EQ(source.w, row.source.w);
        EXPECT_EQ(source.h, row.source.h);
        EXPECT_EQ(destinationX, row.destinationX);

        RgbImage expected = backdropPicture(kWidth, kHeight);
        pasteImage(expected, row.source.x, row.source.y, row.source.w, row.source.h, row.destinationX, row.y);
        const std::string text(1, static_cast<char>(row.c));
        for (Form form : {Form::Record, Form::Current}) {
            SCOPED_TRACE(formName(form));
            EXPECT_EQ(difference(expected, drawn(form, kWidth, kHeight, row.pen, row.y, text.c_str())), "");
        }
    }
}

TEST_F(BuiltInFont, DrawsTextGlyphAfterGlyph) {
    struct Row {
        const char* name;
        const char* text;
        int pen, y;
    };
    const Row rows[] = {
        {"empty text draws nothing", "", 10, 2},
        {"spaces draw nothing", "    ", 10, 2},
        {"one letter", "A", 10, 2},
        {"boxes touch", "AB", 10, 2},
        {"a space is a 3-pixel gap", "A B", 10, 2},
        {"first half of the set", "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNO", 3, 0},
        {"second half of the set", "PQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", 3, 25},
        {"clipped at the right and bottom edges", "gjpqy", 670, 30},
    };
    constexpr int kWidth = 700, kHeight = 40;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RgbImage expected = backdropPicture(kWidth, kHeight);
        pasteText(expected, row.text, row.pen, row.y);
        for (Form form : {Form::Record, Form::Current}) {
            SCOPED_TRACE(formName(form));
            EXPECT_EQ(difference(expected, drawn(form, kWidth, kHeight, row.pen, row.y, row.text)), "");
        }
    }
}

TEST_F(BuiltInFont, CentresWithBothHalvesTruncated) {
    struct Row {
        int surfaceWidth;
        const char* text;
        int pen;  // surfaceWidth / 2 - width / 2
    };
    const Row rows[] = {
        {800, "AB", 391},       // 400 - 9
        {801, "AB", 391},       // 400 - 9
        {800, "A", 394},        // 400 - 6
        {801, "!", 395},        // 400 - 5
        {800, "~", 396},        // 400 - 4
        {30, "ABCDEFGH", -16},  // 15 - 31: wider than the surface
    };
    constexpr int kHeight = 16, kY = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.surfaceWidth) + " wide, text \"" + row.text + "\"");
        // Left of column 4 a glyph may land one column right of its pen (see
        // the placement test), so there the drawing at the pen is the reference.
        RgbImage expected = backdropPicture(row.surfaceWidth, kHeight);
        if (row.pen >= 4)
            pasteText(expected, row.text, row.pen, kY);
        else
            expected = drawn(Form::Record, row.surfaceWidth, kHeight, row.pen, kY, row.text);
        ASSERT_FALSE(drawnColumns(expected).empty());
        for (Form form : {Form::Record, Form::Current}) {
            SCOPED_TRACE(formName(form));
            SDL_Surface* canvas = makeCanvas(row.surfaceWidth, kHeight);
            ASSERT_NE(canvas, nullptr);
            paintBackdrop(canvas);
            centre(form, canvas, kY, row.text);
            EXPECT_EQ(difference(expected, readSurface(canvas)), "");
            SDL_FreeSurface(canvas);
        }
    }
}

// ---- Bytes without a glyph ----

TEST_F(BuiltInFont, PlaceholderIsAnOutlinedBlock) {
    const unsigned char bytes[] = {0x01, 0x09, 0x1f, 0x7f, 0x80, 0xc3, 0xe9, 0xff};
    constexpr int kWidth = 40, kHeight = 24, kPen = 10, kY = 4;
    for (unsigned char byte : bytes) {
        SCOPED_TRACE("byte " + std::to_string(byte));
        const char text[] = {static_cast<char>(byte), 0};
        RgbImage expected = backdropPicture(kWidth, kHeight);
        pastePlaceholder(expected, kPen, kY);
        EXPECT_EQ(difference(expected, drawn(Form::Record, kWidth, kHeight, kPen, kY, text)), "");
        EXPECT_EQ(width(Form::Record, text), kPlaceholderAdvance + kSpaceAdvance);
    }
}

// A path with bytes that have no glyph is measured as its drawing moves the
// pen: the drawing covers the columns from the pen up to the measured width
// less the gap kept after the last character (the run after its glyph, or a
// space's advance after a placeholder), without holes. The font's table holds
// wrecking values past its 190 entries, so reading any of them shows too.
TEST_F(BuiltInFont, PathWithoutGlyphsMeasuresWhatItDraws) {
    struct Row {
        const char* name;
        const char* text;
        int drawnColumns;  // from the pen on
        int width;
    };
    const Row rows[] = {
        {"UTF-8 e-acute at the end", "caf\xc3\xa9", 35, 38},
        {"tab and DEL in a file name", "01\ttrack\x7f.ogg", 89, 94},  // ends with g: run of 5
        {"a control byte alone", "\x01", 7, 10},
        {"placeholder, then a space", "\xff ", 7, 13},
        {"placeholder between letters", "a\x80" "b", 21, 26},
        {"bytes 31, 127, 128, 195 and 255", "\x1f\x7f\x80\xc3\xff", 35, 38},
    };
    constexpr int kWidth = 200, kHeight = 20, kPen = 5, kY = 3;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (Form form : {Form::Record, Form::Current}) {
            SCOPED_TRACE(formName(form));
            EXPECT_EQ(width(form, row.text), row.width);
            std::vector<int> expectedColumns(row.drawnColumns);
            for (int i = 0; i < row.drawnColumns; ++i) expectedColumns[i] = kPen + i;
            EXPECT_EQ(drawnColumns(drawn(form, kWidth, kHeight, kPen, kY, row.text)), expectedColumns);
        }
    }
}

// ---- Building the table from other images ----

// A 4-row image in the built-in image's layout whose row 0 is drawn from
// `markers`: 'M' opaque magenta, 'h' magenta at half alpha, '.' transparent.
// Its bottom-left pixel is opaque green.
enum class Alpha { Channel, None };

SDL_Surface* markerImage(const std::string& markers, Alpha alpha = Alpha::Channel) {
    const int width = static_cast<int>(markers.size()), height = 4;
    const Uint32 alphaMask = alpha == Alpha::Channel ? 0xffffffffu : 0u;
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
    SDL_Surface* image = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0xff000000, 0x00ff0000,
                                              0x0000ff00, 0x000000ff & alphaMask);
#else
    SDL_Surface* image = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0x000000ff, 0x0000ff00,
                                              0x00ff0000, 0xff000000 & alphaMask);
#endif
    if (image == nullptr) return nullptr;
    Uint8* pixels = static_cast<Uint8*>(image->pixels);
    std::memset(pixels, 0, static_cast<size_t>(image->pitch) * height);
    // Without an alpha channel the fourth byte is unused and left 0.
    const Uint8 opaque = alpha == Alpha::Channel ? 255 : 0;
    for (int x = 0; x < width; ++x) {
        const Uint8 markerAlpha = markers[x] == 'M' ? 255 : markers[x] == 'h' ? 128 : 0;
        if (markerAlpha == 0) continue;
        const Uint8 magenta[4] = {255, 0, 255, Uint8(markerAlpha & opaque)};
        std::memcpy(pixels + x * 4, magenta, 4);
    }
    const Uint8 green[4] = {0, 255, 0, opaque};
    std::memcpy(pixels + (height - 1) * image->pitch, green, 4);
    return image;
}

TEST(FontTable, ScansTheMarkerRowOfAnyImage) {
    struct Row {
        const char* name;
        std::string markers;
        std::vector<int> edges;
    };
    std::string manyRuns;
    std::vector<int> firstRuns;
    for (int i = 0; i < 300; ++i) manyRuns += "M.";
    for (int i = 0; i < 512; ++i) firstRuns.push_back(i);  // run n covers column 2n, ends at 2n + 1
    const Row rows[] = {
        {"a run reaching the last column ends there", "MMMMM...MMM", {0, 5, 8, 10}},
        {"a run ending before it", "MM..MMM.", {0, 2, 4, 7}},
        {"one marker pixel, the whole image", "M", {0, 0}},
        {"runs of one pixel", "..M.M", {2, 3, 4, 4}},
        {"half-transparent magenta is no marker", "MhM.M.", {0, 1, 2, 3, 4, 5}},
        {"no marker at all", "....", {}},
        {"300 runs: the first 256 fill the table", manyRuns, firstRuns},
    };
    constexpr int kEarlier = -7;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SDL_Surface* image = markerImage(row.markers);
        ASSERT_NE(image, nullptr);
        Font_FontRecord font{};
        std::fill(std::begin(font.markerEdges), std::end(font.markerEdges), kEarlier);
        font.surface = image;
        InitFont2(&font);
        const size_t written = row.edges.size();
        EXPECT_EQ(std::vector<int>(font.markerEdges, font.markerEdges + written), row.edges);
        for (size_t i = written; i < 512; ++i) ASSERT_EQ(font.markerEdges[i], kEarlier) << "entry " << i;
        EXPECT_EQ(font.height, 4);
        EXPECT_FALSE(image->flags & SDL_SRCCOLORKEY) << "transparent through its alpha";
        SDL_FreeSurface(image);
    }
}

// Without an alpha channel the bottom-left pixel's value is the transparent colour.
TEST(FontTable, ImageWithoutAlphaTakesTheBottomLeftPixelAsColourKey) {
    SDL_Surface* image = markerImage("MM..MM", Alpha::None);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->format->Amask, 0u);
    Font_FontRecord font{};
    font.surface = image;
    InitFont2(&font);
    EXPECT_EQ(std::vector<int>(font.markerEdges, font.markerEdges + 4), (std::vector<int>{0, 2, 4, 5}));
    EXPECT_TRUE(image->flags & SDL_SRCCOLORKEY);
    EXPECT_FALSE(image->flags & (SDL_RLEACCEL | SDL_RLEACCELOK)) << "run-length acceleration would rewrite the pixels";
    EXPECT_EQ(image->format->colorkey, SDL_MapRGB(image->format, 0, 255, 0)) << "the bottom-left pixel";
    SDL_FreeSurface(image);
}

// Installing another font rebuilds the table from entry 0 and keeps the
// entries after the new runs; the new font must not read those.
TEST(FontTable, AnotherImageReplacesTheRunsItHas) {
    SDL_Surface* builtIn = Font_CreateBuiltInSurface();
    SDL_Surface* small = markerImage("MM..MM");  // runs (0, 2) and (4, 5): one glyph, '!'
    ASSERT_NE(builtIn, nullptr);
    ASSERT_NE(small, nullptr);
    InitFont(builtIn);
    InitFont(small);
    EXPECT_EQ(InternalFont.surface, small);
    EXPECT_EQ(std::vector<int>(InternalFont.markerEdges, InternalFont.markerEdges + 6),
              (std::vector<int>{0, 2, 4, 5, 21, 27}));
    EXPECT_EQ(InternalFont.markerEdges[188], 1132);
    EXPECT_EQ(InternalFont.markerEdges[189], 1134);
    EXPECT_EQ(InternalFont.height, 4);
    EXPECT_EQ(Font_TextWidth("!"), 3);  // advance 2, run after 1
    EXPECT_EQ(Font_TextWidth(" "), 4);  // a space advances 2
    EXPECT_EQ(Font_TextWidth("A"), kPlaceholderAdvance + 2) << "A has no glyph in this font";
    SDL_FreeSurface(small);
    SDL_FreeSurface(builtIn);
}

// ---- Reading pixels ----

// A 4-pixel-wide surface's rows have no padding, so a read past its last
// pixel leaves its memory, which AddressSanitizer reports.
TEST(FontGetPixel, ReadsEveryDepthInTheMachinesByteOrder) {
    constexpr int kWidth = 4, kHeight = 3;
    for (int depth : {8, 16, 24, 32}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, kWidth, kHeight, depth, 0, 0, 0, 0);
        ASSERT_NE(surface, nullptr);
        const int bytesPerPixel = depth / 8;
        ASSERT_EQ(surface->pitch, kWidth * bytesPerPixel);
        Uint8* bytes = static_cast<Uint8*>(surface->pixels);
        for (int i = 0; i < surface->pitch * kHeight; ++i) bytes[i] = static_cast<Uint8>(0x11 + 37 * i);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Uint8* p = bytes + y * surface->pitch + x * bytesPerPixel;
                Uint32 expected = 0;
                if (depth == 8) {
                    expected = p[0];
                } else if (depth == 16) {
                    Uint16 value;
                    std::memcpy(&value, p, 2);
                    expected = value;
                } else if (depth == 24) {
                    // SDL's default 24-bit masks put blue in the low byte of
                    // the value, red in the high one: byte 0, 1, 2 of the pixel.
                    expected = p[0] | p[1] << 8 | p[2] << 16;
                } else {
                    std::memcpy(&expected, p, 4);
                }
                ASSERT_EQ(Font_GetPixel(surface, x, y), expected) << at(x, y);
            }
        }
        SDL_FreeSurface(surface);
    }
}

TEST(FontGetPixel, OutsideTheSurfaceReadsNothingAndReturnsZero) {
    struct Row {
        int x, y;
        const char* message;  // its start; "" for none
    };
    const Row rows[] = {
        {-1, 0, "FONT ERROR: x too small in Font_GetPixel. Report this to <"},
        {INT_MIN, 1, "FONT ERROR: x too small in Font_GetPixel. Report this to <"},
        {4, 0, "FONT ERROR: x too big in Font_GetPixel. Report this to <"},
        {INT_MAX, 2, "FONT ERROR: x too big in Font_GetPixel. Report this to <"},
        {0, -1, ""},
        {3, 3, ""},
        {1, INT_MAX, ""},
        {2, INT_MIN, ""},
        {-5, 99, "FONT ERROR: x too small in Font_GetPixel. Report this to <"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(at(row.x, row.y));
        const ChildResult child = runInChild([&row] {
            SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 3, 32, 0, 0, 0, 0);
            if (surface == nullptr) return 2;
            std::memset(surface->pixels, 0xAB, static_cast<size_t>(surface->pitch) * surface->h);
            const Uint32 value = Font_GetPixel(surface, row.x, row.y);
            SDL_FreeSurface(surface);
            return value == 0 ? 0 : 3;
        });
        EXPECT_EQ(child.status, 0) << "2: no surface, 3: not 0, otherwise a crash; stderr: " << child.err;
        const std::string message = row.message;
        if (message.empty()) {
            EXPECT_EQ(child.out, "");
        } else {
            EXPECT_EQ(child.out.rfind(message, 0), 0u) << child.out;
            EXPECT_GE(child.out.size(), message.size() + 2);
            EXPECT_EQ(child.out.substr(child.out.size() - 2), ">\n") << "one line: " << child.out;
            EXPECT_EQ(std::count(child.out.begin(), child.out.end(), '\n'), 1);
        }
        EXPECT_EQ(child.err, "");
    }
}

// ---- A missing font surface ----

// The font module neither prints nor ends the process: it says the font is
// not there, and its caller (the display record) tells the driver, which
// says so and ends the run.
TEST(FontWithoutSurface, InitialisingFailsWithoutAWordAndChangesNothing) {
    for (Form form : {Form::Record, Form::Current}) {
        SCOPED_TRACE(formName(form));
        const ChildResult child = runInChild([form] {
            if (form == Form::Record) {
                Font_FontRecord font{};
                font.markerEdgeCount = 7;
                font.height = 9;
                if (InitFont2(&font)) return 2;
                if (InitFont2(nullptr)) return 3;
                return font.markerEdgeCount == 7 && font.height == 9 ? 0 : 4;
            }
            return InitFont(nullptr) ? 2 : 0;
        });
        EXPECT_EQ(child.status, 0) << "2, 3: reported success; 4: the record changed; otherwise a crash";
        EXPECT_EQ(child.out, "");
        EXPECT_EQ(child.err, "");
    }
}

// ---- Line entry ----

// Video under the dummy driver, so that SDL's event queue runs; key presses
// are pushed into it before the entry starts, ending with Return.
class LineEntry : public BuiltInFont {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        screen = SDL_SetVideoMode(kWidth, kHeight, 32, 0);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        BuiltInFont::SetUp();
    }
    void TearDown() override {
        BuiltInFont::TearDown();
        SDL_Quit();
    }

    static constexpr int kWidth = 240, kHeight = 30, kPen = 10, kY = 5;
    SDL_Surface* screen = nullptr;
};

struct Input {
    Uint8 type;
    Uint16 unicode;
};
Input press(Uint16 unicode) { return {SDL_KEYDOWN, unicode}; }
Input release(Uint16 unicode) { return {SDL_KEYUP, unicode}; }
constexpr Input kMouseMove{SDL_MOUSEMOTION, 0};
constexpr Uint16 kBackspace = 8, kReturn = 13;

void push(const Input& input) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = input.type;
    if (input.type == SDL_KEYDOWN || input.type == SDL_KEYUP) {
        event.key.state = input.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.unicode = input.unicode;
        event.key.keysym.sym = static_cast<SDLKey>(input.unicode < 128 ? input.unicode : 0);
    }
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

TEST_F(LineEntry, EditsTheTextFromKeyPresses) {
    enum class Target { Canvas, Screen };
    struct Row {
        const char* name;
        const char* initial;
        std::vector<Input> inputs;
        int pixelWidth;
        const char* result;
        Target target;
        Form form;
    };
    const Row rows[] = {
        {"typing", "", {press('a'), press('b'), press('c'), press(kReturn)}, 100, "abc", Target::Canvas,
         Form::Record},
        {"only the low 8 bits of the character count", "",
         {press(0x263A), press(0x00E9), press(kReturn)}, 100, ":\xe9", Target::Canvas, Form::Record},
        {"backspace removes the last character", "xy", {press(kBackspace), press('z'), press(kReturn)}, 100,
         "xz", Target::Canvas, Form::Record},
        {"backspace on an empty text", "", {press(kBackspace), press(kBackspace), press('q'), press(kReturn)}, 100,
         "q", Target::Canvas, Form::Record},
        {"return alone keeps the text", "keep", {press(kReturn)}, 100, "keep", Target::Canvas, Form::Record},
        {"a character that makes it too wide is dropped; return keeps a full text", "",
         {press('A'), press('B'), press('C'), press(kReturn)}, 19, "AB", Target::Canvas, Form::Record},
        {"after a drop, typing goes on", "AB",
         {press('C'), press('D'), press(kBackspace), press('E'), press(kReturn)}, 26, "ABE", Target::Canvas,
         Form::Record},
        {"only key presses count", "",
         {release('x'), kMouseMove, press('k'), release('k'), press(kReturn)}, 100, "k", Target::Canvas,
         Form::Record},
        {"on the screen, with the current font", "ok", {press('!'), press(kBackspace), press('?'), press(kReturn)},
         100, "ok?", Target::Screen, Form::Current},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SDL_Surface* target = row.target == Target::Screen ? screen : makeCanvas(kWidth, kHeight);
        ASSERT_NE(target, nullptr);
        paintBackdrop(target);
        for (const Input& input : row.inputs) push(input);

        char text[64] = {};
        std::strcpy(text, row.initial);
        if (row.form == Form::Record)
            Font_Input2(target, &font, kPen, kY, row.pixelWidth, text);
        else
            Font_Input(target, kPen, kY, row.pixelWidth, text);
        EXPECT_STREQ(text, row.result);

        // What was typed and taken back again leaves no trace.
        RgbImage expected = backdropPicture(kWidth, kHeight);
        pasteText(expected, row.result, kPen, kY);
        // The screen's channel order differs from the font's, so SDL blends
        // the opaque pixels onto it, which may round a channel by one.
        const int tolerance = row.target == Target::Screen ? 1 : 0;
        EXPECT_EQ(difference(expected, readSurface(target), tolerance), "");
        if (target != screen) SDL_FreeSurface(target);
    }
}

}  // namespace

// Pictures in a terminal's cells: the averaging of the pixels in each half
// cell (against the test's own sums of the pixels whose centres fall in it),
// the nearest colour of xterm's 256 (against every colour of the palette, as
// xterm defines it), text made safe for a terminal, the strip's layout, and
// the painter's output read back through a terminal emulator (libvterm): the
// screen must show exactly the cells painted, and a paint writes only the
// cells that changed.
#include "terminal_picture.h"

#include "terminal_emulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using testing_support::EmulatedCell;
using testing_support::TerminalColour;
using testing_support::TerminalEmulator;

// ---- the test's own model ----

// xterm's palette entry `index` (16 to 255) as 0xRRGGBB.
uint32_t paletteColour(int index) {
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        const int level = 8 + 10 * (index - 232);
        return uint32_t(level) << 16 | uint32_t(level) << 8 | uint32_t(level);
    }
    const int cube = index - 16;
    return uint32_t(levels[cube / 36]) << 16 | uint32_t(levels[cube / 6 % 6]) << 8 | uint32_t(levels[cube % 6]);
}

int distance(uint32_t a, uint32_t b) {
    auto component = [](uint32_t colour, int shift) { return int(colour >> shift & 0xFF); };
    int sum = 0;
    for (int shift : {16, 8, 0}) sum += (component(a, shift) - component(b, shift)) * (component(a, shift) - component(b, shift));
    return sum;
}

// Pixels of random colours, four bytes each.
std::vector<unsigned char> randomPicture(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<unsigned char> pixels(size_t(width) * height * 4);
    for (unsigned char& byte : pixels) byte = static_cast<unsigned char>(random());
    return pixels;
}

// The pixels [first, end) along one side whose centres fall in part `index`
// of `parts`; where none does, the one pixel under the part's centre.
std::pair<int, int> pixelsOfPart(int index, int parts, int pixels) {
    int first = -1, end = -1;
    for (int p = 0; p < pixels; ++p) {
        const double at = (p + 0.5) * parts / pixels;
        if (at >= index && at < index + 1) {
            if (first < 0) first = p;
            end = p + 1;
        }
    }
    if (first < 0) {
        first = int(std::floor((index + 0.5) * pixels / parts));
        end = first + 1;
    }
    return {first, end};
}

uint32_t expectedAverage(const std::vector<unsigned char>& pixels, int width, std::pair<int, int> xs,
                         std::pair<int, int> ys) {
    double sum[3] = {0, 0, 0};
    int count = 0;
    for (int y = ys.first; y < ys.second; ++y)
        for (int x = xs.first; x < xs.second; ++x, ++count)
            for (int c = 0; c < 3; ++c) sum[c] += pixels[(size_t(y) * width + x) * 4 + c];
    uint32_t colour = 0;
    for (int c = 0; c < 3; ++c) colour = colour << 8 | uint32_t(std::floor(sum[c] / count + 0.5));
    return colour;
}

std::string hex(uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", colour);
    return text;
}

// ---- averaging ----

TEST(TerminalPicture, EachHalfCellIsTheAverageOfThePixelsWhoseCentresFallInIt) {
    struct Row {
        int width, height, columns, rows;
    };
    const Row rows[] = {
        {480, 240, 80, 23},   // the first window in a common terminal
        {480, 240, 20, 4},    // a terminal of 20 x 5
        {480, 240, 400, 119}, // a terminal of 400 x 120: nearly a pixel a half
        {800, 600, 120, 39},  // the largest picture
        {7, 5, 3, 1},         // halves of uneven numbers of pixels
        {100, 100, 400, 119}, // cells finer than the pixels
        {1, 1, 2, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + " into " +
                     std::to_string(row.columns) + "x" + std::to_string(row.rows));
        const std::vector<unsigned char> pixels = randomPicture(row.width, row.height, unsigned(row.columns));
        std::vector<TerminalCell> cells(size_t(row.columns) * row.rows);
        ScalePictureToCells(pixels.data(), row.width, row.height, row.columns, row.rows, cells.data());
        int wrong = 0;
        for (int r = 0; r < row.rows; ++r)
            for (int c = 0; c < row.columns; ++c) {
                const TerminalCell& cell = cells[size_t(r) * row.columns + c];
                const auto xs = pixelsOfPart(c, row.columns, row.width);
                const uint32_t upper = expectedAverage(pixels, row.width, xs, pixelsOfPart(2 * r, 2 * row.rows, row.height));
                const uint32_t lower =
                    expectedAverage(pixels, row.width, xs, pixelsOfPart(2 * r + 1, 2 * row.rows, row.height));
                if (cell.upper == upper && cell.lower == lower && cell.glyph == kUpperHalfBlock) continue;
                if (++wrong <= 3)
                    ADD_FAILURE() << "cell " << c << "," << r << ": " << hex(cell.upper) << "/" << hex(cell.lower)
                                  << ", not " << hex(upper) << "/" << hex(lower);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(TerminalPicture, AveragesRoundHalvesUpAndKeepPureColours) {
    // Two pixels a half: black and white side by side average to 128; pure
    // red stays pure red, whatever the cell's share of pixels.
    const std::vector<unsigned char> pixels = {0, 0, 0, 0, 255, 255, 255, 0,  // top row
                                               255, 0, 0, 0, 255, 0, 0, 0};  // bottom row
    TerminalCell cell;
    ScalePictureToCells(pixels.data(), 2, 2, 1, 1, &cell);
    EXPECT_EQ(cell.upper, 0x808080u);
    EXPECT_EQ(cell.lower, 0xFF0000u);
}

// ---- the 256 colours ----

TEST(TerminalPicture, PaletteIndexIsANearestColourOfXtermsPalette) {
    struct Named {
        uint32_t colour;
        int index;
    };
    for (const Named& named : {Named{0xFF0000, 196}, Named{0x0000FF, 21}, Named{0x00FF00, 46}, Named{0x000000, 16},
                               Named{0xFFFFFF, 231}, Named{0x808080, 244}, Named{0x5F87AF, 67}, Named{0x080808, 232}}) {
        SCOPED_TRACE(hex(named.colour));
        EXPECT_EQ(int(NearestPaletteIndex(named.colour)), named.index);
    }
    int wrong = 0;
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 7) {
                const uint32_t colour = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
                int best = 1 << 30;
                for (int index = 16; index < 256; ++index) best = std::min(best, distance(colour, paletteColour(index)));
                const int index = NearestPaletteIndex(colour);
                if (index >= 16 && distance(colour, paletteColour(index)) == best) continue;
                if (++wrong <= 3) ADD_FAILURE() << hex(colour) << " gives " << index << ", not a nearest";
            }
    EXPECT_EQ(wrong, 0);
}

TEST(TerminalPicture, ColourDepthFollowsColorterm) {
    EXPECT_EQ(ColoursFromColorterm("truecolor"), TerminalColours::TrueColour);
    EXPECT_EQ(ColoursFromColorterm("24bit"), TerminalColours::TrueColour);
    for (const char* other : {"", "yes", "256color", "TRUECOLOR"}) EXPECT_EQ(ColoursFromColorterm(other), TerminalColours::Palette256) << other;
    EXPECT_EQ(ColoursFromColorterm(nullptr), TerminalColours::Palette256);
}

// ---- text ----

std::u32string glyphs(const std::vector<ShownCharacter>& text) {
    std::u32string out;
    for (const ShownCharacter& character : text) out += character.glyph;
    return out;
}

TEST(TerminalPicture, TextKeepsWhatATerminalShowsAndReplacesTheRest) {
    struct Row {
        const char* name;
        std::string bytes;
        std::u32string shown;
        int width;
    };
    const Row rows[] = {
        {"plain", "/usr/bin/ls", U"/usr/bin/ls", 11},
        {"accented", "caf\xc3\xa9", U"caf\u00e9", 4},
        {"two columns wide", "\xe6\x97\xa5", U"\u65e5", 2},
        {"an escape sequence", "a\x1b[2Jb", U"a?[2Jb", 6},
        {"control bytes", std::string("\t\n\r\x07\x7f\0", 6), U"??????", 6},
        {"a C1 control", "\xc2\x9b" "31m", U"?31m", 4},
        {"not UTF-8", "\xff\xfe", U"??", 2},
        {"overlong", "\xc0\xaf", U"??", 2},
        {"a surrogate", "\xed\xa0\x80", U"???", 3},
        {"cut short at the end", "x\xe2\x96", U"x??", 3},
        {"a combining mark alone", "e\xcc\x81", U"e?", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<ShownCharacter> text = ShownText(row.bytes);
        EXPECT_TRUE(glyphs(text) == row.shown);
        int width = 0;
        for (const ShownCharacter& character : text) width += character.width;
        EXPECT_EQ(width, row.width);
    }
}

std::string rowText(const std::vector<TerminalCell>& row) {
    std::string text;
    for (const TerminalCell& cell : row) {
        if (cell.glyph == 0) continue;
        EXPECT_EQ(cell.upper, kTerminalDefaultColour);
        EXPECT_EQ(cell.lower, kTerminalDefaultColour);
        text += cell.glyph < 0x80 ? char(cell.glyph) : '#';
    }
    return text;
}

TEST(TerminalPicture, StripHasThePathAtTheLeftAndTheProgressAtTheRightWhereBothFit) {
    struct Row {
        const char* name;
        int columns;
        const char* left;
        const char* right;
        const char* shown;
    };
    const Row rows[] = {
        {"both fit", 30, "/a/b", "5% of 1 MB", "/a/b                5% of 1 MB"},
        {"the path cut to fit beside the progress", 24, "/usr/lib/libthing.so", "5% of 1 MB",
         "...bthing.so  5% of 1 MB"},
        {"no progress where the path would keep less than half", 20, "/usr/lib/libthing.so.1", "38% of 4.2 MB",
         "...lib/libthing.so.1"},
        {"a short path keeps the progress", 20, "/a", "38% of 4.2 MB", "/a     38% of 4.2 MB"},
        {"no progress", 10, "/a/b", "", "/a/b      "},
        {"a row too small for the marker", 3, "/abcdef", "", "def"},
        {"a wide character at the end", 5, "abcd\xe6\x97\xa5", "", "...#"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<TerminalCell> cells(size_t(row.columns));
        PutStripInRow(row.left, row.right, cells.data(), row.columns);
        EXPECT_EQ(rowText(cells), row.shown);
    }
}

// ---- painting, read back through a terminal emulator ----

// The two pixels a cell of the emulator shows: its foreground over its
// background for the upper-half block, its background twice for a space.
struct Shown {
    TerminalColour upper, lower;
};
Shown pixelsOf(const EmulatedCell& cell) {
    if (cell.text == "\xE2\x96\x80") return {cell.foreground, cell.background};
    return {cell.background, cell.background};
}

TerminalColour colourOf(uint32_t rgb) {
    TerminalColour colour;
    colour.isDefault = false;
    colour.r = static_cast<unsigned char>(rgb >> 16);
    colour.g = static_cast<unsigned char>(rgb >> 8);
    colour.b = static_cast<unsigned char>(rgb);
    return colour;
}

// The same colour: both the terminal's own, or both the same palette index,
// or both given as the same red, green and blue.
bool same(const TerminalColour& shown, const TerminalColour& wanted) {
    if (shown.isDefault || wanted.isDefault) return shown.isDefault == wanted.isDefault;
    if (wanted.index >= 0) return shown.index == wanted.index;
    return shown.index < 0 && shown.r == wanted.r && shown.g == wanted.g && shown.b == wanted.b;
}

// How many cells of the emulator's screen differ from `cells` (colours as
// the painter's depth gives them); the first few are reported.
int screenDifferences(const TerminalEmulator& screen, const std::vector<TerminalCell>& cells, TerminalColours colours) {
    auto asShown = [&](uint32_t rgb) {
        if (colours == TerminalColours::TrueColour) return colourOf(rgb);
        TerminalColour indexed;
        indexed.isDefault = false;
        indexed.index = NearestPaletteIndex(rgb);
        return indexed;
    };
    int wrong = 0;
    for (int row = 0; row < screen.rows(); ++row)
        for (int column = 0; column < screen.columns(); ++column) {
            const TerminalCell& cell = cells[size_t(row) * screen.columns() + column];
            const EmulatedCell shown = screen.cell(row, column);
            bool ok;
            if (cell.glyph == kUpperHalfBlock) {
                const Shown pixels = pixelsOf(shown);
                ok = same(pixels.upper, asShown(cell.upper)) && same(pixels.lower, asShown(cell.lower));
            } else if (cell.glyph == 0) {
                ok = true;  // the second column of a wide character
            } else {
                ok = shown.text == std::string(1, char(cell.glyph)) && shown.foreground.isDefault &&
                     shown.background.isDefault;
            }
            if (!ok && ++wrong <= 3)
                ADD_FAILURE() << "cell " << column << "," << row << " shows \"" << shown.text << "\"";
        }
    return wrong;
}

// A picture of random cells with a strip of text at the bottom, changed
// from the last in `changes` random cells (all of them: -1).
void changeCells(std::vector<TerminalCell>& cells, int columns, int rows, int changes, std::mt19937& random) {
    const size_t pictureCells = size_t(columns) * (rows - 1);
    auto randomCell = [&] { return TerminalCell{uint32_t(random() & 0xFFFFFF), uint32_t(random() & 0xFFFFFF), kUpperHalfBlock}; };
    if (changes < 0) {
        for (size_t i = 0; i < pictureCells; ++i) cells[i] = randomCell();
    } else {
        for (int i = 0; i < changes; ++i) cells[random() % pictureCells] = randomCell();
    }
    const std::string path = "/tmp/file" + std::to_string(random() % 1000);
    PutStripInRow(path, std::to_string(random() % 100) + "%", &cells[pictureCells], columns);
}

TEST(TerminalPainter, TheScreenShowsEveryPaintAndOnlyChangedCellsAreWritten) {
    for (TerminalColours colours : {TerminalColours::TrueColour, TerminalColours::Palette256}) {
        SCOPED_TRACE(colours == TerminalColours::TrueColour ? "24-bit" : "256 colours");
        const int columns = 37, rows = 11;
        TerminalEmulator screen(columns, rows);
        screen.feed("\x1b[?7l");  // as the program takes the screen
        TerminalPainter painter(colours);
        painter.Resize(columns, rows);
        std::mt19937 random(7);
        std::vector<TerminalCell> cells(size_t(columns) * rows);
        for (int changes : {-1, 0, 1, 5, 50, -1, 3}) {
            SCOPED_TRACE("changes " + std::to_string(changes));
            const std::vector<TerminalCell> before = cells;
            changeCells(cells, columns, rows, changes, random);
            size_t changed = 0;
            for (size_t i = 0; i < cells.size(); ++i) changed += cells[i] != before[i];
            std::string out;
            painter.Paint(cells, out);
            screen.feed(out);
            EXPECT_EQ(screenDifferences(screen, cells, colours), 0);
            // A changed cell costs at most a move ("\x1b[11;37H"), both
            // colours in 24 bits and the character; the others nothing.
            EXPECT_LE(out.size(), changed * (8 + 36 + 3)) << changed << " cells changed";
        }
        std::string again;
        painter.Paint(cells, again);
        EXPECT_EQ(again, "") << "nothing changed, yet something was written";
        // Forgotten: every cell is written again, onto a cleared screen.
        screen.feed("\x1b[H\x1b[2J");
        painter.Forget();
        std::string whole;
        painter.Paint(cells, whole);
        screen.feed(whole);
        EXPECT_EQ(screenDifferences(screen, cells, colours), 0);
    }
}

TEST(TerminalPainter, WideCharactersAndTheLastColumnKeepTheScreenInStep) {
    const int columns = 6, rows = 2;
    TerminalEmulator screen(columns, rows);
    screen.feed("\x1b[?7l");
    TerminalPainter painter(TerminalColours::TrueColour);
    painter.Resize(columns, rows);
    std::vector<TerminalCell> cells(size_t(columns) * rows, TerminalCell{0x112233, 0x445566, kUpperHalfBlock});
    const char* strips[] = {"\xe6\x97\xa5x\xe6\x97\xa5y", "a\xe6\x97\xa5\xe6\x97\xa5z", "abcdef", "\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5"};
    for (const char* strip : strips) {
        SCOPED_TRACE(strip);
        PutStripInRow(strip, "", &cells[columns], columns);
        cells[columns - 1] = TerminalCell{uint32_t(cells[columns - 1].upper + 1), 0x445566, kUpperHalfBlock};
        std::string out;
        painter.Paint(cells, out);
        screen.feed(out);
        std::string shown;
        for (int column = 0; column < columns; ++column) shown += screen.cell(1, column).text;
        std::string expected;
        for (int column = 0; column < columns; ++column)
            if (cells[size_t(columns + column)].glyph != 0) {
                std::string utf8;
                const char32_t glyph = cells[size_t(columns + column)].glyph;
                if (glyph < 0x80) utf8 = char(glyph);
                else utf8 = "\xe6\x97\xa5";
                expected += utf8;
            }
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(pixelsOf(screen.cell(0, columns - 1)).upper.is(0x11, 0x22, uint8_t(cells[columns - 1].upper)));
    }
}

}  // namespace

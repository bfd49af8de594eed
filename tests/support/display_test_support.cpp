/*
 * Builds what the display tests expect to see, and the checks that compare it with what was drawn.
 * Text and the help panel are laid out from the glyph box table and copied pixel by pixel out of
 * the font image, so expectedTextWidth, drawExpectedTextAt and expectedHelpPanel share the same
 * advances and gaps. styledPicture, pairsPlot, rampColour and entropyLevel give the picture a byte
 * stream should make, and readSurface turns an SDL surface into the same three-bytes-per-pixel
 * RgbImage. numberedPixels, readNumberedPicture, checkOrder and runBoxAt95thPercentile recover and
 * judge the order in which pixels fill.
 */
#include "display_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "font_image.h"
#include "key_table.h"

namespace display_testing {
namespace {

struct Glyph {
    int imageFirstColumn;  // first column of the glyph's box in the font image
    int advance;           // width of the box
};

// The font image's glyph boxes for the characters 33 to 126, in order: first
// column and width (the pen's advance), from the font's layout table.
const Glyph kGlyphs[] = {
    {5, 3}, {16, 5}, {27, 7}, {39, 7}, {51, 7}, {63, 8}, {77, 3}, {88, 5}, {100, 5}, {111, 7}, {123, 7},
    {136, 5}, {147, 7}, {160, 5}, {171, 7}, {183, 7}, {195, 7}, {207, 7}, {219, 7}, {231, 7}, {243, 7},
    {255, 7}, {267, 7}, {279, 7}, {291, 7}, {304, 5}, {316, 5}, {327, 7}, {339, 7}, {351, 7}, {363, 7},
    {375, 7}, {387, 7}, {399, 7}, {411, 7}, {423, 7}, {435, 7}, {447, 7}, {459, 7}, {471, 7}, {484, 5},
    {495, 7}, {507, 7}, {519, 7}, {531, 7}, {543, 7}, {555, 7}, {567, 7}, {579, 7}, {591, 7}, {603, 7},
    {615, 7}, {627, 7}, {639, 7}, {651, 7}, {663, 7}, {675, 7}, {687, 7}, {700, 5}, {711, 13}, {730, 5},
    {741, 7}, {753, 7}, {767, 4}, {777, 7}, {789, 7}, {801, 7}, {813, 7}, {825, 7}, {837, 7}, {849, 7},
    {861, 7}, {874, 5}, {885, 6}, {897, 7}, {910, 5}, {921, 7}, {933, 7}, {945, 7}, {957, 7}, {969, 7},
    {981, 7}, {993, 7}, {1005, 7}, {1017, 7}, {1029, 7}, {1041, 7}, {1053, 7}, {1065, 7}, {1077, 7},
    {1089, 7}, {1103, 3}, {1113, 7}, {1125, 7}};
// A space draws nothing and moves the pen as far as the exclamation mark.
constexpr int kSpaceAdvance = 3;

// Accepting codes only up to 125 leaves every returned glyph with a following entry in kGlyphs,
// which expectedTextWidth reads for the gap after the last glyph. A space or any other character
// throws invalid_argument.
const Glyph& glyphOf(char c) {
    const int code = static_cast<unsigned char>(c);
    if (code < 33 || code > 125) throw std::invalid_argument("no expected glyph for this character");
    return kGlyphs[code - 33];
}

// The font image is row-major with four bytes per pixel; drawExpectedTextAt copies a pixel only
// when the fourth of them is 255.
const unsigned char* fontPixel(int x, int y) { return &FONT_pixel_data[(y * kFontImageWidth + x) * 4]; }

}  // namespace

// The advances of all characters, plus the marker run after the last one that
// is not a space (the gap up to the next glyph's box); 3 for a blank text.
int expectedTextWidth(const std::string& text) {
    int width = 0;
    const Glyph* last = nullptr;
    for (char c : text) {
        if (c == ' ') {
            width += kSpaceAdvance;
            continue;
        }
        last = &glyphOf(c);
        width += last->advance;
    }
    if (!last) return width + kSpaceAdvance;
    // The marker run is the distance from the end of the last glyph's box to the start of the next
    // box. For "!" that is 3 plus 16 - (5 + 3) = 8, so 11. Spaces after the last glyph still add 3
    // each.
    const Glyph& next = *(last + 1);
    return width + next.imageFirstColumn - (last->imageFirstColumn + last->advance);
}

// The same length and seed give the same bytes as patternedBytes, as unsigned values for indexing
// pictures.
std::vector<unsigned char> makeStream(size_t length, uint32_t seed) {
    const std::string bytes = testing_support::patternedBytes(length, seed);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// Pixel i takes bytes offset + 4i to offset + 4i + 2 as red, green and blue and skips the fourth.
// The stream must therefore hold at least offset + 4 * width * height - 1 bytes.
RgbImage framePicture(const std::vector<unsigned char>& stream, size_t offset, int width, int height) {
    RgbImage picture{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3)};
    for (size_t pixel = 0; pixel < static_cast<size_t>(width) * height; ++pixel)
        for (int channel = 0; channel < 3; ++channel)
            picture.rgb[pixel * 3 + channel] = stream[offset + pixel * 4 + channel];
    return picture;
}

// Runs cycle through five kinds in turn: zero bytes, text, control codes with an occasional 0x7F,
// bytes from 0x80 to 0xFE, and 0xFF bytes. Each of classColour's five branches gets long
// stretches.
std::vector<unsigned char> byteClassRuns(size_t length) {
    const std::string text = "Noisebox plays a directory tree. ";
    std::vector<unsigned char> bytes;
    bytes.reserve(length);
    for (size_t run = 0; bytes.size() < length; ++run) {
        // Run 0 has 37 bytes, run 1 has 90, and run 6 has 37 + 318 % 311 = 44. Lengths stay within
        // 37 to 347, and the last run is cut to what is left.
        const size_t runLength = std::min(length - bytes.size(), 37 + (run * 53) % 311);
        for (size_t i = 0; i < runLength; ++i) {
            switch (run % 5) {
                case 0: bytes.push_back(0x00); break;
                case 1: bytes.push_back(static_cast<unsigned char>(text[(run + i) % text.size()])); break;
                case 2: bytes.push_back(static_cast<unsigned char>((run + i) % 33 == 32 ? 0x7F : 1 + (run + i) % 31)); break;
                case 3: bytes.push_back(static_cast<unsigned char>(0x80 + (run * 7 + i) % 127)); break;
                default: bytes.push_back(0xFF); break;
            }
        }
    }
    return bytes;
}

void classColour(unsigned char byte, unsigned char rgb[3]) {
    auto set = [rgb](unsigned char r, unsigned char g, unsigned char b) {
        rgb[0] = r;
        rgb[1] = g;
        rgb[2] = b;
    };
    // 0x00 and 0xFF are tested first; otherwise the later range tests would take 0x00 as below
    // 0x80 and 0xFF as a high byte.
    if (byte == 0x00) set(0, 0, 0);
    else if (byte == 0xFF) set(255, 255, 255);
    else if (byte >= 0x20 && byte <= 0x7E) set(55, 126, 184);
    else if (byte < 0x80) set(77, 175, 74);
    else set(228, 26, 28);
}

// pairs is handed whole to pairsPlot over width * height bytes. For every other style, each pixel
// is read from offset onward.
RgbImage styledPicture(const std::string& style, const unsigned char* stream, size_t offset, int width, int height) {
    if (style == "pairs") return pairsPlot(stream + offset, size_t(width) * size_t(height), width, height);
    RgbImage picture{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3)};
    // Bytes per pixel are 4 for rgbx, 3 for rgb and 1 for any other style. class and gray read one
    // byte, and rgbx, rgb and unknown styles copy three.
    const size_t step = style == "rgbx" ? 4 : style == "rgb" ? 3 : 1;
    for (size_t pixel = 0; pixel < static_cast<size_t>(width) * height; ++pixel) {
        const unsigned char* bytes = stream + offset + pixel * step;
        unsigned char* rgb = &picture.rgb[pixel * 3];
        // For bits, pixel 10 reads bit 5 (7 - 10 % 8) of the byte at offset + 1, most significant
        // bit first, and gives 255 or 0.
        if (style == "class") classColour(bytes[0], rgb);
        else if (style == "gray") rgb[0] = rgb[1] = rgb[2] = bytes[0];
        else if (style == "bits") rgb[0] = rgb[1] = rgb[2] = (stream[offset + pixel / 8] >> (7 - pixel % 8)) & 1 ? 255 : 0;
        else std::copy(bytes, bytes + 3, rgb);
    }
    return picture;
}

namespace {

// The cells a pixel of a square of `side` shows along one axis: where the
// square is at least 256 wide, the one it lies on; where it is narrower,
// every cell that lies on it.
std::vector<int> cellsAt(int pixel, int side) {
    std::vector<int> cells;
    for (int cell = 0; cell < 256; ++cell) {
        // At side 128, pixel p shows cells 2p and 2p + 1. At side 512, pixels 2c and 2c + 1 both
        // show cell c. At side 256, each pixel shows exactly its own cell.
        const bool shown = side >= 256 ? cell == pixel * 256 / side : cell * side / 256 == pixel;
        if (shown) cells.push_back(cell);
    }
    return cells;
}

}  // namespace

// Counts every adjacent byte pair, first byte as x and second as y. Each pixel of the top-left
// square of side min(width, height) is coloured by the largest count among the cells it shows; the
// rest stays black.
RgbImage pairsPlot(const unsigned char* bytes, size_t length, int width, int height) {
    std::map<std::pair<int, int>, uint32_t> counts;
    for (size_t i = 0; i + 1 < length; ++i) ++counts[{bytes[i], bytes[i + 1]}];
    uint32_t largest = 0;
    for (const auto& entry : counts) largest = std::max(largest, entry.second);
    RgbImage picture = filledPicture(width, height, 0, 0, 0);
    const int side = std::min(width, height);
    std::vector<std::vector<int>> cells(static_cast<size_t>(side));
    for (int pixel = 0; pixel < side; ++pixel) cells[size_t(pixel)] = cellsAt(pixel, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint32_t brightest = 0;
            for (int first : cells[size_t(x)])
                for (int second : cells[size_t(y)]) {
                    const auto found = counts.find({first, second});
                    if (found != counts.end()) brightest = std::max(brightest, found->second);
                }
            // A pixel whose cells hold no pair stays black, which also skips the log ratio when
            // fewer than two bytes leave largest at 0.
            if (brightest == 0) continue;
            // The level is log-scaled so the commonest pair reaches 255. With largest 100, a count
            // of 1 gives 255 * ln 2 / ln 101, about 38.
            rampColour(int(std::lround(255 * std::log(1.0 + brightest) / std::log(1.0 + largest))),
                       &picture.rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]);
        }
    return picture;
}

// Gives bits per byte, from 0 for one repeated value up to 8 when all 256 values are equally
// common; two values in equal halves give 1. An empty block returns 0 without dividing.
double shannonEntropy(const unsigned char* bytes, size_t length) {
    size_t counts[256] = {};
    for (size_t i = 0; i < length; ++i) ++counts[bytes[i]];
    double bits = 0;
    for (size_t count : counts) {
        if (count == 0) continue;
        const double p = double(count) / double(length);
        bits -= p * std::log2(p);
    }
    return bits;
}

// The README's stops, with straight lines between them, rounded.
void rampColour(int level, unsigned char rgb[3]) {
    const int stops[][4] = {{0, 0, 0, 0},       {64, 20, 20, 150},    {128, 150, 30, 170}, {176, 230, 80, 60},
                            {208, 255, 160, 20}, {232, 255, 240, 170}, {255, 255, 255, 255}};
    // The loop finds the first stop at or above level, so level must lie in 0 to 255. Level 0
    // stops at i = 1 and gets the first stop's colour exactly.
    int i = 1;
    while (stops[i][0] < level) ++i;
    const int* low = stops[i - 1];
    const int* high = stops[i];
    // Level 96 lies between stops 64 and 128, with span 64 and along 32. Red is (20 * 32 + 150 *
    // 32) / 64 = 85, green 25 and blue 160.
    const int span = high[0] - low[0], along = level - low[0];
    for (int channel = 0; channel < 3; ++channel) {
        // Exactly, in whole numbers: the value is sum / span, and a remainder
        // of half the span or more rounds up.
        const int sum = low[channel + 1] * (span - along) + high[channel + 1] * along;
        rgb[channel] = static_cast<unsigned char>(sum / span + (2 * (sum % span) >= span ? 1 : 0));
    }
}

int entropyLevel(const unsigned char* block, size_t length) {
    // Maps 0 to 8 bits onto 0 to 255 with halves rounded up. 8 bits give 255, and 4 bits give
    // floor(127.5 + 0.5) = 128.
    return static_cast<int>(std::floor(shannonEntropy(block, length) * 255 / 8 + 0.5));
}

void drawExpectedText(RgbImage& picture, int top, const std::string& text) {
    // Both halves are whole-number divisions: on a 640-wide picture, an 11-wide text starts at 320
    // - 5 = 315.
    drawExpectedTextAt(picture, picture.width / 2 - expectedTextWidth(text) / 2, top, text);
}

namespace {

// A row without a short text must show one: it is drawn as none here.
const char* panelText(const KeyRow& row) { return row.panel ? row.panel : ""; }

// The panel's lines: a row whose text is empty is told on the line before,
// whose name (its panelName) names both keys.
struct PanelEntry {
    std::string name, text;
};
// Keeps rows whose panel text is set and not empty, plus rows with no panel text at all, which
// appear with empty text. A row whose panel text is set but empty is left out. Each line's name is
// the row's panelName when set, otherwise its name.
std::vector<PanelEntry> panelEntries() {
    std::vector<PanelEntry> entries;
    for (const KeyRow& row : kKeyRows)
        if (std::string(panelText(row)) != "" || !row.panel)
            entries.push_back({row.panelName ? row.panelName : row.name, panelText(row)});
    return entries;
}

}  // namespace

// Lays the entries out on black as two columns of names and texts, each column as wide as its
// widest name plus its widest text.
RgbImage expectedHelpPanel() {
    const std::vector<PanelEntry> entries = panelEntries();
    const int rows = int(entries.size());
    // The first column takes the odd entry: 7 entries give 4 and 3 rows, and a panel 6 + 4 * 16 +
    // 6 = 76 high.
    const int perColumn = (rows + 1) / 2;
    struct Column {
        int first, end, nameWidth = 0, textWidth = 0;
    };
    Column columns[2] = {{0, perColumn}, {perColumn, rows}};
    for (Column& column : columns)
        for (int row = column.first; row < column.end; ++row) {
            column.nameWidth = std::max(column.nameWidth, expectedTextWidth(entries[size_t(row)].name));
            column.textWidth = std::max(column.textWidth, expectedTextWidth(entries[size_t(row)].text));
        }
    // Margins are 6 pixels on every side, with 10 between a name and its text, 16 between the
    // columns, and 16 per line.
    const int secondX = 6 + columns[0].nameWidth + 10 + columns[0].textWidth + 16;
    const int width = secondX + columns[1].nameWidth + 10 + columns[1].textWidth + 6;
    RgbImage panel = filledPicture(width, 6 + perColumn * 16 + 6, 0, 0, 0);
    int x = 6;
    for (const Column& column : columns) {
        for (int row = column.first; row < column.end; ++row) {
            const int y = 6 + 16 * (row - column.first);
            drawExpectedTextAt(panel, x, y, entries[size_t(row)].name);
            drawExpectedTextAt(panel, x + column.nameWidth + 10, y, entries[size_t(row)].text);
        }
        x = secondX;
    }
    return panel;
}

void drawExpectedTextAt(RgbImage& picture, int pen, int top, const std::string& text) {
    for (char c : text) {
        if (c == ' ') {
            pen += kSpaceAdvance;
            continue;
        }
        const Glyph& glyph = glyphOf(c);
        // Row 0 of the image holds the markers and is never drawn.
        for (int row = 1; row < kFontImageHeight; ++row) {
            for (int column = 0; column < glyph.advance; ++column) {
                const unsigned char* source = fontPixel(glyph.imageFirstColumn + column, row);
                int x = pen + column, y = top + row - 1;
                // Only pixels whose fourth font byte is 255 are copied, so the rest of the box
                // leaves the picture as it was. Anything off the picture is clipped, so the pen
                // may start negative. Font row r lands on picture row top + r - 1.
                if (source[3] != 255 || x < 0 || x >= picture.width || y < 0 || y >= picture.height) continue;
                unsigned char* target = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
                target[0] = source[0];
                target[1] = source[1];
                target[2] = source[2];
            }
        }
        pen += glyph.advance;
    }
}

// Reads every pixel through the surface's own pitch and pixel size and lets SDL_GetRGB unpack it
// with the surface format, so any format comes out as three bytes per pixel.
RgbImage readSurface(SDL_Surface* surface) {
    RgbImage picture{surface->w, surface->h, std::vector<unsigned char>(static_cast<size_t>(surface->w) * surface->h * 3)};
    const int bytesPerPixel = surface->format->BytesPerPixel;
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * bytesPerPixel;
            Uint32 value = 0;
            switch (bytesPerPixel) {
                case 1: value = *p; break;
                case 2: value = *reinterpret_cast<const Uint16*>(p); break;
                // Three-byte pixels have no integer type to read, so the value is assembled from
                // single bytes in the platform's byte order.
                case 3: value = SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16
                                                                : p[2] | p[1] << 8 | p[0] << 16; break;
                default: value = *reinterpret_cast<const Uint32*>(p); break;
            }
            Uint8* out = &picture.rgb[(static_cast<size_t>(y) * surface->w + x) * 3];
            SDL_GetRGB(value, surface->format, &out[0], &out[1], &out[2]);
        }
    }
    return picture;
}

// Compares rows firstRow up to endRow. Returns an empty string when every channel of every pixel
// is within tolerance; otherwise it names the first differing pixel and gives the count.
std::string firstDifference(const RgbImage& expected, const RgbImage& actual, int firstRow, int endRow,
                            int tolerance) {
    // Widths must match exactly, but heights need only reach endRow, so a taller picture is
    // compared over its top rows.
    if (expected.width != actual.width || actual.height < endRow || expected.height < endRow)
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", expected " +
               std::to_string(expected.width) + "x" + std::to_string(expected.height);
    auto rgb = [](const unsigned char* p) {
        return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ")";
    };
    std::string first;
    long count = 0;
    for (int y = firstRow; y < endRow; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const unsigned char* e = expected.at(x, y);
            const unsigned char* a = actual.at(x, y);
            bool same = true;
            // With tolerance 2, an expected 100 against an actual 103 differs, but 102 does not.
            for (int channel = 0; channel < 3; ++channel) same = same && std::abs(e[channel] - a[channel]) <= tolerance;
            if (same) continue;
            if (count++ == 0)
                first = "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " + rgb(a) + ", expected " + rgb(e);
        }
    }
    return count == 0 ? "" : first + " (" + std::to_string(count) + (count == 1 ? " pixel differs)" : " pixels differ)");
}

// Keeps the leftmost width columns of every row; width must not exceed the picture's width.
RgbImage cropWidth(const RgbImage& picture, int width) {
    RgbImage cropped{width, picture.height, {}};
    for (int y = 0; y < picture.height; ++y)
        cropped.rgb.insert(cropped.rgb.end(), picture.at(0, y), picture.at(0, y) + width * 3);
    return cropped;
}

RgbImage filledPicture(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    RgbImage picture{width, height, {}};
    for (int i = 0; i < width * height; ++i) picture.rgb.insert(picture.rgb.end(), {r, g, b});
    return picture;
}

std::vector<Place> rowsOrder(int width, int height) {
    std::vector<Place> order;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) order.push_back({x, y});
    return order;
}

namespace {

std::string placeText(size_t n, const Place& place) {
    return "place " + std::to_string(n) + " (" + std::to_string(place.x) + "," + std::to_string(place.y) + ")";
}

}  // namespace

// Needs exactly one place per pixel. Unseen places are only counted. A seen place must lie inside
// the picture, come once, and touch the seen place just before it; diagonal touches are counted.
// Checking stops at the first problem.
OrderCheck checkOrder(const std::vector<Place>& order, int width, int height) {
    OrderCheck check;
    const size_t pixels = size_t(width) * size_t(height);
    if (order.size() != pixels) {
        check.problem = std::to_string(order.size()) + " places for " + std::to_string(pixels) + " pixels";
        return check;
    }
    std::vector<bool> taken(pixels, false);
    for (size_t n = 0; n < order.size(); ++n) {
        const Place& place = order[n];
        if (!place.seen()) {
            ++check.unseen;
            continue;
        }
        if (place.x >= width || place.y < 0 || place.y >= height) {
            check.problem = placeText(n, place) + " is outside the picture";
            break;
        }
        const size_t pixel = size_t(place.y) * size_t(width) + size_t(place.x);
        if (taken[pixel]) {
            check.problem = placeText(n, place) + " comes twice";
            break;
        }
        taken[pixel] = true;
        // A place right after an unseen one is not tested against anything.
        if (n == 0 || !order[n - 1].seen()) continue;
        const int dx = std::abs(place.x - order[n - 1].x), dy = std::abs(place.y - order[n - 1].y);
        // (3,4) followed by (4,5) is a diagonal step; followed by (5,4), it is a problem.
        if (dx > 1 || dy > 1) {
            check.problem = placeText(n, place) + " is not a neighbour of the place before it";
            break;
        }
        if (dx == 1 && dy == 1) ++check.diagonalSteps;
    }
    return check;
}

namespace {

// The least and the most of the values in a window that slides forward:
// each value is added once and leaves once the window has passed it.
class SlidingRange {
public:
    // Indexes must be added in rising order. Each deque keeps only values that can still be the
    // least or the most. Adding 5, 2, 7 leaves lows (2, 7) and highs (7), so span is 7 - 2 + 1 =
    // 6.
    void add(size_t index, int value) {
        while (!lows_.empty() && lows_.back().second >= value) lows_.pop_back();
        while (!highs_.empty() && highs_.back().second <= value) highs_.pop_back();
        lows_.emplace_back(index, value);
        highs_.emplace_back(index, value);
    }
    void dropBefore(size_t index) {
        while (!lows_.empty() && lows_.front().first < index) lows_.pop_front();
        while (!highs_.empty() && highs_.front().first < index) highs_.pop_front();
    }
    int span() const { return lows_.empty() ? 0 : highs_.front().second - lows_.front().second + 1; }

private:
    std::deque<std::pair<size_t, int>> lows_, highs_;
};

}  // namespace

// Slides a window of run consecutive entries over the order and takes, for each window, the side
// of the square bounding its seen places. Returns the side at position count * 95 / 100 in sorted
// order. Fewer entries than run, or run 0, give 0.
int runBoxAt95thPercentile(const std::vector<Place>& order, size_t run) {
    if (order.size() < run || run == 0) return 0;
    SlidingRange xs, ys;
    std::vector<int> sides;
    for (size_t n = 0; n < order.size(); ++n) {
        if (order[n].seen()) {
            xs.add(n, order[n].x);
            ys.add(n, order[n].y);
        }
        // The first window ends at entry run - 1, so there are order.size() - run + 1 windows. A
        // window with no seen places gives side 0.
        if (n + 1 < run) continue;
        const size_t start = n + 1 - run;
        xs.dropBefore(start);
        ys.dropBefore(start);
        sides.push_back(std::max(xs.span(), ys.span()));
    }
    // With 101 windows, at is 95, which is the 96th smallest side.
    const size_t at = sides.size() * 95 / 100;
    std::nth_element(sides.begin(), sides.begin() + long(at), sides.end());
    return sides[at];
}

// Pixel p becomes the bytes of its bits 16 to 23, 8 to 15 and 0 to 7, then zero, so rgbx shows p
// as its colour: 0x010203 gives 1, 2, 3, 0. Only the low 24 bits survive.
std::string numberedPixels(uint32_t first, size_t count) {
    std::string bytes;
    bytes.reserve(count * 4);
    for (uint32_t p = first; p < first + count; ++p)
        bytes += {char(p >> 16 & 0xFF), char(p >> 8 & 0xFF), char(p & 0xFF), '\0'};
    return bytes;
}

// Reads each uncovered pixel's colour back as a number and records its position at index number -
// first, giving the order in which the numbers were drawn. covered needs width * height entries.
// Stops at the first number outside the picture's range or already placed.
NumberedPicture readNumberedPicture(const RgbImage& picture, uint32_t first, const std::vector<bool>& covered) {
    const size_t pixels = size_t(picture.width) * size_t(picture.height);
    NumberedPicture read{"", std::vector<Place>(pixels)};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            if (covered[size_t(y) * size_t(picture.width) + size_t(x)]) continue;
            const unsigned char* rgb = picture.at(x, y);
            const uint32_t number = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
            const bool ours = number >= first && number - first < pixels;
            if (ours && !read.order[number - first].seen()) {
                read.order[number - first] = {x, y};
                continue;
            }
            read.problem = "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") shows " +
                           std::to_string(number) +
                           (ours ? ", already shown at " + placeText(number - first, read.order[number - first])
                                 : ", not a number of this picture");
            return read;
        }
    return read;
}

// Drawn on two pictures of different colours, every pixel of the text
// differs from at least one of them, whatever its colour.
std::vector<bool> textCover(int width, int height, const std::string& text) {
    std::vector<bool> covered(size_t(width) * size_t(height), false);
    // A text pixel of any colour equals at most one of the shades 1 and 254. Every pixel the text
    // writes therefore differs on at least one pass, and the union marks them all, at
    // drawExpectedText's place with top height - 20.
    for (unsigned char shade : {1, 254}) {
        const RgbImage plain = filledPicture(width, height, shade, shade, shade);
        RgbImage written = plain;
        drawExpectedText(written, height - 20, text);
        for (size_t pixel = 0; pixel < covered.size(); ++pixel)
            if (!std::equal(written.rgb.begin() + long(pixel * 3), written.rgb.begin() + long(pixel * 3 + 3),
                            plain.rgb.begin() + long(pixel * 3)))
                covered[pixel] = true;
    }
    return covered;
}

}  // namespace display_testing

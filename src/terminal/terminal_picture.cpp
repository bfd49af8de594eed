#include "terminal_picture.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <cstring>

namespace {

// A glyph no cell holds: what the terminal shows there is not known.
constexpr char32_t kUnknown = 0xFFFFFFFF;
constexpr char32_t kReplacement = U'?';
constexpr int kShortenedMarkerWidth = 3;  // "..."
// Between the strip's left and right texts, at least.
constexpr int kStripGap = 2;

// xterm's 256 colours: the levels of each component in the 6 x 6 x 6 cube
// (indices 16 to 231), and the gray ramp 8, 18, ... 238 (232 to 255).
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};
constexpr int kFirstCube = 16;
constexpr int kFirstGray = 232;
constexpr int kGrayCount = 24;

int Red(uint32_t rgb) { return int(rgb >> 16 & 0xFF); }
int Green(uint32_t rgb) { return int(rgb >> 8 & 0xFF); }
int Blue(uint32_t rgb) { return int(rgb & 0xFF); }

// The cube level nearest to a component: the levels' midpoints are 47.5,
// 115, 155, 195 and 235.
int NearestCubeLevel(int value) {
    if (value < 48) return 0;
    if (value < 115) return 1;
    return (value - 35) / 40;
}

int SquaredDistance(int r, int g, int b, int r2, int g2, int b2) {
    return (r - r2) * (r - r2) + (g - g2) * (g - g2) + (b - b2) * (b - b2);
}

// Where the cells' halves (or columns) begin in the picture: part `index` of
// `parts` takes the pixels whose centres fall in it, [first, end). Where the
// parts are finer than the pixels, a part holds no centre and takes the one
// pixel it lies on.
struct Span {
    int first;
    int end;
};

std::vector<Span> Spans(int pixels, int parts) {
    std::vector<Span> spans(static_cast<size_t>(parts));
    for (int i = 0; i < parts; ++i) {
        // Pixel p's centre, p + 0.5, is in part i when i <= (p + 0.5) * parts / pixels < i + 1.
        auto firstCentre = [&](int part) { return int((2LL * part * pixels - parts + 2LL * parts - 1) / (2LL * parts)); };
        Span span{std::max(0, firstCentre(i)), std::min(pixels, firstCentre(i + 1))};
        if (span.first >= span.end) {
            span.first = std::min(pixels - 1, int((2LL * i + 1) * pixels / (2LL * parts)));
            span.end = span.first + 1;
        }
        spans[size_t(i)] = span;
    }
    return spans;
}

// The rounded average of the pixels in rows `rows` and, for each column of
// cells, in its span of columns; into one colour per column.
void AverageBand(const unsigned char* pixels, int width, Span rows, const std::vector<Span>& columns,
                 std::vector<uint32_t>& sums, uint32_t* colours) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int y = rows.first; y < rows.end; ++y) {
        const unsigned char* row = pixels + size_t(y) * size_t(width) * 4;
        for (size_t c = 0; c < columns.size(); ++c) {
            uint32_t* sum = &sums[c * 3];
            for (int x = columns[c].first; x < columns[c].end; ++x) {
                sum[0] += row[x * 4];
                sum[1] += row[x * 4 + 1];
                sum[2] += row[x * 4 + 2];
            }
        }
    }
    for (size_t c = 0; c < columns.size(); ++c) {
        const uint32_t count = uint32_t(rows.end - rows.first) * uint32_t(columns[c].end - columns[c].first);
        const uint32_t* sum = &sums[c * 3];
        colours[c] = (sum[0] + count / 2) / count << 16 | (sum[1] + count / 2) / count << 8 | (sum[2] + count / 2) / count;
    }
}

// UTF-8: the code point that starts at `at`, and the bytes it takes; a
// replacement of one byte where the bytes are not a well-formed character.
char32_t DecodeUtf8(std::string_view bytes, size_t at, size_t& length) {
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    length = 1;
    if (lead < 0x80) return lead;
    int more = 0;
    char32_t code = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) more = 1, code = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) more = 2, code = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) more = 3, code = lead & 0x07, least = 0x10000;
    else return kUnknown;
    if (at + size_t(more) >= bytes.size()) return kUnknown;
    for (int i = 1; i <= more; ++i) {
        const unsigned char next = static_cast<unsigned char>(bytes[at + size_t(i)]);
        if ((next & 0xC0) != 0x80) return kUnknown;
        code = code << 6 | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kUnknown;
    length = size_t(more) + 1;
    return code;
}

// How many columns a character takes in a terminal, by the C library's
// tables for UTF-8 (whatever the process's own locale): 1 or 2, or 0 for
// one that cannot stand on its own (a combining mark, a control).
int CharacterWidth(char32_t code) {
    if (code >= 0x20 && code < 0x7F) return 1;
    if (code < 0xA0) return 0;  // the C0 and C1 controls, DEL
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!utf8) return 0;
    const locale_t before = uselocale(utf8);
    const int width = wcwidth(wchar_t(code));
    uselocale(before);
    return width == 1 || width == 2 ? width : 0;
}

void AppendNumber(std::string& out, unsigned int number) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = char('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0) out += digits[--count];
}

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

int WidthOf(const std::vector<ShownCharacter>& text) {
    int width = 0;
    for (const ShownCharacter& character : text) width += character.width;
    return width;
}

// The end of the text that fits `room` columns, behind "..." when it does
// not fit whole (or without it, in a room too small for it).
std::vector<ShownCharacter> KeepTheEnd(const std::vector<ShownCharacter>& text, int room) {
    if (WidthOf(text) <= room) return text;
    const bool marked = room > kShortenedMarkerWidth;
    int left = marked ? room - kShortenedMarkerWidth : room;
    size_t first = text.size();
    while (first > 0 && text[first - 1].width <= left) left -= text[--first].width;
    std::vector<ShownCharacter> kept;
    if (marked) kept.assign(kShortenedMarkerWidth, ShownCharacter{U'.', 1});
    kept.insert(kept.end(), text.begin() + long(first), text.end());
    return kept;
}

}  // namespace

TerminalColours ColoursFromColorterm(const char* colorterm) {
    if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return TerminalColours::TrueColour;
    return TerminalColours::Palette256;
}

uint8_t NearestPaletteIndex(uint32_t rgb) {
    const int r = Red(rgb), g = Green(rgb), b = Blue(rgb);
    const int ri = NearestCubeLevel(r), gi = NearestCubeLevel(g), bi = NearestCubeLevel(b);
    const int cubeDistance = SquaredDistance(r, g, b, kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi]);
    // The gray nearest to the colour is the one nearest to its mean, (r + g +
    // b) / 3: level 8 + 10 k with k the mean's (m - 8) / 10 rounded.
    const int sum = r + g + b;
    const int gray = sum < 9 ? 0 : std::min((sum - 9) / 30, kGrayCount - 1);
    const int level = 8 + 10 * gray;
    const int grayDistance = SquaredDistance(r, g, b, level, level, level);
    if (grayDistance < cubeDistance) return uint8_t(kFirstGray + gray);
    return uint8_t(kFirstCube + 36 * ri + 6 * gi + bi);
}

void ScalePictureToCells(const unsigned char* pixels, int width, int height, int columns, int rows,
                         TerminalCell* cells) {
    if (width < 1 || height < 1 || columns < 1 || rows < 1) return;
    const std::vector<Span> columnSpans = Spans(width, columns);
    const std::vector<Span> halfSpans = Spans(height, rows * 2);
    std::vector<uint32_t> sums(size_t(columns) * 3);
    std::vector<uint32_t> upper(static_cast<size_t>(columns)), lower(static_cast<size_t>(columns));
    for (int row = 0; row < rows; ++row) {
        AverageBand(pixels, width, halfSpans[size_t(row) * 2], columnSpans, sums, upper.data());
        AverageBand(pixels, width, halfSpans[size_t(row) * 2 + 1], columnSpans, sums, lower.data());
        TerminalCell* cell = cells + size_t(row) * size_t(columns);
        for (int c = 0; c < columns; ++c) cell[c] = TerminalCell{upper[size_t(c)], lower[size_t(c)], kUpperHalfBlock};
    }
}

std::vector<ShownCharacter> ShownText(std::string_view bytes) {
    std::vector<ShownCharacter> text;
    for (size_t at = 0, length = 1; at < bytes.size(); at += length) {
        const char32_t code = DecodeUtf8(bytes, at, length);
        const int width = code == kUnknown ? 0 : CharacterWidth(code);
        text.push_back(width > 0 ? ShownCharacter{code, width} : ShownCharacter{kReplacement, 1});
    }
    return text;
}

int PutTextInRow(const std::vector<ShownCharacter>& text, TerminalCell* row, int column, int columns) {
    for (const ShownCharacter& character : text) {
        if (column < 0 || column + character.width > columns) break;
        row[column++] = TerminalCell{kTerminalDefaultColour, kTerminalDefaultColour, character.glyph};
        if (character.width == 2) row[column++] = TerminalCell{kTerminalDefaultColour, kTerminalDefaultColour, 0};
    }
    return column;
}

void PutStripInRow(std::string_view left, std::string_view right, TerminalCell* row, int columns) {
    std::fill(row, row + std::max(columns, 0), TerminalCell{kTerminalDefaultColour, kTerminalDefaultColour, U' '});
    const std::vector<ShownCharacter> leftText = ShownText(left), rightText = ShownText(right);
    const int leftWidth = WidthOf(leftText), rightWidth = WidthOf(rightText);
    const int roomBesideRight = columns - rightWidth - kStripGap;
    const bool rightShown = !rightText.empty() && roomBesideRight >= std::min(leftWidth, columns / 2);
    PutTextInRow(KeepTheEnd(leftText, rightShown ? roomBesideRight : columns), row, 0, columns);
    if (rightShown) PutTextInRow(rightText, row, columns - rightWidth, columns);
}

void TerminalPainter::Resize(int columns, int rows) {
    columns_ = std::max(columns, 0);
    rows_ = std::max(rows, 0);
    shown_.assign(size_t(columns_) * size_t(rows_), TerminalCell{0, 0, kUnknown});
    penKnown_ = false;
}

void TerminalPainter::Forget() {
    std::fill(shown_.begin(), shown_.end(), TerminalCell{0, 0, kUnknown});
    penKnown_ = false;
}

TerminalCell TerminalPainter::AsDrawn(const TerminalCell& cell) const {
    if (colours_ == TerminalColours::TrueColour) return cell;
    auto indexOf = [](uint32_t colour) {
        return colour == kTerminalDefaultColour ? colour : uint32_t(NearestPaletteIndex(colour));
    };
    return TerminalCell{indexOf(cell.upper), indexOf(cell.lower), cell.glyph};
}

// Forward along the row by a few cells costs less than naming the place.
void TerminalPainter::MoveTo(int row, int column, std::string& out) {
    if (cursorKnown_ && row == cursorRow_ && column == cursorColumn_) return;
    if (cursorKnown_ && row == cursorRow_ && column > cursorColumn_) {
        out += "\x1b[";
        if (column - cursorColumn_ > 1) AppendNumber(out, unsigned(column - cursorColumn_));
        out += 'C';
    } else {
        out += "\x1b[";
        AppendNumber(out, unsigned(row + 1));
        out += ';';
        AppendNumber(out, unsigned(column + 1));
        out += 'H';
    }
    cursorKnown_ = true;
    cursorRow_ = row;
    cursorColumn_ = column;
}

void TerminalPainter::SetPen(const TerminalCell& cell, std::string& out) {
    const bool upperChanges = !penKnown_ || cell.upper != penUpper_;
    const bool lowerChanges = !penKnown_ || cell.lower != penLower_;
    if (!upperChanges && !lowerChanges) return;
    auto colour = [&](uint32_t value, const char* deep, const char* indexed, const char* standard) {
        if (value == kTerminalDefaultColour) {
            out += standard;
        } else if (colours_ == TerminalColours::TrueColour) {
            out += deep;
            AppendNumber(out, unsigned(Red(value)));
            out += ';';
            AppendNumber(out, unsigned(Green(value)));
            out += ';';
            AppendNumber(out, unsigned(Blue(value)));
        } else {
            out += indexed;
            AppendNumber(out, value);
        }
    };
    out += "\x1b[";
    if (upperChanges) colour(cell.upper, "38;2;", "38;5;", "39");
    if (upperChanges && lowerChanges) out += ';';
    if (lowerChanges) colour(cell.lower, "48;2;", "48;5;", "49");
    out += 'm';
    penKnown_ = true;
    penUpper_ = cell.upper;
    penLower_ = cell.lower;
}

void TerminalPainter::Paint(const std::vector<TerminalCell>& cells, std::string& out) {
    if (cells.size() != shown_.size()) return;
    cursorKnown_ = false;  // one move a paint costs little, and nothing is assumed
    for (int row = 0; row < rows_; ++row) {
        const size_t first = size_t(row) * size_t(columns_);
        for (int column = 0; column < columns_; ++column) {
            const size_t at = first + size_t(column);
            const TerminalCell drawn = AsDrawn(cells[at]);
            const bool wide = column + 1 < columns_ && cells[at + 1].glyph == 0;
            // The second column of a wide character is drawn with it.
            if (drawn.glyph == 0 && column > 0) {
                shown_[at] = drawn;
                continue;
            }
            if (drawn == shown_[at] && !(wide && AsDrawn(cells[at + 1]) != shown_[at + 1])) continue;
            MoveTo(row, column, out);
            SetPen(drawn, out);
            AppendUtf8(out, drawn.glyph == 0 ? U' ' : drawn.glyph);
            shown_[at] = drawn;
            cursorColumn_ += wide ? 2 : 1;
            // At the right margin the cursor stays put, or waits to wrap: unknown.
            if (cursorColumn_ >= columns_) cursorKnown_ = false;
        }
    }
}

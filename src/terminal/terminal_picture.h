// Pictures in a terminal's character cells. Each cell shows two pixels, one
// above the other, as the upper-half block (U+2580) in the upper pixel's
// colour on a background of the lower pixel's colour. This module turns a
// picture into cells, each pixel of a cell the average of the picture's
// pixels that fall in it; puts text in a row of cells (the strip, the keys),
// as the terminal can show it; and turns cells into the escape sequences
// that draw them, writing only the cells that differ from what it drew last.
//
// The output assumes a terminal that takes UTF-8, ECMA-48 cursor moves and
// colours (24-bit, or the 256 colours of xterm's palette), with automatic
// wrapping at the right margin switched off, so that no write ever scrolls.
//
// Pure: no terminal is touched, the caller writes what Paint gives. A painter
// is used on one thread (the main thread, in the program).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The character that shows two pixels in a cell.
constexpr char32_t kUpperHalfBlock = U'\u2580';
// A colour that is none of the 0xRRGGBB ones: the terminal's own foreground
// or background, for text in the terminal's own colours.
constexpr uint32_t kTerminalDefaultColour = 0x1000000;

struct TerminalCell {
    uint32_t upper = 0;  // the foreground: 0xRRGGBB, or kTerminalDefaultColour
    uint32_t lower = 0;  // the background
    // What the cell shows: kUpperHalfBlock for two pixels, else a character
    // of text; 0 in the second column of a character two columns wide.
    char32_t glyph = kUpperHalfBlock;

    bool operator==(const TerminalCell& other) const {
        return upper == other.upper && lower == other.lower && glyph == other.glyph;
    }
    bool operator!=(const TerminalCell& other) const { return !(*this == other); }
};

// How many colours the terminal is told to use.
enum class TerminalColours { Palette256, TrueColour };

// 24-bit colour where COLORTERM says "truecolor" or "24bit" (null: unset),
// else xterm's 256 colours, which nearly every terminal takes.
TerminalColours ColoursFromColorterm(const char* colorterm);

// The colour of xterm's 256-colour palette nearest to `rgb` (0xRRGGBB), by
// the squared distance of red, green and blue: an index of the 6 x 6 x 6
// cube (16 to 231) or of the gray ramp (232 to 255). The first 16 are left
// out: users change them.
uint8_t NearestPaletteIndex(uint32_t rgb);

// Scales a picture of width x height pixels of four bytes (red, green, blue,
// ignored), rows top first, into `columns` x `rows` cells at `cells` (row
// after row, `columns` cells each): each cell's upper and lower colour is the
// rounded average of the pixels whose centres fall in its upper and lower
// half. Where the cells are finer than the pixels, a half takes the pixel it
// lies on. Sizes below 1 give nothing.
void ScalePictureToCells(const unsigned char* pixels, int width, int height, int columns, int rows,
                         TerminalCell* cells);

// One character of text as the terminal shows it, and how many columns it
// takes (1 or 2).
struct ShownCharacter {
    char32_t glyph;
    int width;
};
// The bytes of a text (a path holds any bytes) as characters a terminal
// shows safely: UTF-8 decoded; control characters, bytes that are not UTF-8
// and characters without a width of their own (combining marks) become "?",
// so that no byte of a name can move the cursor or change the terminal.
std::vector<ShownCharacter> ShownText(std::string_view bytes);

// Writes the characters into a row of cells from `column` on, in the
// terminal's own colours, as far as they fit before `columns` (a character
// two columns wide that would not fit is left out); returns the column after
// the last one written.
int PutTextInRow(const std::vector<ShownCharacter>& text, TerminalCell* row, int column, int columns);

// The strip along the bottom, a row of `columns` cells in the terminal's own
// colours: `left` (the path) at the left and `right` (the progress) at the
// right, two columns apart at least. A left text too long for the row keeps
// its end behind "..."; the right text is left out when it would leave the
// left one less than half the row.
void PutStripInRow(std::string_view left, std::string_view right, TerminalCell* row, int columns);

// Draws cells in a terminal and remembers what it drew, so that each paint
// writes only the cells that differ. The terminal's pen (the colours set)
// and cursor are taken to be as the last paint left them: nothing else may
// write to the terminal between paints, or Forget must be called.
class TerminalPainter {
public:
    explicit TerminalPainter(TerminalColours colours) : colours_(colours) {}

    // The terminal's size in cells; what was drawn is forgotten.
    void Resize(int columns, int rows);
    // What the terminal shows is no longer known (it was written to, or
    // cleared): the next paint writes every cell.
    void Forget();
    // Appends to `out` what makes the terminal show `cells` (Columns() x
    // Rows() of them, row after row): for each cell that differs from what
    // was drawn, a cursor move where the cursor is not already there, the
    // colours where the pen has other ones, and the character.
    void Paint(const std::vector<TerminalCell>& cells, std::string& out);

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    TerminalColours Colours() const { return colours_; }

private:
    TerminalCell AsDrawn(const TerminalCell& cell) const;
    void MoveTo(int row, int column, std::string& out);
    void SetPen(const TerminalCell& cell, std::string& out);

    TerminalColours colours_;
    int columns_ = 0;
    int rows_ = 0;
    // What the terminal shows, with colours as they were written (palette
    // indices in 256 colours); a glyph of kUnknown where nothing is known.
    std::vector<TerminalCell> shown_;
    bool penKnown_ = false;
    uint32_t penUpper_ = 0;
    uint32_t penLower_ = 0;
    bool cursorKnown_ = false;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
};

// A terminal emulator (libvterm) that the tests feed what the program wrote
// to its pseudo-terminal, and read back as a screen: each cell's characters
// and colours, the rows' text, whether the alternate screen is on and the
// cursor shown, and the screen rendered as a picture. Any correct way of
// drawing passes a test that reads the screen, where matching the escape
// sequences would hold the program to one way.
//
// One thread at a time; the emulator lives as long as the object.
#pragma once

#include "x_display.h"

#include <string>

struct VTerm;
struct VTermScreen;

namespace testing_support {

struct TerminalColour {
    bool isDefault = true;  // the terminal's own colour
    // As libvterm shows it; where a palette index was given, the index too
    // (libvterm's palette is not xterm's: a test of 256 colours compares
    // indices, but for the pure ones, on which both agree).
    unsigned char r = 0, g = 0, b = 0;
    int index = -1;

    bool is(unsigned char red, unsigned char green, unsigned char blue) const {
        return !isDefault && r == red && g == green && b == blue;
    }
};

struct EmulatedCell {
    std::string text;  // the cell's characters in UTF-8; "" for an empty cell
    bool secondColumn = false;  // the second column of a character two columns wide
    TerminalColour foreground;
    TerminalColour background;
};

class TerminalEmulator {
public:
    TerminalEmulator(int columns, int rows);
    ~TerminalEmulator();
    TerminalEmulator(const TerminalEmulator&) = delete;
    TerminalEmulator& operator=(const TerminalEmulator&) = delete;

    // Takes bytes as the terminal would, in order.
    void feed(const std::string& bytes);
    void resize(int columns, int rows);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    EmulatedCell cell(int row, int column) const;
    // The row's characters, an empty cell as a space (and nothing for the
    // second column of a wide character).
    std::string rowText(int row) const;
    bool alternateScreen() const { return alternateScreen_; }
    bool cursorVisible() const { return cursorVisible_; }
    // The colours that text written now would take are the terminal's own.
    bool penIsDefault() const;

    // The screen as a picture, each cell `cellWidth` x `cellHeight` pixels: a
    // cell of the upper-half block shows its foreground over its background;
    // text is written in the program's bitmap font, in the cell's foreground
    // (light gray for the terminal's own), on its background (black).
    RgbImage render(int cellWidth = 8, int cellHeight = 16) const;

private:
    struct Callbacks;  // libvterm's, which follow the terminal's properties
    friend struct Callbacks;

    VTerm* terminal_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int columns_;
    int rows_;
    bool alternateScreen_ = false;
    bool cursorVisible_ = true;
};

}  // namespace testing_support

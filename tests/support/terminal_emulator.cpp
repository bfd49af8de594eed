/*
 * Wraps libvterm as a screen tests can inspect. Fed bytes update libvterm's screen; cell() turns
 * one cell into UTF-8 text and RGB colours, which rowText() and render() build on, and a
 * settermprop callback copies the alternate-screen and cursor-visible properties into fields as
 * they change. render() paints each cell's background, then either the top half for the upper-half
 * block or one ASCII glyph in the foreground colour.
 */
#include "terminal_emulator.h"

#include "display_test_support.h"

#include <vterm.h>

#include <algorithm>

namespace testing_support {

namespace {

// Used in render() in place of the terminal's default foreground and background.
constexpr unsigned char kOwnForeground[3] = {200, 200, 200};
constexpr unsigned char kOwnBackground[3] = {0, 0, 0};

// Encodes one code point as UTF-8 in one to four bytes; 0xE9 gives 0xC3 0xA9.
void appendUtf8(std::string& out, uint32_t code) {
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

TerminalColour colourOf(VTermScreen* screen, VTermColor colour, bool isDefault) {
    TerminalColour shown;
    shown.isDefault = isDefault;
    // The index is read before the conversion rewrites the colour as RGB.
    if (VTERM_COLOR_IS_INDEXED(&colour)) shown.index = colour.indexed.idx;
    vterm_screen_convert_color_to_rgb(screen, &colour);
    shown.r = colour.rgb.red;
    shown.g = colour.rgb.green;
    shown.b = colour.rgb.blue;
    return shown;
}

void fill(RgbImage& image, int left, int top, int width, int height, const unsigned char rgb[3]) {
    // Clipped at the image's edges, so a rectangle may reach past them.
    for (int y = top; y < top + height && y < image.height; ++y)
        for (int x = left; x < left + width && x < image.width; ++x) std::copy(rgb, rgb + 3, image.at(x, y));
}

}  // namespace

struct TerminalEmulator::Callbacks {
    static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<TerminalEmulator*>(user);
        if (prop == VTERM_PROP_ALTSCREEN) self->alternateScreen_ = value->boolean != 0;
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean != 0;
        return 1;
    }
};

TerminalEmulator::TerminalEmulator(int columns, int rows) : columns_(columns), rows_(rows) {
    terminal_ = vterm_new(rows, columns);
    vterm_set_utf8(terminal_, 1);
    screen_ = vterm_obtain_screen(terminal_);
    // Static so it outlives the screen that keeps its address; every emulator installs the same
    // function and is told apart by the `this` passed as user data.
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = Callbacks::setTermProp;
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Gives the alternate screen its own buffer, so leaving it brings back the main screen's
    // contents.
    vterm_screen_enable_altscreen(screen_, 1);
    // Callbacks are set before the hard reset, so properties it sets are reported.
    vterm_screen_reset(screen_, 1);
}

TerminalEmulator::~TerminalEmulator() { vterm_free(terminal_); }

void TerminalEmulator::feed(const std::string& bytes) {
    if (!bytes.empty()) vterm_input_write(terminal_, bytes.data(), bytes.size());
}

void TerminalEmulator::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    // libvterm takes rows before columns.
    vterm_set_size(terminal_, rows, columns);
}

EmulatedCell TerminalEmulator::cell(int row, int column) const {
    VTermScreenCell raw{};
    EmulatedCell cell;
    // Outside the screen the cell stays empty, with default colours.
    if (!vterm_screen_get_cell(screen_, VTermPos{row, column}, &raw)) return cell;
    // libvterm marks the second column of a wide character with -1.
    cell.secondColumn = raw.chars[0] == uint32_t(-1);
    // A cell may hold a base character and combining ones, up to VTERM_MAX_CHARS_PER_CELL, ending
    // at the first zero.
    for (int i = 0; !cell.secondColumn && i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i)
        appendUtf8(cell.text, raw.chars[i]);
    cell.foreground = colourOf(screen_, raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
    cell.background = colourOf(screen_, raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
    return cell;
}

std::string TerminalEmulator::rowText(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
        const EmulatedCell shown = cell(row, column);
        // A wide character's text appears once, from its first column.
        if (!shown.secondColumn) text += shown.text.empty() ? " " : shown.text;
    }
    return text;
}

bool TerminalEmulator::penIsDefault() const {
    VTermState* state = vterm_obtain_state(terminal_);
    VTermValue foreground{}, background{};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &foreground);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background);
    return VTERM_COLOR_IS_DEFAULT_FG(&foreground.color) && VTERM_COLOR_IS_DEFAULT_BG(&background.color);
}

RgbImage TerminalEmulator::render(int cellWidth, int cellHeight) const {
    // All bytes start at zero; at the default 8 x 16 an 80 x 24 screen gives 640 x 384 pixels.
    RgbImage image{columns_ * cellWidth, rows_ * cellHeight,
                   std::vector<unsigned char>(size_t(columns_) * cellWidth * rows_ * cellHeight * 3, 0)};
    const std::string upperHalf = "\xE2\x96\x80";
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            const EmulatedCell shown = cell(row, column);
            const unsigned char foreground[3] = {shown.foreground.r, shown.foreground.g, shown.foreground.b};
            const unsigned char background[3] = {shown.background.r, shown.background.g, shown.background.b};
            const unsigned char* back = shown.background.isDefault ? kOwnBackground : background;
            const unsigned char* fore = shown.foreground.isDefault ? kOwnForeground : foreground;
            const int left = column * cellWidth, top = row * cellHeight;
            fill(image, left, top, cellWidth, cellHeight, back);
            if (shown.text == upperHalf) {
                // With a height of 16 the top 8 rows take the foreground; an odd height leaves the
                // extra row as background.
                fill(image, left, top, cellWidth, cellHeight / 2, fore);
            } else if (shown.text.size() == 1 && shown.text[0] > ' ') {
                // The glyph drawn apart, then put in the cell in its colour.
                RgbImage glyph = display_testing::filledPicture(cellWidth + 4, cellHeight, 0, 0, 0);
                // Drawn on a picture wider than the cell and copied only to the cell's width, so
                // ink beyond it is dropped.
                display_testing::drawExpectedTextAt(glyph, 1, 1, shown.text);
                for (int y = 0; y < cellHeight; ++y)
                    for (int x = 0; x < cellWidth; ++x) {
                        const unsigned char* ink = glyph.at(x, y);
                        // Any non-black glyph pixel counts as ink; multi-byte text other than the
                        // block gets no glyph.
                        if (ink[0] | ink[1] | ink[2]) std::copy(fore, fore + 3, image.at(left + x, top + y));
                    }
            }
        }
    }
    return image;
}

}  // namespace testing_support

// The pictures in a terminal, the window's twin for a run without one
// (--display terminal): what the terminal is to show, from a plain
// description of it (TerminalScene) that the caller makes from what it
// plays. The picture (pixels in any style, as the display record built
// them) fills every row but the last, scaled to the terminal's cells
// (terminal_picture.h); the last row is the strip, in the terminal's own
// text: the path (after the pause marker while paused) at the left, and at
// the right the progress. While the t key (or --map) has it shown, the map
// band of the file being played lies over the picture's top row, a cell a
// column of the band (map_colours.h gives the colours, measured at the
// terminal's columns); while the h key has them shown, the keys that work
// here (key_table.h) are listed over the top left, below the band.
//
// This module only makes the output that draws it, writing the cells that
// changed since the last draw; terminal_display.h says its size and sends
// the output to the terminal's screen (terminal_screen.h).
//
// Main thread only.
#pragma once

#include "terminal_picture.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The map band's marker in the terminal: one cell, where play is heard.
constexpr int kTerminalMapMarkerCells = 1;

// What the terminal is to show, as plain values.
struct TerminalScene {
    // The picture: width x height pixels of four bytes (red, green, blue,
    // ignored), rows top first. Read only when a picture was taken since
    // the last draw (PictureTaken), or the terminal's size changed.
    const unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // The strip: the path (after the pause marker while paused), and at the
    // right the progress.
    std::string_view stripLeft;
    std::string_view stripRight;
    // The keys listed over the picture (the h key).
    bool keysShown = false;
    // The map band while it is shown: a colour (0xRRGGBB) a column, as many
    // as the terminal's columns as drawn (TerminalPresentation::Columns);
    // empty (or of another length) while it is hidden.
    std::vector<uint32_t> band;
};

class TerminalPresentation {
public:
    // The colours the terminal is told to use (terminal_picture.h).
    void SetColours(TerminalColours colours);
    // The terminal's size in cells (at most 1000 x 500 are drawn). What it
    // shows is not known: the next draw writes every cell.
    void Resize(int columns, int rows);
    // What the terminal shows is not known (a key asked for a redraw): the
    // next draw writes every cell.
    void Forget();
    // The picture's pixels are new, to be drawn next.
    void PictureTaken();
    // The terminal's columns as drawn: the map band's width.
    int Columns() const { return painter_.Columns(); }
    // Appends to `out` what makes the terminal show the scene: the present
    // picture, the strip, the map band and the keys if shown; nothing when
    // none of these has changed since the last draw. Before the first
    // picture the picture's rows are black.
    void Draw(const TerminalScene& scene, std::string& out);

private:
    void Compose(const TerminalScene& scene);

    TerminalPainter painter_{TerminalColours::Palette256};
    std::vector<TerminalCell> picture_;  // the picture scaled to every row but the last
    std::vector<TerminalCell> cells_;    // what the terminal is to show
    bool pictureTaken_ = false;          // a picture has been taken since the start
    bool pictureChanged_ = true;         // picture_ is to be scaled again
    bool drawn_ = false;                 // what is drawn is what cells_ holds
    std::string stripLeft_;
    std::string stripRight_;
    bool keysShown_ = false;
    std::vector<TerminalCell> band_;  // the map band as drawn; empty while it is hidden
};

// The pictures in a terminal, the window's twin for a run without one
// (--display terminal): what the terminal is to show, made from the display
// record. The picture as the record built it (its pixel buffer, in any style)
// fills every row but the last, scaled to the terminal's cells
// (terminal_picture.h); the last row is the strip, in the terminal's own
// text: the path (after the pause marker while paused) at the left, and at
// the right what the caller gives (the title's progress). While the t key
// (or --map) has it shown, the map band of the file being played lies over
// the picture's top row, a cell a column of the band (map_band.h tells the
// band; the sampler measures it at the terminal's columns); while the h key
// has them shown, the keys that work here are listed over the top left,
// below the band.
//
// This module only makes the output that draws it, writing the cells that
// changed since the last draw; the driver owns the terminal, says its size
// and writes the output (terminal_screen.h).
//
// Main thread only, as the record is.
#pragma once

#include "data_video.h"
#include "terminal_picture.h"

#include <string>
#include <string_view>
#include <vector>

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
    // The record's pixel buffer holds a new picture, to be drawn next.
    void PictureTaken();
    // The terminal's columns as drawn: the map band's width.
    int Columns() const { return painter_.Columns(); }
    // Appends to `out` what makes the terminal show the present picture, the
    // strip with `right` at its right, the map band and the keys if shown;
    // nothing when none of these has changed since the last draw. Before the
    // first picture the picture's rows are black.
    void Draw(const DataVideo& video, std::string_view right, std::string& out);

private:
    void Compose(const DataVideo& video);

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

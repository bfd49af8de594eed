// The pictures in the terminal, for the live loop (--display terminal): the
// choice of the terminal (standard output, when it is one that can draw and
// this process is in its foreground), and each cycle, what the terminal is to
// show (terminal_presentation.h) sent to it through its screen
// (terminal_screen.h), after a resize or a return from Ctrl+Z drawn whole.
// The caller says what is to be shown, as a TerminalScene.
//
// Main thread only.
#pragma once

#include "terminal_presentation.h"

#include <string>

class TerminalDisplay {
public:
    // Takes the terminal's screen for the pictures, with the handlers that
    // put it back on every way out, in the colours COLORTERM allows; false,
    // with one line saying why, when the terminal cannot have them: standard
    // output is not a terminal (said as NotATerminal where the terminal was
    // `asked` for, else as NoDisplay), or TERM is dumb or unset. `wakeLoop`
    // wakes the loop from a signal handler (TakeTerminalScreen).
    bool Open(bool asked, void (*wakeLoop)());
    // Follows a resize (or the screen taken again after Ctrl+Z) and sends
    // what the terminal has yet to take; true when a draw may follow: the
    // screen is shown and has taken all that was sent, so that the terminal
    // always gets the latest picture.
    bool ReadyToDraw();
    // Draws what has changed since the last draw (a new picture, the strip,
    // the keys or the band shown or hidden) and sends it; after ReadyToDraw.
    void Draw(const TerminalScene& scene);
    // True while the terminal has yet to take what was sent: the loop comes
    // back soon to send more.
    bool OutputWaits() const;
    // The terminal's columns as drawn: the map band's width.
    int Columns() const { return presentation_.Columns(); }
    // What the terminal shows is not known (a key asked for a redraw): the
    // next draw writes every cell.
    void Forget() { presentation_.Forget(); }
    // The scene's picture is a new one, to be drawn next.
    void PictureTaken() { presentation_.PictureTaken(); }

private:
    TerminalPresentation presentation_;
    // What goes out before the next draw's cells.
    std::string out_;
};

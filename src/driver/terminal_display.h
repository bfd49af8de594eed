// The pictures in the terminal, for the live loop (Display::Terminal): the
// choice of the terminal (standard output, when it is one that can draw and
// this process is in its foreground), and each cycle, what the terminal is to
// show (terminal_presentation.h) sent to it through its screen
// (terminal_screen.h), after a resize or a return from Ctrl+Z drawn whole.
//
// Main thread only.
#pragma once

#include "play_options.h"
#include "live_player.h"

// Takes the terminal's screen for the pictures and sets the player's display
// to it, at the options' picture size; false, with one line saying why, when
// the terminal cannot have them: standard output is not a terminal (said as
// NotATerminal where the terminal was `asked` for, else as NoDisplay), or
// TERM is dumb or unset.
bool OpenTerminalDisplay(LivePlayer& p, const PlayOptions& options, bool asked);
// Follows a resize (or the screen taken again after Ctrl+Z), sends what the
// terminal has yet to take, then draws what has changed since the last
// cycle: a new picture, the strip (the path, and the title's progress, or
// for a few seconds the last line said), the keys shown or hidden.
void DrawInTerminal(LivePlayer& p);
// True while the terminal has yet to take what was sent: the loop comes back
// soon to send more.
bool TerminalOutputWaits(const Player& p);

// The pictures in the terminal as the live loop shows them
// (Display::Terminal): the terminal's display (terminal_display.h) opened
// for the player, and each cycle the scene it draws, made of what the
// player shows: the picture in the pixel buffer, the path in the strip with
// the title's progress at its right (or for a few seconds the last line
// said), the keys and the map band when shown.
//
// Main thread only.
#pragma once

#include "live_player.h"
#include "play_options.h"

// Takes the terminal's screen for the pictures and sets the player's display
// to it, at the options' picture size; false, with one line saying why, when
// the terminal cannot have them (TerminalDisplay::Open).
bool OpenTerminalDisplay(LivePlayer& p, const PlayOptions& options, bool asked);
// Draws in the terminal what has changed since the last cycle, once it has
// taken what was sent before: a new picture, the strip, the keys or the
// band.
void DrawInTerminal(LivePlayer& p);
// True while the terminal has yet to take what was sent: the loop comes back
// soon to send more.
bool TerminalOutputWaits(const LivePlayer& p);

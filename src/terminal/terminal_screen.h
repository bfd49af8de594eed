// The terminal's screen while the pictures are drawn on it (--display
// terminal): the alternate screen, so that what the terminal showed before
// comes back whole; the cursor hidden; wrapping at the right margin off, so
// that no write scrolls; the size, which SIGWINCH says has changed; and the
// descriptor the pictures go out through, which never blocks the loop.
// Lines the program says meanwhile are held, and go out once the screen is
// given back (HoldTerminalLines, messages.h): on the alternate screen they
// would scroll the pictures and be lost with it.
//
// This module is the one place that changes the terminal's screen, and it
// puts it back (main screen, cursor shown, colours reset, wrapping on) on
// every way out: ReleaseTerminalScreen, and at exit, a crash signal,
// Ctrl+\ and Ctrl+Z through the terminal's handlers (terminal_keys.h), which call
// the two ...ForSignal functions. It takes the screen again when the process
// continues in the terminal's foreground. Its own handler is SIGWINCH's.
//
// Main thread, but for the ...ForSignal functions, which use only
// async-signal-safe calls (write, tcgetpgrp, getpgrp, and the loop's wake)
// and may run in a signal handler on any thread.
#pragma once

#include <string>

// Whether standard output is a terminal, where the pictures could go.
bool OutputIsATerminal();
// Takes the screen when standard output is a terminal with this process in
// its foreground; false, with nothing changed, otherwise. Harmless to repeat.
// `wakeLoop` wakes the loop that draws, from a signal handler, once the
// terminal is resized or the screen is taken again: it must be
// async-signal-safe.
bool TakeTerminalScreen(void (*wakeLoop)());
// Gives the screen back as it was and says the lines held meanwhile.
// Harmless to repeat, and without effect when it was not taken.
void ReleaseTerminalScreen();

// Puts the main screen back for a signal that stops or ends the process,
// without giving up the screen: a half-written escape sequence is cancelled
// first.
void PutScreenBackForSignal();
// Takes the alternate screen again when the process continues in the
// foreground, and has the pictures drawn whole.
void TakeScreenAgainForSignal();

// True while the pictures may be drawn: the screen is taken and shown (not
// while Ctrl+Z has it put back, nor while the process is in the background).
bool TerminalScreenShown();
// True once after the terminal was resized or its screen taken again: what
// it shows is not known, and the pictures must be drawn whole.
bool TerminalScreenChanged();

struct TerminalSize {
    int columns;
    int rows;
};
// The terminal's size in cells; 80 x 24 when the terminal does not say.
TerminalSize TerminalScreenSize();

// Sends what the terminal takes now of `bytes` after what is still pending,
// and keeps the rest for SendPendingToScreen: a slow terminal (over ssh)
// never holds the loop up.
void SendToScreen(const std::string& bytes);
// Sends what the terminal takes now of what is pending; true when nothing
// is left.
bool SendPendingToScreen();
bool ScreenOutputPending();
// Drops what is pending, for a screen that is to be drawn whole again.
void DropScreenOutput();

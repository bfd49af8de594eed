// The player's keys typed on the terminal, for a run without a window. They
// come from standard input when it is a terminal; when standard input is
// played or read as a list of paths (and is not itself a terminal, whose
// typed bytes are then what is played), from the controlling terminal,
// /dev/tty, as less takes them. While they are taken, that terminal (with
// this process in its foreground) is in non-canonical mode without echo: each
// key acts as it is typed and nothing typed shows. The terminal's signal
// characters keep their signals: Ctrl+C still interrupts, Ctrl+\ quits,
// Ctrl+Z stops.
//
// This module is the one place that changes the terminal's mode, and it puts
// back the settings it found on every way out: ReleaseTerminalKeys, exit (and
// std::exit), a crash signal or Ctrl+\ (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGQUIT: the settings go back, then the signal takes its default
// course), and Ctrl+Z (back while the process is stopped; taken again when
// it continues in the foreground). SIGINT and SIGTERM are the driver's: they
// end the run, which then releases the keys. Its handlers for those signals
// and its exit hook put back the screen taken for pictures as well
// (terminal_screen.h), so that one set of handlers covers the terminal.
//
// Main thread: Take, Read, Watch and Release. The signal handlers use only
// async-signal-safe calls (tcgetpgrp, tcsetattr, kill, raise).
#pragma once

#include <SDL_keysym.h>

#include <string_view>
#include <vector>

// Whether standard input is the player's to read (played, or read as a list
// of paths), or free to be the keys' terminal.
enum class StandardInput { Free, Taken };

// Takes the keys from standard input, or, when it is taken, from the
// controlling terminal; false, with nothing changed, when that is not a
// terminal or this process is not in its foreground. Harmless to repeat.
bool TakeTerminalKeys(StandardInput standardInput = StandardInput::Free);
// The keys typed since the last call, in order; none while the keys are not
// taken or the process is in the background. Never waits.
std::vector<SDLKey> ReadTerminalKeys();
// Where the keys typed can be waited for: the terminal's descriptor while the
// keys are taken and this process has the terminal's foreground, else -1. And whether
// the keys are taken while the process is in the background, where nothing
// tells it when it is brought back: it has to look again before long.
struct TerminalKeysWatch {
    int descriptor;
    bool inBackground;
};
TerminalKeysWatch WatchTerminalKeys();
// Puts back the terminal's settings and the signal handlers as they were.
// Harmless to repeat, and without effect when the keys were not taken.
void ReleaseTerminalKeys();
// Installs the handlers and the exit hook that put the terminal back (its
// settings and its screen) on every way out; TakeTerminalKeys does it, and
// whoever takes the screen without the keys (standard input is not a
// terminal) does it too. ReleaseTerminalKeys removes the handlers.
void PutTerminalBackOnEveryWayOut();

// The SDL keys that bytes typed on a terminal stand for, as the window would
// have them: a printable character is the key of its lower-case self ("Q" is
// q, " " is space: SDL 1.2 names these keys by their characters); the
// arrows' escape sequences (ESC [ A, or ESC O A, to D) are the arrow keys;
// ESC [ 5 ~ and ESC [ 6 ~ are Page Up and Page Down; ESC [ H, ESC O H,
// ESC [ 1 ~ and ESC [ 7 ~ are Home. Other escape sequences (those with a
// modifier, such as ESC [ 1 ; 5 A, among them), control bytes and bytes from
// 128 up stand for no key.
std::vector<SDLKey> KeysFromTerminalBytes(std::string_view bytes);

// The keys the window and the terminal act on, as one table: each row names
// the key as a person presses it and says what it does. The window's key
// handling (presentation.cpp binds an action to each row), the terminal's
// list of keys (terminal_presentation.cpp), the --help text, the man
// page (generated from this table at build time), the user's guide and the help
// panel (its short texts) all come from, or are checked against, these rows;
// a new key is one row here and one binding there.
//
// Constant data with static lifetime; any thread may read it.
#pragma once

#include <SDL_keysym.h>

enum class KeyAction {
    Quit,
    ToggleFullscreen,
    Narrower,
    Wider,
    Shorter,
    Taller,
    Pause,
    Next,
    PreviousFile,
    Forward,
    Back,
    ForwardMinute,
    BackMinute,
    ToStart,
    ToggleMap,
    Save,
    Record,
    Help,
    NextFormat,
    Quieter,
    Louder,
    Mute,
    NextStyle,
    NextLayout,
    RowNarrower,
    RowWider,
    RowHalf,
    RowDouble,
    RowWidthFound,
    Redraw
};

// The braces, which SDL 1.2 has no keys of its own for: the window's keys
// give them for the characters { and } (Shift and the brackets on most
// keyboards), and the terminal's as typed.
constexpr SDLKey kLeftBraceKey = static_cast<SDLKey>('{');
constexpr SDLKey kRightBraceKey = static_cast<SDLKey>('}');

struct KeyRow {
    KeyAction action;
    SDLKey keys[2];       // the SDL keys that do it; SDLK_UNKNOWN where unused
    const char* name;     // as help texts show it: "q", "Left", "space, p"
    // What it does, one line (--help, the man page, the user's guide); names that
    // tables hold stand in it as placeholders, {styles}, {layouts} and
    // {format-cycle}, which those texts fill in (command_line.h, HelpMeaning).
    const char* meaning;
    // The same in a few words, for the help panel over the picture, where
    // two columns of rows must fit a 480 x 240 window: in the built-in font,
    // names up to 90 pixels wide and these up to 125 always fit, for up to
    // 26 lines. An empty text puts the row on the line of the row before,
    // whose panelName names both keys and whose text says both.
    const char* panel;
    const char* panelName = nullptr;  // the name on the panel, where not `name`
};

inline constexpr KeyRow kKeyRows[] = {
    {KeyAction::Quit, {SDLK_q, SDLK_UNKNOWN}, "q", "quit", "quit"},
    {KeyAction::ToggleFullscreen, {SDLK_f, SDLK_UNKNOWN}, "f", "switch between the window and fullscreen, where the pictures fill the screen", "fullscreen"},
    {KeyAction::Narrower, {SDLK_LEFT, SDLK_UNKNOWN}, "Left",
     "make the window 16 pixels narrower (down to {smallest-width})", "window width", "Left Right"},
    {KeyAction::Wider, {SDLK_RIGHT, SDLK_UNKNOWN}, "Right",
     "make the window 16 pixels wider (up to {largest-width} or the screen's width)", ""},
    {KeyAction::Shorter, {SDLK_UP, SDLK_UNKNOWN}, "Up",
     "make the window 16 pixels shorter (down to {smallest-height})", "window height", "Up Down"},
    {KeyAction::Taller, {SDLK_DOWN, SDLK_UNKNOWN}, "Down",
     "make the window 16 pixels taller (up to {largest-height} or the screen's height)", ""},
    {KeyAction::Pause, {SDLK_SPACE, SDLK_p}, "space, p",
     "pause; press again to play on from where it stopped", "pause, play on"},
    {KeyAction::Next, {SDLK_n, SDLK_UNKNOWN}, "n", "skip the rest of this file and play the next one", "next file"},
    {KeyAction::PreviousFile, {SDLK_b, SDLK_UNKNOWN}, "b", "play the file before this one from its start",
     "previous file"},
    {KeyAction::Forward, {SDLK_PERIOD, SDLK_UNKNOWN}, ".", "forward 10 seconds in the file", "forward 10 s"},
    {KeyAction::Back, {SDLK_COMMA, SDLK_UNKNOWN}, ",", "back 10 seconds in the file", "back 10 s"},
    {KeyAction::ForwardMinute, {SDLK_PAGEDOWN, SDLK_UNKNOWN}, "Page Down", "forward 1 minute in the file",
     "forward 1 min"},
    {KeyAction::BackMinute, {SDLK_PAGEUP, SDLK_UNKNOWN}, "Page Up", "back 1 minute in the file", "back 1 min"},
    {KeyAction::ToStart, {SDLK_HOME, SDLK_UNKNOWN}, "Home", "back to the first byte of the file", "file's start"},
    {KeyAction::ToggleMap, {SDLK_t, SDLK_UNKNOWN}, "t",
     "show or hide the map of the whole file across the top; click in it to play from there", "map of the file"},
    {KeyAction::Save, {SDLK_s, SDLK_UNKNOWN}, "s",
     "save the picture as noisebox-DATE-TIME.png here", "save the picture"},
    {KeyAction::Record, {SDLK_r, SDLK_UNKNOWN}, "r",
     "start or stop recording the sound into noisebox-DATE-TIME.wav here", "record the sound"},
    {KeyAction::Help, {SDLK_h, SDLK_UNKNOWN}, "h", "show or hide these keys over the picture", "show or hide this"},
    {KeyAction::NextStyle, {SDLK_v, SDLK_UNKNOWN}, "v",
     "show the next style: {styles}", "next picture style"},
    {KeyAction::NextLayout, {SDLK_l, SDLK_UNKNOWN}, "l",
     "lay the pixels out in the next layout: {layouts}", "rows or hilbert"},
    {KeyAction::RowNarrower, {SDLK_LEFTBRACKET, SDLK_UNKNOWN}, "[",
     "draw the rows 1 pixel narrower (in the rows layout)", "row 1 pixel less, more", "[ ]"},
    {KeyAction::RowWider, {SDLK_RIGHTBRACKET, SDLK_UNKNOWN}, "]",
     "draw the rows 1 pixel wider (up to the window's width)", ""},
    {KeyAction::RowHalf, {kLeftBraceKey, SDLK_UNKNOWN}, "{", "draw the rows half as wide", "row half, twice", "{ }"},
    {KeyAction::RowDouble, {kRightBraceKey, SDLK_UNKNOWN}, "}",
     "draw the rows twice as wide (up to the window's width)", ""},
    {KeyAction::RowWidthFound, {SDLK_w, SDLK_UNKNOWN}, "w",
     "switch the rows between the width found in each file and the window's width", "row found, window's"},
    {KeyAction::NextFormat, {SDLK_e, SDLK_UNKNOWN}, "e",
     "hear the bytes as the next sample format ({format-cycle})", "next sample format"},
    {KeyAction::Quieter, {SDLK_9, SDLK_UNKNOWN}, "9", "volume down by 10 percent", "volume down"},
    {KeyAction::Louder, {SDLK_0, SDLK_UNKNOWN}, "0", "volume up by 10 percent", "volume up"},
    {KeyAction::Mute, {SDLK_m, SDLK_UNKNOWN}, "m", "mute; press again to hear it at the volume before", "mute, unmute"},
    {KeyAction::Redraw, {SDLK_UNKNOWN, SDLK_UNKNOWN}, "any other key", "redraw the window", "redraw the window"},
};

// The row of a pressed key (modifiers are not looked at, so Shift+q is q),
// or null for a key that only redraws the window.
const KeyRow* FindKeyRow(SDLKey key);
// The lines of the help panel: a row's name (or panelName) and its panel
// text, the rows with an empty text left out, as their line says them.
struct PanelLine {
    const char* name;
    const char* text;
    KeyAction action;  // the first row's
};
inline constexpr int PanelLineCount() {
    int count = 0;
    for (const KeyRow& row : kKeyRows)
        if (!row.panel || row.panel[0] != '\0') ++count;
    return count;
}
inline constexpr int kPanelLineCount = PanelLineCount();
// The n-th line, 0 <= n < kPanelLineCount.
PanelLine PanelLineAt(int n);
// Whether an action changes the window itself (fullscreen, its size): where
// the pictures have no window (in the terminal, whose size rules), such keys
// do nothing.
bool ChangesTheWindow(KeyAction action);

// The keys the window acts on, as one table: each row names the key as a
// person presses it and says what it does. The window's key handling
// (presentation.cpp binds an action to each row), the --help text, the man
// page (generated from this table at build time) and the README all come
// from, or are checked against, these rows; a new key is one row here and one
// binding there.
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
    Save,
    Record,
    Help,
    NextFormat,
    Quieter,
    Louder,
    Mute,
    NextStyle,
    Redraw
};

struct KeyRow {
    KeyAction action;
    SDLKey keys[2];       // the SDL keys that do it; SDLK_UNKNOWN where unused
    const char* name;     // as help texts show it: "q", "Left", "space, p"
    const char* meaning;  // what it does, one line
};

inline constexpr KeyRow kKeyRows[] = {
    {KeyAction::Quit, {SDLK_q, SDLK_UNKNOWN}, "q", "quit"},
    {KeyAction::ToggleFullscreen, {SDLK_f, SDLK_UNKNOWN}, "f", "switch between window and fullscreen"},
    {KeyAction::Narrower, {SDLK_LEFT, SDLK_UNKNOWN}, "Left", "make the window 16 pixels narrower (down to 100)"},
    {KeyAction::Wider, {SDLK_RIGHT, SDLK_UNKNOWN}, "Right", "make the window 16 pixels wider (up to 800)"},
    {KeyAction::Shorter, {SDLK_UP, SDLK_UNKNOWN}, "Up", "make the window 16 pixels shorter (down to 100)"},
    {KeyAction::Taller, {SDLK_DOWN, SDLK_UNKNOWN}, "Down", "make the window 16 pixels taller (up to 600)"},
    {KeyAction::Pause, {SDLK_SPACE, SDLK_p}, "space, p", "pause; press again to play on from where it stopped"},
    {KeyAction::Next, {SDLK_n, SDLK_UNKNOWN}, "n", "skip the rest of this file and play the next one"},
    {KeyAction::Save, {SDLK_s, SDLK_UNKNOWN}, "s", "save the picture as noisebox-DATE-TIME.png here"},
    {KeyAction::Record, {SDLK_r, SDLK_UNKNOWN}, "r",
     "start or stop recording the sound into noisebox-DATE-TIME.wav here"},
    {KeyAction::Help, {SDLK_h, SDLK_UNKNOWN}, "h", "show or hide these keys over the picture"},
    {KeyAction::NextStyle, {SDLK_v, SDLK_UNKNOWN}, "v", "show the next style: rgbx, rgb, gray, class, entropy"},
    {KeyAction::NextFormat, {SDLK_e, SDLK_UNKNOWN}, "e",
     "hear the bytes as the next sample format (S16_BE ... FLOAT_BE)"},
    {KeyAction::Quieter, {SDLK_9, SDLK_UNKNOWN}, "9", "volume down by 10 percent"},
    {KeyAction::Louder, {SDLK_0, SDLK_UNKNOWN}, "0", "volume up by 10 percent"},
    {KeyAction::Mute, {SDLK_m, SDLK_UNKNOWN}, "m", "mute; press again to hear it at the volume before"},
    {KeyAction::Redraw, {SDLK_UNKNOWN, SDLK_UNKNOWN}, "any other key", "redraw the window"},
};

// The row of a pressed key (modifiers are not looked at, so Shift+q is q),
// or null for a key that only redraws the window.
const KeyRow* FindKeyRow(SDLKey key);

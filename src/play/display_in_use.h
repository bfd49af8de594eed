// Where the pictures go in a live run: the window, or the terminal; or
// nowhere. The driver sets the player's once, when the display is opened;
// the sound output reads it to say what goes on without sound.
//
// Main thread only.
#pragma once

// Without a window the keys come from the terminal (when standard input is one).
enum class Display { Window, Terminal, None };

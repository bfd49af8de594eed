// What the window system is told beside what SDL tells it.
//
// The title in UTF-8. SDL converts a title to the process's locale for
// X11, and the program never sets one, so it is "C": WM_NAME keeps only
// the title's ASCII (classic SDL 1.2 drops the rest; SDL 1.2 over SDL2,
// sdl12-compat, passes the bytes on as Latin-1), and _NET_WM_NAME, set only
// where the conversion to UTF-8 succeeds, keeps the last title that was all
// ASCII. So the title's UTF-8 is set as _NET_WM_NAME here, which is what
// window managers show.
//
// Fullscreen's place. Classic SDL 1.2 puts a fullscreen mode in a window of
// its own at the screen's top left. SDL 1.2 over SDL2 asks the window
// manager to make its window cover the screen; without one the window only
// takes the screen's size where it stood, mostly off the screen. So it is
// moved to the screen's top left here.
//
// The window's size as the window system has it: a resize from outside is
// told by events that may come late (setting a mode takes the window back
// to the size asked) or not at all (SDL 1.2's event queue holds 128).
//
// Main thread only (the thread that set the video mode), while SDL's video
// runs; nothing where SDL's video is not on X11.
#pragma once

// Whether the SDL 1.2 this runs on is the classic one rather than SDL 1.2
// over SDL2.
bool ClassicSdl();
// Sets the window's title and the icon's, and the title's UTF-8 as
// _NET_WM_NAME.
void SetWindowTitle(const char* title, const char* iconTitle);
// After a fullscreen mode is set: its window at the screen's top left.
void PlaceFullscreenWindow();
// The window's size now, in `width` and `height`; false, leaving them as
// they are, where it cannot be asked.
bool WindowSystemSize(int& width, int& height);

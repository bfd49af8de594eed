// Keeps key presses through SDL 1.2's video mode changes on X11, by defining
// XSync ahead of the X library (x11_key_events.cpp says how and why).
//
// Main thread, like every X call through SDL. Linked as an object file into
// every program that opens the real window.
#pragma once

// How the override makes its round trip to the X server: with the X library's
// own XSync, found behind the override, or, should that not be found, with a
// GetInputFocus request, which is the same round trip XSync makes.
enum class SyncRoundTrip { LibraryXSync, InputFocusRequest };

// The round trip the override uses: LibraryXSync wherever the X library was
// found, which is always the case where the program links it.
SyncRoundTrip XSyncRoundTrip();
// Makes the override use `roundTrip` from now on (InputFocusRequest only
// where the library's XSync was not found, or for tests).
void UseXSyncRoundTrip(SyncRoundTrip roundTrip);

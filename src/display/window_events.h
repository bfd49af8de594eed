// What the main loop needs to sleep until the window has something for it:
// the descriptor of the connection to the X server, which becomes readable
// when an event arrives, and whether events have already been read from it.
//
// Only classic SDL 1.2 on X11 is watched this way: it reads the window's
// events from that one connection, and only when the program pumps them.
// SDL 1.2 over SDL2 (sdl12-compat), another video driver, or no window give
// no descriptor, and the loop then looks for events on a short cycle instead.
//
// Main thread only (the thread that set the video mode), while the window is
// open.
#pragma once

// The descriptor to watch for window events, or -1 when there is none to watch.
int WindowEventDescriptor();
// True when events wait where the descriptor no longer shows them: read
// already into the X library's queue (a round trip for drawing reads every
// event sent before its reply) or into SDL's. Sends what is drawn first, so
// that nothing drawn waits in the X library while the loop sleeps.
bool WindowEventsWaiting();

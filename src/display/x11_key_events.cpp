// Keeps key presses through SDL 1.2's video mode changes on X11.
//
// Each time SDL 1.2's X11 driver sets a video mode (every arrow key and f
// does), it makes a round trip to the X server with XSync(display, True),
// which throws away every event the server has sent so far: it means to drop
// stale configure and expose events, but key presses and releases that are
// waiting go too, so presses made while the window changed size were lost.
//
// The program defines XSync itself, ahead of the X library: the round trip is
// the library's own, and a discarding sync then drops every waiting event but
// the key events, which stay in the queue in their order. A sync that keeps
// events passes straight through. Main thread (the only one
// that calls X through SDL); linked into the program as an object file,
// since nothing calls it by name.
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace {

using SyncFunction = int (*)(Display*, Bool);

SyncFunction RealSync() {
    static const auto real = reinterpret_cast<SyncFunction>(dlsym(RTLD_NEXT, "XSync"));
    return real;
}

Bool IsOtherThanKeyEvent(Display*, XEvent* event, XPointer) {
    return event->type != KeyPress && event->type != KeyRelease;
}

}  // namespace

extern "C" int XSync(Display* display, Bool discard) {
    const int result = RealSync()(display, False);  // every event sent so far is now queued
    XEvent dropped;
    if (discard)
        while (XCheckIfEvent(display, &dropped, IsOtherThanKeyEvent, nullptr)) {
        }
    return result;
}

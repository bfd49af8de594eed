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
// events passes straight through.
//
// This takes effect because Debian's classic SDL 1.2 links libX11 and calls
// XSync through the dynamic linker, which finds the program's definition
// first. (SDL 1.2 over SDL2, sdl12-compat, looks XSync up in the library it
// loads itself, so there the library's own runs.) The library's XSync is
// found behind the program's with RTLD_NEXT, or else in the loaded libX11
// itself; should neither find it, the round trip is made with GetInputFocus,
// the request XSync makes, rather than calling through a null pointer.
#include "x11_key_events.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace {

using SyncFunction = int (*)(Display*, Bool);

SyncFunction FindLibrarySync() {
    if (void* next = dlsym(RTLD_NEXT, "XSync")) return reinterpret_cast<SyncFunction>(next);
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return nullptr;
    auto sync = reinterpret_cast<SyncFunction>(dlsym(library, "XSync"));
    dlclose(library);  // only the reference taken here: the library stays loaded
    return sync;
}

// Looked up once, at the first sync.
SyncFunction LibrarySync() {
    static const SyncFunction sync = FindLibrarySync();
    return sync;
}

SyncRoundTrip chosenRoundTrip = SyncRoundTrip::LibraryXSync;

// Every event the server has sent before its reply is queued once it returns.
int RoundTrip(Display* display) {
    if (XSyncRoundTrip() == SyncRoundTrip::LibraryXSync) return LibrarySync()(display, False);
    Window focus;
    int revertTo;
    XGetInputFocus(display, &focus, &revertTo);
    return 1;
}

Bool IsOtherThanKeyEvent(Display*, XEvent* event, XPointer) {
    return event->type != KeyPress && event->type != KeyRelease;
}

}  // namespace

SyncRoundTrip XSyncRoundTrip() { return LibrarySync() ? chosenRoundTrip : SyncRoundTrip::InputFocusRequest; }

void UseXSyncRoundTrip(SyncRoundTrip roundTrip) { chosenRoundTrip = roundTrip; }

extern "C" int XSync(Display* display, Bool discard) {
    const int result = RoundTrip(display);
    XEvent dropped;
    if (discard)
        while (XCheckIfEvent(display, &dropped, IsOtherThanKeyEvent, nullptr)) {
        }
    return result;
}

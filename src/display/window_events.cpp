/*
 * Gives the main loop a descriptor to poll for window events, and a check for events already read
 * off it, only while classic SDL 1.2 draws on X11; otherwise the descriptor is -1 and only SDL's
 * queue is checked.
 */
#include "window_events.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "window_system.h"

namespace {

// The connection SDL reads the window's events from, or null.
Display* EventConnection() {
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !ClassicSdl()) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

}  // namespace

int WindowEventDescriptor() {
    Display* display = EventConnection();
    return display ? ConnectionNumber(display) : -1;
}

bool WindowEventsWaiting() {
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0) return true;
    Display* display = EventConnection();
    // QueuedAfterFlush sends pending output before counting.
    return display && XEventsQueued(display, QueuedAfterFlush) > 0;
}

// DrawingState: what the display's drawing (presentation.h, help_panel.h,
// map_band.h) keeps from one draw to the next, for the life of the window:
// the strip's text as drawn, what the map band was drawn from, and the
// surfaces kept under the strip, the help panel and the band, with the pixel
// buffer seen as a picture. Only those modules use it; it owns the surfaces
// and frees them when it goes.
//
// Main thread only. It lives in the display record for the life of the
// process.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "filename_strip.h"

struct DrawingState {
    DrawingState() = default;
    ~DrawingState();
    DrawingState(const DrawingState&) = delete;
    DrawingState& operator=(const DrawingState&) = delete;

    // What the strip shows now: the path, after the pause marker while
    // paused. The strip is drawn again only when that changes or the
    // whole window is redrawn.
    char strip[kStripTextBytes] = {};
    // What the map band on the screen was drawn from, and when
    // (SDL_GetTicks), so that it is drawn again only when that changes.
    struct {
        int marker = -1;
        int measured = -1;
        uint64_t fileId = 0;
        int columns = 0;
        uint32_t at = 0;
    } map;
    // The picture's own rows under the filename strip, as last drawn;
    // made again when the window's width or depth changes.
    SDL_Surface* stripUnderlay = nullptr;
    // What lies under the help panel while it is shown.
    SDL_Surface* helpUnderlay = nullptr;
    // The picture's own rows under the map band, as last drawn.
    SDL_Surface* mapUnderlay = nullptr;
    // The pixel buffer seen as a picture of the present size, made again
    // only when the size or depth changes, so that showing a picture
    // allocates nothing.
    SDL_Surface* pictureSurface = nullptr;
};

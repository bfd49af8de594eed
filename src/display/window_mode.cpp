/*
 * Holds the numbers a window mode is set from and keeps every asked size within the pictures'
 * range, and within the screen once its size is known. Ask keeps the clamped request and derives
 * the window's size through Fit; ReadScreenSize fills in the screen size that Fit and
 * FullscreenSize then use. A size asked from outside waits in AskFromOutside until
 * TakeAskedFromOutside hands it over once.
 */
#include "window_mode.h"

#include <algorithm>

#include "window_size.h"

namespace {

// Both bounds are inclusive: Clamp(50, 100, 7680) gives 100.
int Clamp(int value, int low, int high) {
    if (value > high) return high;
    if (value < low) return low;
    return value;
}

}  // namespace

void WindowMode::SetSize(int w, int h) {
    width = w;
    height = h;
}

void WindowMode::SetDepth(int d) { depth = Clamp(d, kMinDepth, kMaxDepth); }

void WindowMode::Ask(int w, int h, int& fitWidth, int& fitHeight) {
    askedWidth = Clamp(w, kMinWidth, kMaxWidth);
    askedHeight = Clamp(h, kMinHeight, kMaxHeight);
    Fit(askedWidth, askedHeight, fitWidth, fitHeight);
}

void WindowMode::Fit(int w, int h, int& fitWidth, int& fitHeight) const {
    fitWidth = Clamp(w, kMinWidth, kMaxWidth);
    fitHeight = Clamp(h, kMinHeight, kMaxHeight);
    // A width of 9000 on a 1920 screen becomes 7680, then 1920; on a screen narrower than
    // kMinWidth the range's minimum wins.
    if (screenWidth > 0) fitWidth = std::max(kMinWidth, std::min(fitWidth, screenWidth));
    if (screenHeight > 0) fitHeight = std::max(kMinHeight, std::min(fitHeight, screenHeight));
}

void WindowMode::SetWindowSize(int w, int h) {
    windowWidth = w;
    windowHeight = h;
}

// The desktop's size, as SDL finds it before the first mode is set (it is
// the size of the mode set after that); else the largest fullscreen mode;
// else unknown (0 x 0), and windows are then kept to the range alone.
void WindowMode::ReadScreenSize() {
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (info && info->current_w > 0 && info->current_h > 0) {
        KnowScreenSize(info->current_w, info->current_h);
        return;
    }
    SDL_Rect** modes = SDL_ListModes(nullptr, SDL_FULLSCREEN);
    // SDL_ListModes gives -1 when any size is allowed and null when none is, and lists its modes
    // largest first.
    if (modes && modes != reinterpret_cast<SDL_Rect**>(-1) && modes[0]) KnowScreenSize(modes[0]->w, modes[0]->h);
}

void WindowMode::KnowScreenSize(int w, int h) {
    screenWidth = w;
    screenHeight = h;
}

void WindowMode::FullscreenSize(int& w, int& h) const {
    // With the screen unknown, the present picture size is used instead.
    w = Clamp(screenWidth > 0 ? screenWidth : width, kMinWidth, kMaxWidth);
    h = Clamp(screenHeight > 0 ? screenHeight : height, kMinHeight, kMaxHeight);
}

void WindowMode::SetFullscreen(bool on) {
    fullscreen = on ? 1 : 0;
    flags = on ? SDL_FULLSCREEN | SDL_ANYFORMAT : SDL_RESIZABLE | SDL_ANYFORMAT;
}

void WindowMode::AskFromOutside(int w, int h) {
    // In fullscreen the request is dropped; otherwise a newer one overwrites any not yet taken.
    if (fullscreen) return;
    sizeAsked = true;
    askedFromOutsideWidth = w;
    askedFromOutsideHeight = h;
    sizeAskedAt = SDL_GetTicks();
}

bool WindowMode::TakeAskedFromOutside(int& w, int& h) {
    if (!sizeAsked) return false;
    // Cleared first, so each asked size is given out only once.
    sizeAsked = false;
    w = askedFromOutsideWidth;
    h = askedFromOutsideHeight;
    return true;
}

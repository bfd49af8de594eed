// WindowMode: the numbers the window's mode is set from and the rules they
// keep. The pictures' size and depth (the mode's, or without SDL's video the
// pictures' alone), whether the window is fullscreen and the flags its modes
// are set with, the window's own size (kept while fullscreen, for the way
// back), the size last asked for it, the screen's size, and a size asked
// from outside (a resize with the mouse) until it is taken. Sizes asked are
// kept within the pictures' range (window_size.h) and, once its size is
// known, the screen. Setting the mode itself (SDL_SetVideoMode) is the
// display record's, which holds one of these.
//
// Main thread only. It lives in the display record for the life of the
// process.
#pragma once

#include <SDL.h>

#include <cstdint>

constexpr int kMinDepth = 16;
constexpr int kMaxDepth = 32;
// The size before Init or ReInit gives the window one.
constexpr int kFirstWidth = 800;
constexpr int kFirstHeight = 600;

class WindowMode {
public:
    // The pictures' size and depth; the depth is kept within 16 ... 32 bits.
    int Width() const { return width; }
    int Height() const { return height; }
    int Depth() const { return depth; }
    void SetSize(int w, int h);
    void SetDepth(int d);

    // Keeps `w` x `h`, within the range, as the size asked for the window,
    // and gives the size the window may have: that, within the screen.
    void Ask(int w, int h, int& fitWidth, int& fitHeight);
    int AskedWidth() const { return askedWidth; }
    int AskedHeight() const { return askedHeight; }
    // A window's size: within the range, and, once the screen's size is
    // known, within the screen.
    void Fit(int w, int h, int& fitWidth, int& fitHeight) const;

    // The window's size, in fullscreen the one to come back to.
    int WindowWidth() const { return windowWidth; }
    int WindowHeight() const { return windowHeight; }
    void SetWindowSize(int w, int h);

    // The screen's size, 0 x 0 while not known. ReadScreenSize asks SDL's
    // video, which is to be running.
    int ScreenWidth() const { return screenWidth; }
    int ScreenHeight() const { return screenHeight; }
    void ReadScreenSize();
    void KnowScreenSize(int w, int h);

    // Whether the window is fullscreen, and the flags its modes are set with.
    int Fullscreen() const { return fullscreen; }
    uint32_t Flags() const { return flags; }
    // The pictures' size in fullscreen: the screen's where it is known, else
    // the pictures' size now, within the range.
    void FullscreenSize(int& w, int& h) const;
    void SetFullscreen(bool on);

    // A size asked from outside: the last of several, with when it came
    // (SDL_GetTicks); nothing in fullscreen. TakeAskedFromOutside gives it
    // once and forgets it; false when none waits.
    void AskFromOutside(int w, int h);
    bool SizeAsked() const { return sizeAsked; }
    uint32_t SizeAskedAt() const { return sizeAskedAt; }
    bool TakeAskedFromOutside(int& w, int& h);
    void ForgetAskedFromOutside() { sizeAsked = false; }

private:
    int32_t depth = 32;
    int32_t width = kFirstWidth;
    int32_t height = kFirstHeight;
    int32_t fullscreen = 0;
    uint32_t flags = SDL_RESIZABLE;
    int windowWidth = kFirstWidth;
    int windowHeight = kFirstHeight;
    int askedWidth = kFirstWidth;
    int askedHeight = kFirstHeight;
    int screenWidth = 0;
    int screenHeight = 0;
    bool sizeAsked = false;
    int askedFromOutsideWidth = 0;
    int askedFromOutsideHeight = 0;
    uint32_t sizeAskedAt = 0;
};

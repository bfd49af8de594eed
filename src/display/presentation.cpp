#include "presentation.h"

#include <cstdio>
#include <cstring>

#include "font.h"
#include "frame_surface.h"
#include "key_table.h"

namespace {

constexpr int kResizeStep = 16;

// What each row of the key table does.
struct KeyBinding {
    KeyAction action;
    void (*act)(DataVideo* video);
};

const KeyBinding kKeyBindings[] = {
    {KeyAction::Quit, [](DataVideo* video) { video->Quit(); }},
    {KeyAction::ToggleFullscreen, [](DataVideo* video) { video->ToggleFullscreen(); }},
    {KeyAction::Narrower, [](DataVideo* video) { video->ReInit(video->width - kResizeStep, video->height); }},
    {KeyAction::Wider, [](DataVideo* video) { video->ReInit(video->width + kResizeStep, video->height); }},
    {KeyAction::Shorter, [](DataVideo* video) { video->ReInit(video->width, video->height - kResizeStep); }},
    {KeyAction::Taller, [](DataVideo* video) { video->ReInit(video->width, video->height + kResizeStep); }},
    {KeyAction::Redraw, [](DataVideo*) {}},  // every key press redraws
};

void ActOnKey(DataVideo* video, SDLKey key) {
    const KeyRow* row = FindKeyRow(key);
    if (!row) return;
    for (const KeyBinding& binding : kKeyBindings) {
        if (binding.action == row->action) {
            binding.act(video);
            return;
        }
    }
}

// Blits `area` of the source (null: all of it) to `at` on the screen (null:
// the top left corner), reporting a failed blit.
void Blit(SDL_Surface* source, SDL_Rect* area, SDL_Surface* screen, SDL_Rect* at) {
    if (SDL_UpperBlit(source, area, screen, at) < 0)
        std::fprintf(stderr, "BlitSurface error: %s\n", SDL_GetError());
}

void BlitToTopLeft(SDL_Surface* source, SDL_Surface* screen) { Blit(source, nullptr, screen, nullptr); }

int StripTop(const SDL_Surface* screen) { return screen->h - kFilenameStripRows; }

// Puts the frame surface's rows that lie under the strip back into the strip,
// as blitting the whole surface to the top left would, but without converting
// the rows above, which the strip update does not show anyway. Where the frame
// surface does not reach (a larger window), the strip is black.
void BlitStripRows(SDL_Surface* source, SDL_Surface* screen) {
    const int top = StripTop(screen);
    SDL_Rect strip{0, Sint16(top), Uint16(screen->w), Uint16(kFilenameStripRows)};
    SDL_FillRect(screen, &strip, 0);
    if (top < 0 || top >= source->h) return;  // no frame rows under the strip
    SDL_Rect rows{0, Sint16(top), Uint16(source->w), Uint16(kFilenameStripRows)};
    SDL_Rect at{0, Sint16(top), 0, 0};
    Blit(source, &rows, screen, &at);
}

// The strip's underlay is a copy of the picture's own rows under the strip,
// taken each time the whole window is drawn and before the path goes on it.
// Putting it back before a new path is drawn keeps old paths from piling up
// at any window size.
bool UnderlayFits(const DataVideo* video) {
    const SDL_Surface* underlay = video->stripUnderlay;
    const SDL_Surface* screen = video->screen;
    return underlay && underlay->w == screen->w && underlay->format->BitsPerPixel == screen->format->BitsPerPixel;
}

void RememberStrip(DataVideo* video) {
    SDL_Surface* screen = video->screen;
    if (!UnderlayFits(video)) {
        SDL_FreeSurface(video->stripUnderlay);
        const SDL_PixelFormat* format = screen->format;
        video->stripUnderlay = SDL_CreateRGBSurface(SDL_SWSURFACE, screen->w, kFilenameStripRows, format->BitsPerPixel,
                                                    format->Rmask, format->Gmask, format->Bmask, format->Amask);
        if (!video->stripUnderlay) return;
    }
    SDL_Rect strip{0, Sint16(StripTop(screen)), Uint16(screen->w), Uint16(kFilenameStripRows)};
    Blit(screen, &strip, video->stripUnderlay, nullptr);
}

void RestoreStrip(DataVideo* video, SDL_Surface* frameSurface) {
    SDL_Surface* screen = video->screen;
    if (UnderlayFits(video)) {
        SDL_Rect at{0, Sint16(StripTop(screen)), 0, 0};
        Blit(video->stripUnderlay, nullptr, screen, &at);
        return;
    }
    // Nothing has been drawn in this mode yet: the picture is the frame surface.
    if (frameSurface) BlitStripRows(frameSurface, screen);
    RememberStrip(video);
}

void DrawFilename(DataVideo* video) {
    XCenteredString(video->screen, StripTop(video->screen), video->getFilename());
    std::memcpy(video->shownFilename, video->filename, sizeof video->shownFilename);
}

// The strip already shows the current path over the current picture: every
// whole redraw writes it, and nothing else draws there.
bool StripIsCurrent(const DataVideo* video) { return std::strcmp(video->shownFilename, video->filename) == 0; }

void ShowFrameFromPixels(DataVideo* video) {
    SDL_Surface* frame = CreateFrameSurface(video->pixels, video->width, video->height, video->depth);
    if (!frame) return;
    BlitToTopLeft(frame, video->screen);
    SDL_FreeSurface(frame);  // the pixels belong to the record and stay
}

}  // namespace

int UpdateVideo(DataVideo* video, SDL_Surface* frameSurface) {
    if (video->UsedSpace() < video->frameBytes) return UpdateFilename(video, frameSurface);
    // The frame is taken even without a display surface, so that pictures
    // keep pace with the byte stream and resume where it has got to.
    video->FifoRead();
    if (!video->screen) return 1;
    ShowFrameFromPixels(video);
    RememberStrip(video);
    DrawFilename(video);
    SDL_Flip(video->screen);
    return 1;
}

int UpdateFilename(DataVideo* video, SDL_Surface* frameSurface) {
    SDL_Surface* screen = video->screen;
    if (!screen) return 1;
    if (!frameSurface) std::fputs("BlitSurface is NULL \n", stderr);
    if (StripIsCurrent(video)) return 1;
    // Putting the picture back first keeps a new path from landing on the old one.
    RestoreStrip(video, frameSurface);
    DrawFilename(video);
    SDL_UpdateRect(screen, 0, StripTop(screen), screen->w, kFilenameStripRows);
    return 1;
}

namespace {

// Acts on one event: a key press by the key table, then the whole window is
// redrawn from the frame surface; every other event is dropped. Returns 1 for
// a key press, else 0.
int HandleEvent(DataVideo* video, SDL_Surface* frameSurface, const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN) return 0;
    ActOnKey(video, event.key.keysym.sym);
    // A mode change replaces screen, so read it only after the key has acted.
    if (!video->screen) return 1;
    if (frameSurface) BlitToTopLeft(frameSurface, video->screen);
    RememberStrip(video);
    DrawFilename(video);
    SDL_Flip(video->screen);
    return 1;
}

}  // namespace

int DoEvents(DataVideo* video, SDL_Surface* frameSurface) {
    SDL_Event event;
    if (SDL_PollEvent(&event) != 1) return 0;
    return HandleEvent(video, frameSurface, event);
}

int DoAllEvents(DataVideo* video, SDL_Surface* frameSurface) {
    SDL_PumpEvents();
    int keys = 0;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) == 1) keys += HandleEvent(video, frameSurface, event);
    return keys;
}

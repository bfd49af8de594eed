#include "presentation.h"

#include <cstdio>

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
// the rows above, which the strip update does not show anyway.
void BlitStripRows(SDL_Surface* source, SDL_Surface* screen) {
    const int top = StripTop(screen);
    if (top < 0 || top >= source->h) return;  // no frame rows under the strip
    SDL_Rect rows{0, Sint16(top), Uint16(source->w), Uint16(kFilenameStripRows)};
    SDL_Rect at{0, Sint16(top), 0, 0};
    Blit(source, &rows, screen, &at);
}

void DrawFilename(DataVideo* video) {
    XCenteredString(video->screen, StripTop(video->screen), video->getFilename());
}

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
    DrawFilename(video);
    SDL_Flip(video->screen);
    return 1;
}

int UpdateFilename(DataVideo* video, SDL_Surface* frameSurface) {
    SDL_Surface* screen = video->screen;
    if (!screen) return 1;
    // Putting the frame back first keeps a new path from landing on the old one.
    if (frameSurface) BlitStripRows(frameSurface, screen);
    else std::fputs("BlitSurface is NULL \n", stderr);
    DrawFilename(video);
    SDL_UpdateRect(screen, 0, StripTop(screen), screen->w, kFilenameStripRows);
    return 1;
}

namespace {

// Asking the window system for new events costs several system calls, and
// DoEvents runs after every chunk, over a thousand times a second. So new
// events are fetched at most this often; in between, only SDL's own queue is
// read, which costs next to nothing. A key still acts within 10 ms.
constexpr Uint32 kEventFetchIntervalMs = 10;
Uint32 lastEventFetch = 0;  // main thread only

bool TakeEvent(SDL_Event* event) {
    const Uint32 now = SDL_GetTicks();
    if (now - lastEventFetch >= kEventFetchIntervalMs) {
        lastEventFetch = now;
        SDL_PumpEvents();
    }
    return SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_ALLEVENTS) == 1;
}

}  // namespace

int DoEvents(DataVideo* video, SDL_Surface* frameSurface) {
    SDL_Event event;
    if (!TakeEvent(&event) || event.type != SDL_KEYDOWN) return 0;
    ActOnKey(video, event.key.keysym.sym);
    // A mode change replaces screen, so read it only after the key has acted.
    if (!video->screen) return 1;
    if (frameSurface) BlitToTopLeft(frameSurface, video->screen);
    DrawFilename(video);
    SDL_Flip(video->screen);
    return 1;
}

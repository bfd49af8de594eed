#include "presentation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "font.h"
#include "frame_surface.h"
#include "help_panel.h"
#include "key_table.h"
#include "messages.h"

namespace {

constexpr int kResizeStep = 16;
// The most whole pictures left waiting once a cycle has taken one. The loop
// shows one picture at most each 60 ms; when the bytes come faster than that
// (the smallest windows in the one-byte styles, or a fast sound), the oldest
// are passed over, so that the pictures keep up with the sound. Switching from rgbx to a
// one-byte style leaves about five waiting at the usual 176,400 bytes a
// second, so the bytes queued then are all shown.
constexpr unsigned int kMostPicturesWaiting = 8;

void ToggleHelp(DataVideo* video);

// What each row of the key table does. The window's own keys redraw the whole
// window from the frame surface afterwards, as every other key does; those of
// a player (pause, next, save, help, format, volume) leave the picture as it is.
enum class Redraw { Window, None };

struct KeyBinding {
    KeyAction action;
    void (*act)(DataVideo* video);
    Redraw redraw;
};

const KeyBinding kKeyBindings[] = {
    {KeyAction::Quit, [](DataVideo* video) { video->Quit(); }, Redraw::Window},
    {KeyAction::ToggleFullscreen, [](DataVideo* video) { video->ToggleFullscreen(); }, Redraw::Window},
    {KeyAction::Narrower, [](DataVideo* video) { video->ReInit(video->width - kResizeStep, video->height); },
     Redraw::Window},
    {KeyAction::Wider, [](DataVideo* video) { video->ReInit(video->width + kResizeStep, video->height); },
     Redraw::Window},
    {KeyAction::Shorter, [](DataVideo* video) { video->ReInit(video->width, video->height - kResizeStep); },
     Redraw::Window},
    {KeyAction::Taller, [](DataVideo* video) { video->ReInit(video->width, video->height + kResizeStep); },
     Redraw::Window},
    // The main loop follows these requests within the cycle.
    {KeyAction::Pause, [](DataVideo* video) { video->paused = !video->paused; }, Redraw::None},
    {KeyAction::Next, [](DataVideo* video) { ++video->nextRequested; }, Redraw::None},
    {KeyAction::Save, [](DataVideo* video) { ++video->saveRequested; }, Redraw::None},
    {KeyAction::Record, [](DataVideo* video) { ++video->recordRequested; }, Redraw::None},
    {KeyAction::Help, ToggleHelp, Redraw::None},
    // The picture on screen stays; the next one is built in the new style.
    {KeyAction::NextStyle, [](DataVideo* video) { video->SetStyle(NextPictureStyle(video->style)); }, Redraw::None},
    {KeyAction::NextLayout, [](DataVideo* video) { video->SetLayout(NextPictureLayout(video->layout)); },
     Redraw::None},
    {KeyAction::NextFormat, [](DataVideo* video) { ++video->formatRequested; }, Redraw::None},
    {KeyAction::Quieter, [](DataVideo* video) { --video->volumeSteps; }, Redraw::None},
    {KeyAction::Louder, [](DataVideo* video) { ++video->volumeSteps; }, Redraw::None},
    {KeyAction::Mute, [](DataVideo* video) { ++video->muteRequested; }, Redraw::None},
    {KeyAction::Redraw, [](DataVideo*) {}, Redraw::Window},
};

// Acts on a key by the table; says whether the window is to be redrawn.
Redraw ActOnKey(DataVideo* video, SDLKey key) {
    const KeyRow* row = FindKeyRow(key);
    const KeyAction action = row ? row->action : KeyAction::Redraw;
    for (const KeyBinding& binding : kKeyBindings) {
        if (binding.action == action) {
            binding.act(video);
            return binding.redraw;
        }
    }
    return Redraw::Window;
}

// Blits `area` of the source (null: all of it) to `at` on the screen (null:
// the top left corner), reporting a failed blit.
void Blit(SDL_Surface* source, SDL_Rect* area, SDL_Surface* screen, SDL_Rect* at) {
    if (SDL_UpperBlit(source, area, screen, at) < 0) Say(Message::BlitFailed, {SDL_GetError()});
}

void BlitToTopLeft(SDL_Surface* source, SDL_Surface* screen) { Blit(source, nullptr, screen, nullptr); }

int StripTop(const SDL_Surface* screen) { return screen->h - kFilenameStripRows; }

// What is drawn goes to the display only from the window's own surface. An
// off-screen surface (a render's, with no video running) is the picture
// itself, and SDL 1.2 cannot push a surface while its video is not running.
void PushWhole(SDL_Surface* screen) {
    if (screen == SDL_GetVideoSurface()) SDL_Flip(screen);
}

void PushArea(SDL_Surface* screen, const SDL_Rect& area) {
    if (screen == SDL_GetVideoSurface()) SDL_UpdateRect(screen, area.x, area.y, area.w, area.h);
}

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
        video->stripUnderlay = CreateSurfaceLike(screen, screen->w, kFilenameStripRows);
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

// What the strip is to show: the path, after a marker while paused.
void ComposeStripText(const DataVideo* video, char (&text)[kStripTextBytes]) {
    std::snprintf(text, sizeof text, "%s%s", video->paused ? kPausedMarker : "", video->filename);
}

void DrawFilename(DataVideo* video) {
    ComposeStripText(video, video->shownStrip);
    XCenteredString(video->screen, StripTop(video->screen), video->shownStrip);
}

// The strip already shows the current text over the current picture: every
// whole redraw writes it, and nothing else draws there.
bool StripIsCurrent(const DataVideo* video) {
    char text[kStripTextBytes];
    ComposeStripText(video, text);
    return std::strcmp(video->shownStrip, text) == 0;
}

// Draws what goes over a picture that has just been put in the whole window:
// the help panel, if shown, and the strip.
void DrawOverPicture(DataVideo* video) {
    if (video->helpShown) DrawHelpPanel(video);
    RememberStrip(video);
    DrawFilename(video);
}

void ToggleHelp(DataVideo* video) {
    video->helpShown = !video->helpShown;
    if (!video->screen) return;
    if (video->helpShown) DrawHelpPanel(video);
    else RemoveHelpPanel(video);
    PushArea(video->screen, HelpPanelArea(video->screen));
}

// The record's surface over the pixel buffer at the present size, made
// again only when the size or depth has changed since the last picture.
SDL_Surface* PictureSurface(DataVideo* video) {
    SDL_Surface* surface = video->pictureSurface;
    if (surface && surface->w == video->width && surface->h == video->height &&
        surface->format->BitsPerPixel == video->depth)
        return surface;
    SDL_FreeSurface(surface);  // the pixels belong to the record and stay
    video->pictureSurface = CreateFrameSurface(video->pixels, video->width, video->height, video->depth);
    return video->pictureSurface;
}

// Whether the picture can be written into the screen one whole pixel at a
// time: a screen of 32 bits a pixel whose colours are whole bytes, without
// alpha, and pictures of four bytes a pixel.
bool ScreenTakesWholePixels(const DataVideo* video) {
    const SDL_PixelFormat* format = video->screen->format;
    return video->depth == 32 && format->BytesPerPixel == 4 && format->Amask == 0 && format->Rloss == 0 &&
           format->Gloss == 0 && format->Bloss == 0;
}

// The picture at the top left of the screen, clipped to it, as SDL's blit
// puts it there: each colour byte in the screen's place for it, and the
// rest of the pixel zero. SDL 1.2's blit between these two formats takes
// each pixel apart colour by colour, some 7 ns a pixel, which made the
// blit the largest part of the main thread's work in steady play; the same
// result a row at a time takes a small part of that.
void CopyPictureToScreen(DataVideo* video) {
    SDL_Surface* screen = video->screen;
    const SDL_PixelFormat* format = screen->format;
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0) return;
    const int columns = std::min(video->width, screen->w);
    const int rows = std::min(video->height, screen->h);
    for (int y = 0; y < rows; ++y) {
        const unsigned char* pixel = video->pixels + size_t(y) * size_t(video->width) * 4;
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(screen->pixels) + size_t(y) * screen->pitch);
        for (int x = 0; x < columns; ++x, pixel += 4)
            row[x] = Uint32(pixel[0]) << format->Rshift | Uint32(pixel[1]) << format->Gshift |
                     Uint32(pixel[2]) << format->Bshift;
    }
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
}

void ShowFrameFromPixels(DataVideo* video) {
    if (ScreenTakesWholePixels(video)) {
        CopyPictureToScreen(video);
        return;
    }
    SDL_Surface* frame = PictureSurface(video);
    if (frame) BlitToTopLeft(frame, video->screen);
}

}  // namespace

int UpdateVideo(DataVideo* video, SDL_Surface* frameSurface) {
    // While paused the picture holds: the next frame waits in the queue.
    if (video->paused || !video->PictureReady()) return UpdateFilename(video, frameSurface);
    while (video->PicturesQueued() > kMostPicturesWaiting + 1) video->SkipPicture();
    // The frame is taken even without a display surface, so that pictures
    // keep pace with the byte stream and resume where it has got to.
    video->FifoRead();
    if (!video->screen) return 1;
    ShowFrameFromPixels(video);
    DrawOverPicture(video);
    PushWhole(video->screen);
    return 1;
}

int UpdateFilename(DataVideo* video, SDL_Surface* frameSurface) {
    SDL_Surface* screen = video->screen;
    if (!screen) return 1;
    if (StripIsCurrent(video)) return 1;
    // Putting the picture back first keeps a new path from landing on the old one.
    RestoreStrip(video, frameSurface);
    DrawFilename(video);
    PushArea(screen, SDL_Rect{0, Sint16(StripTop(screen)), Uint16(screen->w), Uint16(kFilenameStripRows)});
    return 1;
}

namespace {

// Acts on one event: a key press by the key table, after which the window's
// own keys and every key without an action redraw the whole window from the
// frame surface; every other event is dropped. Returns 1 for a key press.
int HandleEvent(DataVideo* video, SDL_Surface* frameSurface, const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN) return 0;
    return ActOnKeyPress(video, frameSurface, event.key.keysym.sym);
}

}  // namespace

int ActOnKeyPress(DataVideo* video, SDL_Surface* frameSurface, SDLKey key) {
    // A mode change replaces screen, so read it only after the key has acted.
    if (ActOnKey(video, key) == Redraw::None || !video->screen) return 1;
    if (frameSurface) BlitToTopLeft(frameSurface, video->screen);
    DrawOverPicture(video);
    PushWhole(video->screen);
    return 1;
}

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

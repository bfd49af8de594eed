#include "presentation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "font.h"
#include "frame_surface.h"
#include "help_panel.h"
#include "key_table.h"
#include "map_band.h"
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
void ToggleMap(DataVideo* video);

// What each row of the key table does. The window's own keys redraw the whole
// window from the frame surface afterwards, as every other key does; those of
// a player (pause, next, save, help, format, volume) leave the picture as it is.
enum class Redraw { Window, None };

// A key acts on the display, or asks play for something in the requests.
using KeyAct = void (*)(DataVideo* video, KeyRequests& asked);

struct KeyBinding {
    KeyAction action;
    KeyAct act;
    Redraw redraw;
};

// The seek keys: the loop follows each move in the order asked.
template <MoveRequest::Kind kind, int64_t amount = 0>
void AskToMove(DataVideo*, KeyRequests& asked) {
    asked.moves.push_back(MoveRequest{kind, amount, 0});
}

// From the window's size: in fullscreen, the one it comes back to.
void ResizeBy(DataVideo* video, int columns, int rows) {
    video->ReInit(video->WindowWidth() + columns, video->WindowHeight() + rows);
}

// [ ] { }: the rows from the width they have now, kept within the area's
// width; in the hilbert layout and the pairs plot, which have no rows, nothing. From the
// window's width they only get narrower.
enum class RowStep { Narrower, Wider, Half, Double };

template <RowStep step>
void StepRowWidth(DataVideo* video, KeyRequests&) {
    if (!video->HasRows()) return;
    const int area = video->AreaWidth();
    const bool window = video->RowMode() == RowWidthMode::Window;
    const int now = window ? area : video->Rows().rowPixels;
    int next = now;
    switch (step) {
        case RowStep::Narrower: next = now - 1; break;
        case RowStep::Wider: next = now + 1; break;
        case RowStep::Half: next = now / 2; break;
        case RowStep::Double: next = now * 2; break;
    }
    next = std::clamp(next, 1, area);
    if (window && next >= area) return;
    video->SetRowWidth(RowWidthMode::Set, next);
}

// w: the width found in each file, or back to the window's width.
void SwitchRowWidthFound(DataVideo* video, KeyRequests&) {
    if (!video->HasRows()) return;
    video->SetRowWidth(video->RowMode() == RowWidthMode::Window ? RowWidthMode::Auto : RowWidthMode::Window);
}

// The strip shows the marker from the press on; play follows the request.
void TogglePause(DataVideo* video, KeyRequests& asked) {
    asked.paused = !asked.paused;
    video->SetPaused(asked.paused);
}

const KeyBinding kKeyBindings[] = {
    {KeyAction::Quit, [](DataVideo* video, KeyRequests&) { video->Quit(); }, Redraw::Window},
    {KeyAction::ToggleFullscreen, [](DataVideo* video, KeyRequests&) { video->ToggleFullscreen(); }, Redraw::Window},
    {KeyAction::Narrower, [](DataVideo* video, KeyRequests&) { ResizeBy(video, -kResizeStep, 0); }, Redraw::Window},
    {KeyAction::Wider, [](DataVideo* video, KeyRequests&) { ResizeBy(video, kResizeStep, 0); }, Redraw::Window},
    {KeyAction::Shorter, [](DataVideo* video, KeyRequests&) { ResizeBy(video, 0, -kResizeStep); }, Redraw::Window},
    {KeyAction::Taller, [](DataVideo* video, KeyRequests&) { ResizeBy(video, 0, kResizeStep); }, Redraw::Window},
    // The loop that paces play follows these requests within the cycle.
    {KeyAction::Pause, TogglePause, Redraw::None},
    {KeyAction::Next, [](DataVideo*, KeyRequests& asked) { ++asked.next; }, Redraw::None},
    {KeyAction::PreviousFile, AskToMove<MoveRequest::Kind::PreviousFile>, Redraw::None},
    {KeyAction::Forward, AskToMove<MoveRequest::Kind::BySeconds, 10>, Redraw::None},
    {KeyAction::Back, AskToMove<MoveRequest::Kind::BySeconds, -10>, Redraw::None},
    {KeyAction::ForwardMinute, AskToMove<MoveRequest::Kind::BySeconds, 60>, Redraw::None},
    {KeyAction::BackMinute, AskToMove<MoveRequest::Kind::BySeconds, -60>, Redraw::None},
    {KeyAction::ToStart, AskToMove<MoveRequest::Kind::ToStart>, Redraw::None},
    {KeyAction::ToggleMap, [](DataVideo* video, KeyRequests&) { ToggleMap(video); }, Redraw::None},
    {KeyAction::Save, [](DataVideo*, KeyRequests& asked) { ++asked.save; }, Redraw::None},
    {KeyAction::Record, [](DataVideo*, KeyRequests& asked) { ++asked.record; }, Redraw::None},
    {KeyAction::Help, [](DataVideo* video, KeyRequests&) { ToggleHelp(video); }, Redraw::None},
    // The picture on screen stays; the next one is built in the new style.
    {KeyAction::NextStyle, [](DataVideo* video, KeyRequests&) { video->SetStyle(NextPictureStyle(video->Style())); },
     Redraw::None},
    {KeyAction::NextLayout,
     [](DataVideo* video, KeyRequests&) { video->SetLayout(NextPictureLayout(video->Layout())); }, Redraw::None},
    // The picture on screen is drawn again in the new rows once the keys
    // have come to rest (the loop follows PictureStale).
    {KeyAction::RowNarrower, StepRowWidth<RowStep::Narrower>, Redraw::None},
    {KeyAction::RowWider, StepRowWidth<RowStep::Wider>, Redraw::None},
    {KeyAction::RowHalf, StepRowWidth<RowStep::Half>, Redraw::None},
    {KeyAction::RowDouble, StepRowWidth<RowStep::Double>, Redraw::None},
    {KeyAction::RowWidthFound, SwitchRowWidthFound, Redraw::None},
    {KeyAction::NextFormat, [](DataVideo*, KeyRequests& asked) { ++asked.format; }, Redraw::None},
    {KeyAction::Quieter, [](DataVideo*, KeyRequests& asked) { --asked.volumeSteps; }, Redraw::None},
    {KeyAction::Louder, [](DataVideo*, KeyRequests& asked) { ++asked.volumeSteps; }, Redraw::None},
    {KeyAction::Mute, [](DataVideo*, KeyRequests& asked) { ++asked.mute; }, Redraw::None},
    {KeyAction::Redraw, [](DataVideo*, KeyRequests&) {}, Redraw::Window},
};

// Acts on a key by the table; says whether the window is to be redrawn.
Redraw ActOnKey(DataVideo* video, SDLKey key, KeyRequests& requests) {
    const KeyRow* row = FindKeyRow(key);
    const KeyAction action = row ? row->action : KeyAction::Redraw;
    for (const KeyBinding& binding : kKeyBindings) {
        if (binding.action == action) {
            binding.act(video, requests);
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
    const SDL_Surface* underlay = video->Drawing().stripUnderlay;
    const SDL_Surface* screen = video->Screen();
    return underlay && underlay->w == screen->w && underlay->format->BitsPerPixel == screen->format->BitsPerPixel;
}

void RememberStrip(DataVideo* video) {
    SDL_Surface* screen = video->Screen();
    SDL_Surface*& underlay = video->Drawing().stripUnderlay;
    if (!UnderlayFits(video)) {
        SDL_FreeSurface(underlay);
        underlay = CreateSurfaceLike(screen, screen->w, kFilenameStripRows);
        if (!underlay) return;
    }
    SDL_Rect strip{0, Sint16(StripTop(screen)), Uint16(screen->w), Uint16(kFilenameStripRows)};
    Blit(screen, &strip, underlay, nullptr);
}

void RestoreStrip(DataVideo* video, SDL_Surface* frameSurface) {
    SDL_Surface* screen = video->Screen();
    if (UnderlayFits(video)) {
        SDL_Rect at{0, Sint16(StripTop(screen)), 0, 0};
        Blit(video->Drawing().stripUnderlay, nullptr, screen, &at);
        return;
    }
    // Nothing has been drawn in this mode yet: the picture is the frame surface.
    if (frameSurface) BlitStripRows(frameSurface, screen);
    RememberStrip(video);
}

// What the strip is to show: the path, after a marker while paused.
void ComposeStripText(const DataVideo* video, char (&text)[kStripTextBytes]) {
    std::snprintf(text, sizeof text, "%s%s", video->Paused() ? kPausedMarker : "", video->getFilename());
}

void DrawFilename(DataVideo* video) {
    char(&strip)[kStripTextBytes] = video->Drawing().strip;
    ComposeStripText(video, strip);
    XCenteredString(video->Screen(), StripTop(video->Screen()), strip);
}

// The strip already shows the current text over the current picture: every
// whole redraw writes it, and nothing else draws there.
bool StripIsCurrent(const DataVideo* video) {
    char text[kStripTextBytes];
    ComposeStripText(video, text);
    return std::strcmp(video->ShownStrip(), text) == 0;
}

// Draws what goes over a picture that has just been put in the whole window:
// the map band and the help panel, if shown, and the strip.
void DrawOverPicture(DataVideo* video) {
    KeepMapUnderlay(video);
    if (video->MapShown()) DrawMapBand(video);
    if (video->HelpShown()) DrawHelpPanel(video);
    RememberStrip(video);
    DrawFilename(video);
}

void ToggleHelp(DataVideo* video) {
    video->SetHelpShown(!video->HelpShown());
    if (!video->Screen()) return;
    if (video->HelpShown()) DrawHelpPanel(video);
    else RemoveHelpPanel(video);
    PushArea(video->Screen(), HelpPanelArea(video));
}

// The help panel sits below the band while the band is shown: it is taken
// off before the band comes or goes, and put back in its new place.
void ToggleMap(DataVideo* video) {
    SDL_Surface* screen = video->Screen();
    if (screen && video->HelpShown()) RemoveHelpPanel(video);
    video->SetMapShown(!video->MapShown());
    if (!screen) return;
    if (video->MapShown()) {
        KeepMapUnderlay(video);
        DrawMapBand(video);
    } else {
        RemoveMapBand(video);
    }
    if (video->HelpShown()) DrawHelpPanel(video);
    PushWhole(screen);
}

// The record's surface over the pixel buffer at the present size, made
// again only when the size or depth has changed since the last picture.
SDL_Surface* PictureSurface(DataVideo* video) {
    SDL_Surface*& surface = video->Drawing().pictureSurface;
    if (surface && surface->w == video->Width() && surface->h == video->Height() &&
        surface->format->BitsPerPixel == video->Depth())
        return surface;
    SDL_FreeSurface(surface);  // the pixels belong to the record and stay
    surface = CreateFrameSurface(video->Pixels(), video->Width(), video->Height(), video->Depth());
    return surface;
}

// Whether the picture can be written into the screen one whole pixel at a
// time: pictures of four bytes a pixel, and a screen of a format that
// CopyFramePixels takes.
bool ScreenTakesWholePixels(const DataVideo* video) {
    return video->Depth() == 32 && CopiesFramePixels(video->Screen()->format);
}

// The picture at the top left of the screen, clipped to it, as SDL's blit
// puts it there: each colour byte in the screen's place for it, and the
// rest of the pixel zero. SDL 1.2's blit between these two formats takes
// each pixel apart colour by colour, some 7 ns a pixel, which made the
// blit the largest part of the main thread's work in steady play; the same
// result a row at a time takes a small part of that.
void CopyPictureToScreen(DataVideo* video) {
    CopyFramePixels(video->Pixels(), video->Width(), video->Height(), video->Screen());
}

void ShowFrameFromPixels(DataVideo* video) {
    if (ScreenTakesWholePixels(video)) {
        CopyPictureToScreen(video);
        return;
    }
    SDL_Surface* frame = PictureSurface(video);
    if (frame) BlitToTopLeft(frame, video->Screen());
}

}  // namespace

void UpdateVideo(DataVideo* video, SDL_Surface* frameSurface) {
    // While paused the picture holds: the next frame waits in the queue.
    if (video->Paused() || !video->PictureReady()) {
        UpdateFilename(video, frameSurface);
        return;
    }
    ShowNextPicture(video);
}

void ShowNextPicture(DataVideo* video) {
    TakeNextPicture(video, Waiting::PassOver);
    PutPictureOnScreen(video);
}

void TakeNextPicture(DataVideo* video, Waiting waiting) {
    if (waiting == Waiting::PassOver)
        while (video->PicturesQueued() > kMostPicturesWaiting + 1) video->SkipPicture();
    video->FifoRead();
}

void PutPictureOnScreen(DataVideo* video) {
    if (!video->Screen()) return;
    ShowFrameFromPixels(video);
    DrawOverPicture(video);
    PushWhole(video->Screen());
}

void ShowPictureAgain(DataVideo* video) {
    if (!video->DrawPictureAgain() || !video->Screen()) return;
    ShowFrameFromPixels(video);
    DrawOverPicture(video);
    PushWhole(video->Screen());
}

bool UpdateMapBand(DataVideo* video) {
    SDL_Surface* screen = video->Screen();
    if (!screen || !video->MapShown() || !MapBandOutOfDate(video)) return false;
    PushArea(screen, RedrawMapBand(video));
    return true;
}

void UpdateFilename(DataVideo* video, SDL_Surface* frameSurface) {
    SDL_Surface* screen = video->Screen();
    if (!screen || StripIsCurrent(video)) return;
    // Putting the picture back first keeps a new path from landing on the old one.
    RestoreStrip(video, frameSurface);
    DrawFilename(video);
    PushArea(screen, SDL_Rect{0, Sint16(StripTop(screen)), Uint16(screen->w), Uint16(kFilenameStripRows)});
}

namespace {

// A left click on the map band asks to play from where its column begins;
// a click anywhere else does nothing.
void ActOnClick(DataVideo* video, const SDL_MouseButtonEvent& click, KeyRequests& requests) {
    if (click.button != SDL_BUTTON_LEFT) return;
    const int column = MapColumnAtPoint(video, click.x, click.y);
    if (column >= 0) requests.moves.push_back(MoveRequest{MoveRequest::Kind::ToColumn, column, video->Screen()->w});
}

// The key a press means: the brackets and braces as the characters typed
// (where SDL 1.2 knows the character), whatever keys make them on this
// keyboard; every other key as SDL names it.
SDLKey PressedKey(const SDL_keysym& keysym) {
    switch (keysym.unicode) {
        case '[': return SDLK_LEFTBRACKET;
        case ']': return SDLK_RIGHTBRACKET;
        case '{': return kLeftBraceKey;
        case '}': return kRightBraceKey;
        default: break;
    }
    const bool shifted = (keysym.mod & KMOD_SHIFT) != 0;
    if (shifted && keysym.sym == SDLK_LEFTBRACKET) return kLeftBraceKey;
    if (shifted && keysym.sym == SDLK_RIGHTBRACKET) return kRightBraceKey;
    return keysym.sym;
}

// The whole window drawn again after a key or a new size: the frame
// surface's picture, and what goes over it.
void RedrawWindow(DataVideo* video, SDL_Surface* frameSurface) {
    if (!video->Screen()) return;
    if (frameSurface) BlitToTopLeft(frameSurface, video->Screen());
    DrawOverPicture(video);
    PushWhole(video->Screen());
}

// Acts on one event: a key press by the key table, after which the window's
// own keys and every key without an action redraw the whole window from the
// frame surface; a new size for the window, kept until it rests; a mouse
// button pressed on the map band; the window's close button, which ends the
// run as q does; every other event is dropped. Returns 1 for a key press.
int HandleEvent(DataVideo* video, SDL_Surface* frameSurface, const SDL_Event& event, KeyRequests& requests) {
    if (event.type == SDL_QUIT) video->Quit();
    if (event.type == SDL_VIDEORESIZE) video->AskSize(event.resize.w, event.resize.h);
    if (event.type == SDL_MOUSEBUTTONDOWN) ActOnClick(video, event.button, requests);
    if (event.type != SDL_KEYDOWN) return 0;
    ActOnKeyPress(video, frameSurface, PressedKey(event.key.keysym), requests);
    return 1;
}

}  // namespace

void ActOnKeyPress(DataVideo* video, SDL_Surface* frameSurface, SDLKey key, KeyRequests& requests) {
    // A mode change replaces screen, so read it only after the key has acted.
    if (ActOnKey(video, key, requests) == Redraw::Window) RedrawWindow(video, frameSurface);
}

int DoEvents(DataVideo* video, SDL_Surface* frameSurface, KeyRequests& requests) {
    SDL_Event event;
    if (SDL_PollEvent(&event) != 1) return 0;
    return HandleEvent(video, frameSurface, event, requests);
}

void FollowAskedSize(DataVideo* video, SDL_Surface* frameSurface, uint32_t now) {
    if (!video->SizeAsked() || Sint32(now - video->SizeAskedAt()) < Sint32(kResizeSettleMs)) return;
    if (video->TakeAskedSize()) RedrawWindow(video, frameSurface);
}

int DoAllEvents(DataVideo* video, SDL_Surface* frameSurface, KeyRequests& requests) {
    SDL_PumpEvents();
    int keys = 0;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) == 1)
        keys += HandleEvent(video, frameSurface, event, requests);
    return keys;
}

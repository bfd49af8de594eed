#include "help_panel.h"

#include <algorithm>

#include "font.h"
#include "frame_surface.h"
#include "key_table.h"
#include "presentation.h"

namespace {

constexpr int kMargin = 6;
constexpr int kColumnGap = 10;
constexpr int kLineHeight = 16;
constexpr int kRowCount = sizeof kKeyRows / sizeof kKeyRows[0];

// The width of the widest text in one column of the key table.
int Widest(const char* KeyRow::*column) {
    int widest = 0;
    for (const KeyRow& row : kKeyRows) widest = std::max(widest, Font_TextWidth(row.*column));
    return widest;
}

// Keeps a copy of the screen's `area` in the record's help underlay. The
// panel is drawn again over every picture while it is shown: the underlay is
// made again only when the panel's size or the screen's format has changed.
void KeepUnderlay(DataVideo* video, SDL_Rect area) {
    SDL_Surface* underlay = video->helpUnderlay;
    if (!underlay || underlay->w != area.w || underlay->h != area.h ||
        underlay->format->BitsPerPixel != video->screen->format->BitsPerPixel ||
        underlay->format->Rmask != video->screen->format->Rmask) {
        SDL_FreeSurface(underlay);
        video->helpUnderlay = CreateSurfaceLike(video->screen, area.w, area.h);
    }
    if (video->helpUnderlay) SDL_UpperBlit(video->screen, &area, video->helpUnderlay, nullptr);
}

}  // namespace

SDL_Rect HelpPanelArea(const SDL_Surface* screen) {
    const int width = kMargin + Widest(&KeyRow::name) + kColumnGap + Widest(&KeyRow::meaning) + kMargin;
    const int height = kRowCount * kLineHeight + 2 * kMargin;
    const int roomAbove = std::max(0, screen->h - kFilenameStripRows);
    return SDL_Rect{0, 0, Uint16(std::min(width, int(screen->w))), Uint16(std::min(height, roomAbove))};
}

void DrawHelpPanel(DataVideo* video) {
    SDL_Surface* screen = video->screen;
    SDL_Rect area = HelpPanelArea(screen);
    if (area.w == 0 || area.h == 0) return;
    KeepUnderlay(video, area);
    SDL_FillRect(screen, &area, SDL_MapRGB(screen->format, 0, 0, 0));
    // Text that does not fit stops at the panel's edge rather than spill
    // over the picture or into the strip.
    SDL_SetClipRect(screen, &area);
    const int meaningX = kMargin + Widest(&KeyRow::name) + kColumnGap;
    int y = kMargin;
    for (const KeyRow& row : kKeyRows) {
        PutString(screen, kMargin, y, row.name);
        PutString(screen, meaningX, y, row.meaning);
        y += kLineHeight;
    }
    SDL_SetClipRect(screen, nullptr);
}

void RemoveHelpPanel(DataVideo* video) {
    SDL_Surface* underlay = video->helpUnderlay;
    if (!underlay || !video->screen) return;
    SDL_Rect at{0, 0, 0, 0};
    SDL_UpperBlit(underlay, nullptr, video->screen, &at);
}

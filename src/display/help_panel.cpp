#include "help_panel.h"

#include <algorithm>

#include "font.h"
#include "frame_surface.h"
#include "key_table.h"
#include "map_band.h"
#include "presentation.h"

namespace {

constexpr int kMargin = 6;
// Between a key's name and what it does, and between the two columns.
constexpr int kNameGap = 10;
constexpr int kColumnGap = 16;
constexpr int kLineHeight = 16;
constexpr int kRowCount = kPanelLineCount;
// The first column takes the first half of the lines (one more when their
// count is odd), the second the rest: read down, then across.
constexpr int kRowsPerColumn = (kRowCount + 1) / 2;

// One column of the panel: its rows [first, end) of the key table, how wide
// its widest name and its widest text are, and where it starts.
struct Column {
    int first;
    int end;
    int nameWidth = 0;
    int textWidth = 0;
    int x = kMargin;

    int Width() const { return first < end ? nameWidth + kNameGap + textWidth : 0; }
};

Column MeasureColumn(int index) {
    Column column{std::min(index * kRowsPerColumn, kRowCount), std::min((index + 1) * kRowsPerColumn, kRowCount)};
    for (int row = column.first; row < column.end; ++row) {
        const PanelLine line = PanelLineAt(row);
        column.nameWidth = std::max(column.nameWidth, Font_TextWidth(line.name));
        column.textWidth = std::max(column.textWidth, Font_TextWidth(line.text));
    }
    return column;
}

struct Layout {
    Column left;
    Column right;
    int width;
    int height;
};

Layout MeasureLayout() {
    Layout layout{MeasureColumn(0), MeasureColumn(1), 0, kRowsPerColumn * kLineHeight + 2 * kMargin};
    layout.right.x = layout.left.x + layout.left.Width() + kColumnGap;
    layout.width = layout.right.x + layout.right.Width() + kMargin;
    return layout;
}

void DrawColumn(SDL_Surface* screen, const Column& column, int top) {
    int y = top + kMargin;
    for (int row = column.first; row < column.end; ++row, y += kLineHeight) {
        const PanelLine line = PanelLineAt(row);
        PutString(screen, column.x, y, line.name);
        PutString(screen, column.x + column.nameWidth + kNameGap, y, line.text);
    }
}

}  // namespace

SDL_Rect HelpPanelArea(const DataVideo* video) {
    const SDL_Surface* screen = video->Screen();
    const Layout layout = MeasureLayout();
    const int top = video->MapShown() ? MapBandArea(screen).h : 0;
    const int roomAbove = std::max(0, screen->h - kFilenameStripRows - top);
    return SDL_Rect{0, Sint16(top), Uint16(std::min(layout.width, int(screen->w))),
                    Uint16(std::min(layout.height, roomAbove))};
}

void DrawHelpPanel(DataVideo* video) {
    SDL_Surface* screen = video->Screen();
    SDL_Rect area = HelpPanelArea(video);
    if (area.w == 0 || area.h == 0) return;
    // Drawn again over every picture while it is shown: the copy of what
    // lies under it is made again only when its size or the screen's format
    // has changed.
    KeepCopy(screen, area, video->Drawing().helpUnderlay);
    SDL_FillRect(screen, &area, SDL_MapRGB(screen->format, 0, 0, 0));
    // In a window too small for it, the panel stops at its edge rather than
    // spill over the picture or into the strip.
    SDL_SetClipRect(screen, &area);
    const Layout layout = MeasureLayout();
    DrawColumn(screen, layout.left, area.y);
    DrawColumn(screen, layout.right, area.y);
    SDL_SetClipRect(screen, nullptr);
}

void RemoveHelpPanel(DataVideo* video) {
    SDL_Surface* underlay = video->Drawing().helpUnderlay;
    if (!underlay || !video->Screen()) return;
    SDL_Rect at{0, HelpPanelArea(video).y, 0, 0};
    SDL_UpperBlit(underlay, nullptr, video->Screen(), &at);
}

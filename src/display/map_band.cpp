/*
 * Draws the map band over the top of the screen and remembers in the drawing state what it was
 * drawn from. StateNow works out what the band would show now. DrawMapBand and RedrawMapBand paint
 * that state with DrawColumns, then store it with Remember. MapBandOutOfDate and MapMarkerWaits
 * compare the state now with the one stored. KeepMapUnderlay must run before the band covers a
 * picture, so that RemoveMapBand has the covered rows to put back.
 */
#include "map_band.h"

#include <algorithm>

#include "frame_surface.h"
#include "map_colours.h"

namespace {

// What the band shows now, as it would be drawn.
struct BandState {
    int marker;
    int measured;
    uint64_t fileId;
    int columns;
};

BandState StateNow(const DataVideo* video) {
    const int columns = video->Screen()->w;
    const MapSampler& map = video->Map();
    // A sampler laid out for another width counts as nothing measured, so a change of width always
    // reads as a change.
    const int measured = map.Columns() == columns ? map.Measured() : 0;
    const int marker = MapMarkerColumn(video->MapPlace(), video->MapFileSize(), columns, kMapMarkerColumns);
    return {marker, measured, map.FileId(), columns};
}

Uint32 Pixel(const SDL_PixelFormat* format, uint32_t rgb) {
    return SDL_MapRGB(format, Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb));
}

}  // namespace

SDL_Rect MapBandArea(const SDL_Surface* screen) {
    return SDL_Rect{0, 0, Uint16(screen->w), Uint16(std::min(kMapBandRows, int(screen->h)))};
}

void KeepMapUnderlay(DataVideo* video) {
    SDL_Surface* screen = video->Screen();
    KeepCopy(screen, MapBandArea(screen), video->Drawing().mapUnderlay);
}

namespace {

// Draws columns [first, end) of the band as `state` has it: each in its
// level's colour, or grey, and the marker's columns white (map_colours.h).
void DrawColumns(DataVideo* video, const BandState& state, int first, int end) {
    SDL_Surface* screen = video->Screen();
    const MapSampler& map = video->Map();
    const Uint16 rows = MapBandArea(screen).h;
    // The range is clamped to [0, columns), so callers may pass an end past the right edge, as
    // RedrawMapBand can.
    for (int column = std::max(0, first); column < std::min(end, state.columns); ++column) {
        const bool marker = column >= state.marker && column < state.marker + kMapMarkerColumns;
        const uint32_t rgb = marker ? kMapMarkerColour : MapColumnColour(map, column, state.columns);
        SDL_Rect line{Sint16(column), 0, 1, rows};
        SDL_FillRect(screen, &line, Pixel(screen->format, rgb));
    }
}

void Remember(DataVideo* video, const BandState& state) {
    auto& drawn = video->Drawing().map;
    drawn.at = SDL_GetTicks();
    drawn.marker = state.marker;
    drawn.measured = state.measured;
    drawn.fileId = state.fileId;
    drawn.columns = state.columns;
}

}  // namespace

void DrawMapBand(DataVideo* video) {
    const BandState state = StateNow(video);
    DrawColumns(video, state, 0, state.columns);
    Remember(video, state);
}

SDL_Rect RedrawMapBand(DataVideo* video) {
    const BandState state = StateNow(video);
    const auto& drawn = video->Drawing().map;
    // The stored marker starts at -1, so the first call after start always draws the whole band.
    const bool onlyTheMarkerMoved = state.measured == drawn.measured && state.fileId == drawn.fileId &&
                                    state.columns == drawn.columns && drawn.marker >= 0;
    if (!onlyTheMarkerMoved) {
        DrawMapBand(video);
        return MapBandArea(video->Screen());
    }
    // Example: the marker moves from column 10 to 14 and is 2 wide. Then first is 10 and end is
    // 16, so columns 10 to 15 are painted again, wiping the old marker and drawing the new one.
    const int first = std::min(state.marker, drawn.marker);
    const int end = std::max(state.marker, drawn.marker) + kMapMarkerColumns;
    DrawColumns(video, state, first, end);
    Remember(video, state);
    SDL_Rect area = MapBandArea(video->Screen());
    area.x = Sint16(first);
    // The width is clipped at the screen's edge, to match the columns DrawColumns actually filled.
    area.w = Uint16(std::min(end, state.columns) - first);
    return area;
}

void RemoveMapBand(DataVideo* video) {
    SDL_Surface* underlay = video->Drawing().mapUnderlay;
    // An underlay kept at another width no longer fits the band, so it is not put back.
    if (!underlay || !video->Screen() || underlay->w != video->Screen()->w) return;
    SDL_Rect at{0, 0, 0, 0};
    SDL_UpperBlit(underlay, nullptr, video->Screen(), &at);
}

bool MapBandOutOfDate(const DataVideo* video) {
    const BandState now = StateNow(video);
    const auto& drawn = video->Drawing().map;
    if (now.measured != drawn.measured || now.fileId != drawn.fileId || now.columns != drawn.columns) return true;
    // Uint32 subtraction keeps the elapsed time right when the tick counter wraps.
    return now.marker != drawn.marker && SDL_GetTicks() - drawn.at >= kMapMarkerStepMs;
}

bool MapMarkerWaits(const DataVideo* video) {
    return video->Screen() && StateNow(video).marker != video->Drawing().map.marker;
}

int MapColumnAtPoint(const DataVideo* video, int x, int y) {
    const SDL_Surface* screen = video->Screen();
    // The band has one column for each pixel from x = 0, so the column is x itself.
    if (!screen || !video->MapShown() || x < 0 || x >= screen->w || y < 0 || y >= MapBandArea(screen).h) return -1;
    return x;
}

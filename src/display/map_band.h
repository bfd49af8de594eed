// The map band in the window: the file being played, whole, across the top
// of the window, kMapBandRows high, a pixel a column in the colours
// map_colours.h gives (each column an equal share of the file, in the
// entropy style's colour of its measured level, or dark grey until it is
// measured); a white marker kMapMarkerColumns wide stands where play is heard.
// It is drawn over the picture, as the strip and the help panel are, never
// into the picture's pixels: what it covers is kept, and put back when it
// is hidden.
//
// Main thread only.
#pragma once

#include <SDL.h>

#include "data_video.h"
#include "map_colours.h"

constexpr int kMapBandRows = 8;
constexpr int kMapMarkerColumns = 2;
// The marker is moved on screen at most this often: each move is pushed to
// the X server on its own, and a file of a few MB would have it move many
// times a second.
constexpr Uint32 kMapMarkerStepMs = 500;

// The band's place on the screen: the top rows, the whole width.
SDL_Rect MapBandArea(const SDL_Surface* screen);
// Keeps the picture's rows under the band, for hiding it later; called once
// a picture has been put in the window, before the band goes over it.
void KeepMapUnderlay(DataVideo* video);
// Draws the band as the record says it stands now. Pushing it to the
// display is the caller's business.
void DrawMapBand(DataVideo* video);
// Draws again what has changed since the band was last drawn: only the
// columns the marker left and reached, when nothing else changed, else the
// whole band. Returns the area drawn, for the caller to push.
SDL_Rect RedrawMapBand(DataVideo* video);
// Puts back the picture's rows that the band covered.
void RemoveMapBand(DataVideo* video);
// True when the band on the screen no longer shows what it would now: more
// columns are measured, the file or the width has changed, or the marker
// has moved to another column and the last drawing is kMapMarkerStepMs old.
bool MapBandOutOfDate(const DataVideo* video);
// True when the marker on the screen is not yet where play is: it moves at
// its next step, which the loop must wake for even while paused.
bool MapMarkerWaits(const DataVideo* video);
// The column of the band under a point of the window, or -1 when the point
// is not on the band.
int MapColumnAtPoint(const DataVideo* video, int x, int y);

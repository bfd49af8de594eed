// Frame presentation and keys: puts whole pictures from the video queue on
// the screen, in the record's style and layout, keeps the current path written in the
// strip along the bottom, and acts on the keys by the key table.
//
// Main thread only (the thread that set the video mode). The functions keep no
// state; frameSurface is the main loop's surface over the pixel buffer with the
// first mode's geometry, and may be null. While the display surface is missing
// (a mode change failed) nothing is drawn; keys still act. The display surface
// may also be an off-screen surface of the window's size, without SDL's video
// (a render draws there): the same drawing then goes nowhere further.
#pragma once

#include <SDL.h>

#include "data_video.h"

// Rows at the bottom of the window where the path is written.
constexpr int kFilenameStripRows = 20;

// Shows the next whole picture and flips, or, while no whole picture is
// queued, refreshes only the filename strip. More than a few whole pictures
// waiting means the pictures fall behind the sound: the oldest are passed
// over. Returns 1.
int UpdateVideo(DataVideo* video, SDL_Surface* frameSurface);
// Redraws the strip from frameSurface with the current path and pushes only
// the strip to the display. Returns 1.
int UpdateFilename(DataVideo* video, SDL_Surface* frameSurface);
// Acts on one key press by the key table, as the window's keys do, from the
// window or from elsewhere (the terminal's keys): the window's own keys and
// every key without an action then redraw the whole window from
// frameSurface, when there is a window. Returns 1.
int ActOnKeyPress(DataVideo* video, SDL_Surface* frameSurface, SDLKey key);
// Takes at most one event. A key press acts by the key table and redraws the
// whole window from frameSurface; every other event is dropped.
// Returns 1 when a key press was handled, else 0.
int DoEvents(DataVideo* video, SDL_Surface* frameSurface);
// Fetches new events from the window system once and handles every event
// waiting, as DoEvents does one. Returns the number of key presses handled.
int DoAllEvents(DataVideo* video, SDL_Surface* frameSurface);

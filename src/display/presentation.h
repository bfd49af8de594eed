// Frame presentation and keys: puts whole pictures from the video queue on
// the screen, in the record's style and layout, keeps the current path written in the
// strip along the bottom and the map band (map_band.h) along the top, and
// acts on the keys by the key table and on clicks in the map band: what the
// display itself does (the window's size, the style, the help panel, the
// band) it does at once; what play is to do it writes in the caller's key
// requests (key_requests.h), for the loop that paces play to follow.
//
// Main thread only (the thread that set the video mode). The functions keep
// no state of their own: what the drawing keeps between draws lives in the
// record. frameSurface is the main loop's surface over the pixel buffer with
// the first mode's geometry, and may be null. While the display surface is
// missing (a mode change failed) nothing is drawn; keys still act. The
// display surface may also be an off-screen surface of the window's size,
// without SDL's video (a render draws there through DataVideo::DrawInto):
// the same drawing then goes nowhere further.
#pragma once

#include <SDL.h>

#include "data_video.h"
#include "key_requests.h"

// Rows at the bottom of the window where the path is written.
constexpr int kFilenameStripRows = 20;
// How long the window's size must rest, after a resize from outside, before
// the pictures take it: while the mouse drags an edge sizes come in bursts,
// and setting a mode resizes the window itself, which would take it back
// to a size the window system has already moved on from.
constexpr uint32_t kResizeSettleMs = 100;

// Shows the next whole picture and flips, or, while no whole picture is
// queued, refreshes only the filename strip. More than a few whole pictures
// waiting means the pictures fall behind the sound: the oldest are passed
// over.
void UpdateVideo(DataVideo* video, SDL_Surface* frameSurface);
// Shows the next whole picture now, paused or not: for a move made while
// paused, whose picture is shown at once.
void ShowNextPicture(DataVideo* video);
// Draws the picture on the screen again from its bytes in the rows of now
// (a width key, the band or the window's size changed them), with what
// goes over it; nothing when no picture has been shown.
void ShowPictureAgain(DataVideo* video);

// The two steps of showing a picture, for a caller that sets what the strip
// says of it in between. What is done with whole pictures that wait while
// one is taken: the window passes the oldest over when more than a few wait
// (they fall behind the sound); a render shows every one.
enum class Waiting { PassOver, ShowEvery };
// Takes the next whole picture into the pixel buffer, built in the present
// style and layout, even without a display surface, so that pictures keep
// pace with the byte stream.
void TakeNextPicture(DataVideo* video, Waiting waiting);
// Puts the picture in the pixel buffer on the screen with the map band, the
// help panel and the strip over it, and flips; nothing without a display
// surface. The partial picture (DataVideo::BuildPartialPicture) is shown so.
void PutPictureOnScreen(DataVideo* video);
// Draws the map band again, and pushes it, when it no longer shows where
// play is or what has been measured; nothing while it is hidden. True when
// it was drawn.
bool UpdateMapBand(DataVideo* video);
// Redraws the strip from frameSurface with the current path and pushes only
// the strip to the display.
void UpdateFilename(DataVideo* video, SDL_Surface* frameSurface);
// Acts on one key press by the key table, as the window's keys do, from the
// window or from elsewhere (the terminal's keys): the window's own keys and
// every key without an action then redraw the whole window from
// frameSurface, when there is a window. What play is to do goes in `requests`.
void ActOnKeyPress(DataVideo* video, SDL_Surface* frameSurface, SDLKey key, KeyRequests& requests);
// Takes at most one event. A key press acts by the key table and redraws the
// whole window from frameSurface; a new size from outside (the mouse, the
// window system) is kept for FollowAskedSize; a left click on the map band
// asks for a move there, in `requests`; every other event is dropped.
// Returns 1 when a key press was handled, else 0.
int DoEvents(DataVideo* video, SDL_Surface* frameSurface, KeyRequests& requests);
// The size asked from outside, once it has rested kResizeSettleMs by `now`
// (SDL_GetTicks): the pictures take it from the next one on, as from the
// arrow keys, and the window is redrawn at it from frameSurface.
void FollowAskedSize(DataVideo* video, SDL_Surface* frameSurface, uint32_t now);
// Fetches new events from the window system once and handles every event
// waiting, as DoEvents does one. Returns the number of key presses handled.
int DoAllEvents(DataVideo* video, SDL_Surface* frameSurface, KeyRequests& requests);

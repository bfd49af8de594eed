// Surfaces over the frame pixel buffer laid out by bytes: in every pixel the
// first byte is red, the second green, the third blue and the fourth is
// ignored. The masks below pick those bytes whatever the machine's byte order,
// so the same bytes give the same picture on every machine. The copy of
// those pixels to the screen, and the copies of parts of the screen that the
// strip, the help panel and the map band put back.
//
// Main thread only, like every SDL video call. The caller owns the returned
// surface and frees it with SDL_FreeSurface; the pixels stay the caller's.
#pragma once

#include <SDL.h>

#if SDL_BYTEORDER == SDL_BIG_ENDIAN
constexpr Uint32 kFirstByteMask = 0xff000000;
constexpr Uint32 kSecondByteMask = 0x00ff0000;
constexpr Uint32 kThirdByteMask = 0x0000ff00;
#else
constexpr Uint32 kFirstByteMask = 0x000000ff;
constexpr Uint32 kSecondByteMask = 0x0000ff00;
constexpr Uint32 kThirdByteMask = 0x00ff0000;
#endif

// A surface that shows `pixels` as width x height pixels of four bytes each
// (red, green, blue, ignored), rows of width * 4 bytes, top row first. Nothing
// is copied. Null when SDL cannot make it.
SDL_Surface* CreateFrameSurface(unsigned char* pixels, int width, int height, int depth);

// Whether CopyFramePixels writes pixels of this format: 2, 3 or 4 bytes a
// pixel, without a palette or alpha, and colours of 1 to 8 bits.
bool CopiesFramePixels(const SDL_PixelFormat* format);

// Writes `width` x `height` pixels of four bytes each (red, green, blue,
// ignored; rows of width * 4 bytes) to the top left of `screen`, clipped to
// it, as SDL's blit of a frame surface over them puts them there: on a
// screen of the frame's own format each pixel as it is, whole rows at once;
// on any other each colour cut to the screen's bits for it and put in its
// place, the rest of the pixel zero (on 0x00RRGGBB, X11's at depth 24,
// several pixels a step). The screen's format is one CopiesFramePixels
// takes; it is locked while written if it must be.
void CopyFramePixels(const unsigned char* pixels, int width, int height, SDL_Surface* screen);

// An empty surface of the given size in `like`'s pixel format, for keeping a
// copy of part of the screen to put back later. Null when SDL cannot make it.
SDL_Surface* CreateSurfaceLike(const SDL_Surface* like, int width, int height);

// Copies the screen's `area` into `copy`, which is made again (and the old
// one freed) only when the area's size or the screen's format has changed;
// `copy` stays null when it cannot be made.
void KeepCopy(SDL_Surface* screen, SDL_Rect area, SDL_Surface*& copy);

// Surfaces over the frame pixel buffer laid out by bytes: in every pixel the
// first byte is red, the second green, the third blue and the fourth is
// ignored. The masks below pick those bytes whatever the machine's byte order,
// so the same bytes give the same picture on every machine. Also the copies
// of parts of the screen that the strip, the help panel and the map band
// put back.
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

// An empty surface of the given size in `like`'s pixel format, for keeping a
// copy of part of the screen to put back later. Null when SDL cannot make it.
SDL_Surface* CreateSurfaceLike(const SDL_Surface* like, int width, int height);

// Copies the screen's `area` into `copy`, which is made again (and the old
// one freed) only when the area's size or the screen's format has changed;
// `copy` stays null when it cannot be made.
void KeepCopy(SDL_Surface* screen, SDL_Rect area, SDL_Surface*& copy);

// The built-in font image: 1135 x 15 pixels, 4 bytes a pixel in memory order
// red, green, blue, alpha, rows top to bottom (pitch 4540 bytes). Constant data
// generated at build time from the glyph drawings in glyphs.txt; read-only.
#pragma once

constexpr int kFontImageWidth = 1135;
constexpr int kFontImageHeight = 15;
constexpr int kFontImagePitch = kFontImageWidth * 4;

extern const unsigned char FONT_pixel_data[kFontImageWidth * kFontImageHeight * 4];

struct SDL_Surface;

// A 32-bit surface over FONT_pixel_data, without copying, whose channel masks
// pick red, green, blue and alpha in memory order on this machine's byte
// order; null when SDL cannot make it. Blits only read the bytes. The caller
// owns the surface (in this program it lives until the process ends).
SDL_Surface* Font_CreateBuiltInSurface();

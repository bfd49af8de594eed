// The built-in font image: 1135 x 15 pixels, 4 bytes a pixel in memory order
// red, green, blue, alpha, rows top to bottom (pitch 4540 bytes). Constant data
// generated at build time from the glyph drawings in glyphs.txt; read-only.
#pragma once

constexpr int kFontImageWidth = 1135;
constexpr int kFontImageHeight = 15;
constexpr int kFontImagePitch = kFontImageWidth * 4;

extern const unsigned char FONT_pixel_data[kFontImageWidth * kFontImageHeight * 4];

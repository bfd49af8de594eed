// The surface over the built-in font image. The bytes themselves are
// generated at build time (font_image_data.cpp in the build tree).
#include "font_image.h"

#include <SDL.h>

SDL_Surface* Font_CreateBuiltInSurface() {
    // The pixels are red, green, blue, alpha in memory order; read as one
    // 32-bit word, red is the high byte on big-endian machines and the low
    // byte on little-endian ones.
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
    const Uint32 red = 0xff000000, green = 0x00ff0000, blue = 0x0000ff00, alpha = 0x000000ff;
#else
    const Uint32 red = 0x000000ff, green = 0x0000ff00, blue = 0x00ff0000, alpha = 0xff000000;
#endif
    // SDL takes a non-const pointer, but blits and the colour key (set without
    // run-length acceleration) only read the pixels.
    void* pixels = const_cast<unsigned char*>(FONT_pixel_data);
    return SDL_CreateRGBSurfaceFrom(pixels, kFontImageWidth, kFontImageHeight, 32, kFontImagePitch, red, green,
                                    blue, alpha);
}

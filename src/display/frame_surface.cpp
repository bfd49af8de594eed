#include "frame_surface.h"

SDL_Surface* CreateFrameSurface(unsigned char* pixels, int width, int height, int depth) {
    // The pitch is four bytes a pixel whatever the depth: frames are always laid
    // out four bytes to a pixel, and this keeps every read inside width * height * 4.
    return SDL_CreateRGBSurfaceFrom(pixels, width, height, depth, width * 4, kFirstByteMask,
                                    kSecondByteMask, kThirdByteMask, 0);
}

SDL_Surface* CreateSurfaceLike(const SDL_Surface* like, int width, int height) {
    const SDL_PixelFormat* format = like->format;
    return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, format->BitsPerPixel, format->Rmask, format->Gmask,
                                format->Bmask, format->Amask);
}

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

void KeepCopy(SDL_Surface* screen, SDL_Rect area, SDL_Surface*& copy) {
    if (!copy || copy->w != area.w || copy->h != area.h ||
        copy->format->BitsPerPixel != screen->format->BitsPerPixel || copy->format->Rmask != screen->format->Rmask) {
        SDL_FreeSurface(copy);
        copy = CreateSurfaceLike(screen, area.w, area.h);
    }
    if (copy) SDL_UpperBlit(screen, &area, copy, nullptr);
}

#include "frame_surface.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

SDL_Surface* CreateFrameSurface(unsigned char* pixels, int width, int height, int depth) {
    // The pitch is four bytes a pixel whatever the depth: frames are always laid
    // out four bytes to a pixel, and this keeps every read inside width * height * 4.
    return SDL_CreateRGBSurfaceFrom(pixels, width, height, depth, width * 4, kFirstByteMask,
                                    kSecondByteMask, kThirdByteMask, 0);
}

namespace {

Uint32 LoadPixel(const unsigned char* pixel) {
    Uint32 word;
    std::memcpy(&word, pixel, sizeof word);
    return word;
}

// A frame pixel in `format`: each colour's byte cut to its bits and shifted
// to its place.
Uint32 ScreenPixel(const unsigned char* pixel, const SDL_PixelFormat* format) {
    return Uint32(pixel[0] >> format->Rloss) << format->Rshift | Uint32(pixel[1] >> format->Gloss) << format->Gshift |
           Uint32(pixel[2] >> format->Bloss) << format->Bshift;
}

// Any format CopiesFramePixels takes, a pixel at a time; a pixel of three
// bytes is the value's three bytes in the machine's order, as SDL lays them.
void CopyRowAnyFormat(const unsigned char* pixels, int count, const SDL_PixelFormat* format, Uint8* row) {
    const int bytes = format->BytesPerPixel;
    for (int x = 0; x < count; ++x, pixels += 4, row += bytes) {
        const Uint32 value = ScreenPixel(pixels, format);
        if (bytes == 4) {
            std::memcpy(row, &value, 4);
        } else if (bytes == 2) {
            const Uint16 narrow = Uint16(value);
            std::memcpy(row, &narrow, 2);
        } else {
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
            const Uint8 three[3] = {Uint8(value >> 16), Uint8(value >> 8), Uint8(value)};
#else
            const Uint8 three[3] = {Uint8(value), Uint8(value >> 8), Uint8(value >> 16)};
#endif
            std::memcpy(row, three, 3);
        }
    }
}

// The usual formats of 32 bits: the frame's own, whose rows SDL's blit
// copies as they are, ignored byte and all, and on a little-endian machine
// 0x00RRGGBB (X11's at depth 24), where red and blue change places.
enum class WholeWords { FrameOrder, RedBlueSwapped, No };

WholeWords WholeWordsOf(const SDL_PixelFormat* format) {
    if (format->BytesPerPixel != 4) return WholeWords::No;
    if (format->Rmask == kFirstByteMask && format->Gmask == kSecondByteMask && format->Bmask == kThirdByteMask)
        return WholeWords::FrameOrder;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    if (format->Rmask == 0x00FF0000 && format->Gmask == 0x0000FF00 && format->Bmask == 0x000000FF)
        return WholeWords::RedBlueSwapped;
#endif
    return WholeWords::No;
}

// A row of 0x00RRGGBB, four pixels a step where the processor has SSE2
// (every x86-64 one): compilers at -O2 leave the loop a pixel at a time.
void CopyRowSwappingRedBlue(const unsigned char* pixels, int count, Uint8* row) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i lowByte = _mm_set1_epi32(0xFF), green = _mm_set1_epi32(0xFF00);
    for (; x + 4 <= count; x += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * x));
        const __m128i red = _mm_slli_epi32(_mm_and_si128(four, lowByte), 16);
        const __m128i blue = _mm_and_si128(_mm_srli_epi32(four, 16), lowByte);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4 * x),
                         _mm_or_si128(_mm_or_si128(red, _mm_and_si128(four, green)), blue));
    }
#endif
    for (; x < count; ++x) {
        const Uint32 word = LoadPixel(pixels + 4 * x);
        const Uint32 out = (word & 0xFF) << 16 | (word & 0xFF00) | (word >> 16 & 0xFF);
        std::memcpy(row + 4 * x, &out, 4);
    }
}

}  // namespace

bool CopiesFramePixels(const SDL_PixelFormat* format) {
    const int bytes = format->BytesPerPixel;
    // A colour of more than 8 bits has no loss but a gain, which SDL keeps
    // as a loss of 254 or so; one of none has a loss of 8.
    const bool coloursOfABytesBitsAtMost = format->Rloss < 8 && format->Gloss < 8 && format->Bloss < 8;
    return (bytes == 2 || bytes == 3 || bytes == 4) && format->palette == nullptr && format->Amask == 0 &&
           coloursOfABytesBitsAtMost;
}

void CopyFramePixels(const unsigned char* pixels, int width, int height, SDL_Surface* screen) {
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0) return;
    const SDL_PixelFormat* format = screen->format;
    const WholeWords words = WholeWordsOf(format);
    const int columns = std::min(width, screen->w);
    const int rows = std::min(height, screen->h);
    for (int y = 0; y < rows; ++y) {
        const unsigned char* from = pixels + size_t(y) * size_t(width) * 4;
        Uint8* to = static_cast<Uint8*>(screen->pixels) + size_t(y) * screen->pitch;
        switch (words) {
            case WholeWords::FrameOrder: std::memcpy(to, from, size_t(columns) * 4); break;
            case WholeWords::RedBlueSwapped: CopyRowSwappingRedBlue(from, columns, to); break;
            case WholeWords::No: CopyRowAnyFormat(from, columns, format, to); break;
        }
    }
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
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

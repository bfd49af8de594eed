// The copy of the frame's pixels to a screen of each pixel format, against
// SDL's own blit of a frame surface over the same pixels onto a surface of
// that format.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "display_test_support.h"
#include "frame_surface.h"

namespace {

struct Format {
    const char* what;
    int bits;
    Uint32 red, green, blue;
};

// X11's at depth 24; the frame's own order; another order of 32 bits; both
// orders of 24 bits; 16 and 15 bits, whose colours lose their low bits.
const Format kFormats[] = {
    {"32 bits 0x00RRGGBB", 32, 0x00FF0000, 0x0000FF00, 0x000000FF},
    {"32 bits, the frame's order", 32, kFirstByteMask, kSecondByteMask, kThirdByteMask},
    {"32 bits 0xBBGGRR00", 32, 0x0000FF00, 0x00FF0000, 0xFF000000},
    {"24 bits 0xRRGGBB", 24, 0xFF0000, 0x00FF00, 0x0000FF},
    {"24 bits 0xBBGGRR", 24, 0x0000FF, 0x00FF00, 0xFF0000},
    {"16 bits 5-6-5", 16, 0xF800, 0x07E0, 0x001F},
    {"15 bits 5-5-5", 15, 0x7C00, 0x03E0, 0x001F},
};

// A screen of the format, every byte 0x5A, so that what is not written shows.
SDL_Surface* screenOf(const Format& format, int width, int height) {
    SDL_Surface* screen =
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, format.bits, format.red, format.green, format.blue, 0);
    if (screen) std::fill_n(static_cast<Uint8*>(screen->pixels), size_t(screen->pitch) * size_t(height), 0x5A);
    return screen;
}

// "" when both screens hold the same bytes in every row; else the first
// place they differ.
std::string difference(const SDL_Surface* copied, const SDL_Surface* blitted) {
    const size_t rowBytes = size_t(copied->w) * copied->format->BytesPerPixel;
    for (int y = 0; y < copied->h; ++y) {
        const Uint8* a = static_cast<const Uint8*>(copied->pixels) + size_t(y) * copied->pitch;
        const Uint8* b = static_cast<const Uint8*>(blitted->pixels) + size_t(y) * blitted->pitch;
        for (size_t i = 0; i < rowBytes; ++i)
            if (a[i] != b[i])
                return "row " + std::to_string(y) + " byte " + std::to_string(i) + ": " + std::to_string(a[i]) +
                       ", SDL's blit " + std::to_string(b[i]);
    }
    return "";
}

// Pictures of random bytes (the ignored byte too) as wide as a step of four
// pixels and not, on screens larger than the picture (the rest left as it
// was) and smaller (the picture clipped).
TEST(FrameSurface, CopiedPixelsAreSDLsBlitInEveryFormat) {
    struct Size {
        int width, height;
    };
    const Size pictures[] = {{37, 5}, {64, 3}};
    const Size screens[] = {{40, 7}, {30, 4}, {64, 3}};
    for (const Format& format : kFormats) {
        for (const Size& picture : pictures) {
            std::vector<unsigned char> pixels =
                display_testing::makeStream(size_t(picture.width) * size_t(picture.height) * 4, 5);
            SDL_Surface* frame = CreateFrameSurface(pixels.data(), picture.width, picture.height, 32);
            ASSERT_NE(frame, nullptr);
            for (const Size& size : screens) {
                SCOPED_TRACE(std::string(format.what) + ", picture " + std::to_string(picture.width) + " x " +
                             std::to_string(picture.height) + " on " + std::to_string(size.width) + " x " +
                             std::to_string(size.height));
                SDL_Surface* copied = screenOf(format, size.width, size.height);
                SDL_Surface* blitted = screenOf(format, size.width, size.height);
                ASSERT_NE(copied, nullptr);
                ASSERT_NE(blitted, nullptr);
                ASSERT_TRUE(CopiesFramePixels(copied->format));
                CopyFramePixels(pixels.data(), picture.width, picture.height, copied);
                ASSERT_EQ(SDL_BlitSurface(frame, nullptr, blitted, nullptr), 0);
                EXPECT_EQ(difference(copied, blitted), "");
                SDL_FreeSurface(copied);
                SDL_FreeSurface(blitted);
            }
            SDL_FreeSurface(frame);
        }
    }
}

// Formats the copy does not take go through SDL's blit: a palette, alpha,
// colours of 10 bits.
TEST(FrameSurface, PalettesAlphaAndWideColoursAreLeftToSDL) {
    const Format others[] = {
        {"8 bits, a palette", 8, 0, 0, 0},
        {"32 bits with alpha", 32, 0x00FF0000, 0x0000FF00, 0x000000FF},
        {"32 bits 10-10-10", 32, 0x3FF00000, 0x000FFC00, 0x000003FF},
    };
    for (const Format& format : others) {
        SCOPED_TRACE(format.what);
        const Uint32 alpha = format.bits == 32 && format.red == 0x00FF0000 ? 0xFF000000 : 0;
        SDL_Surface* screen =
            SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, format.bits, format.red, format.green, format.blue, alpha);
        ASSERT_NE(screen, nullptr);
        EXPECT_FALSE(CopiesFramePixels(screen->format));
        SDL_FreeSurface(screen);
    }
}

}  // namespace

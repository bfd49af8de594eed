// Draws the built-in font's whole character set, and a path with bytes that
// have no glyph, through the font module onto a dark background, enlarges it
// and writes it as a PNG picture (docs/font.png in the repository).
//
// Usage: font_sheet OUTPUT.png [SCALE]
#include "font.h"
#include "font_image.h"

#include <SDL.h>

#include "png_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kLines[] = {
    "!\"#$%&'()*+,-./0123456789:;<=>?@",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`",
    "abcdefghijklmnopqrstuvwxyz{|}~",
    "/home/ana/Music/Caf\xc3\xa9 del Mar/01\ttrack\x7f.ogg",
};
// Both values are in sheet pixels, before enlarging.
constexpr int kMargin = 6;
constexpr int kLineHeight = 16;
constexpr Uint8 kBackground[3] = {24, 26, 38};

struct Rgb {
    int width = 0;
    int height = 0;
    // Once filled, the vector holds width * height * 3 bytes.
    std::vector<Uint8> bytes;  // 3 per pixel, rows top to bottom
};

SDL_Surface* drawSheet(Font_FontRecord* font) {
    int width = 0;
    for (const char* line : kLines) width = std::max(width, Font_TextWidth2(font, line));
    // The sheet is the widest line plus two margins wide, and 4 * 16 + 2 * 6 = 76 pixels tall.
    const int lines = static_cast<int>(sizeof kLines / sizeof kLines[0]);
    // A 32-bit surface with red, green and blue masks and no alpha mask.
    SDL_Surface* sheet = SDL_CreateRGBSurface(SDL_SWSURFACE, width + 2 * kMargin, lines * kLineHeight + 2 * kMargin,
                                              32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0);
    if (sheet == nullptr) return nullptr;
    SDL_FillRect(sheet, nullptr, SDL_MapRGB(sheet->format, kBackground[0], kBackground[1], kBackground[2]));
    for (int i = 0; i < lines; ++i) PutString2(sheet, font, kMargin, kMargin + i * kLineHeight, kLines[i]);
    return sheet;
}

Rgb enlarge(SDL_Surface* sheet, int scale) {
    Rgb picture;
    picture.width = sheet->w * scale;
    picture.height = sheet->h * scale;
    picture.bytes.reserve(static_cast<size_t>(picture.width) * picture.height * 3);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Nearest-neighbour enlarging: with scale 4, output pixels 0 to 3 of a row all copy
            // sheet pixel 0.
            const Uint32 pixel = Font_GetPixel(sheet, x / scale, y / scale);
            Uint8 red, green, blue;
            SDL_GetRGB(pixel, sheet->format, &red, &green, &blue);
            picture.bytes.insert(picture.bytes.end(), {red, green, blue});
        }
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [SCALE]\n", argv[0]);
        return 2;
    }
    // atoi returns 0 for text that is not a number, and the range check rejects that.
    const int scale = argc == 3 ? std::atoi(argv[2]) : 4;
    if (scale < 1 || scale > 16) {
        std::fprintf(stderr, "scale must be 1 to 16\n");
        return 2;
    }
    Font_FontRecord font{};
    font.surface = Font_CreateBuiltInSurface();
    InitFont2(&font);
    SDL_Surface* sheet = drawSheet(&font);
    // If the sheet cannot be made, an empty picture is used, and the || below skips writePng and
    // reports the failure.
    const Rgb picture = sheet ? enlarge(sheet, scale) : Rgb();
    if (sheet == nullptr ||
        !testing_support::writePng(argv[1], picture.width, picture.height, picture.bytes.data())) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    SDL_FreeSurface(sheet);
    SDL_FreeSurface(font.surface);
    return 0;
}

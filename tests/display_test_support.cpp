/*
 * Builds the pictures the display tests expect and compares pictures with them. A stream of
 * patterned bytes feeds framePicture, which keeps the first three of every four bytes as red,
 * green and blue. drawExpectedText then lays the path's opaque font pixels, centred, over such a
 * picture. readSurface turns any SDL surface back into the same RGB layout, so either a screenshot
 * or a surface can go to firstDifference beside an expected picture. firstDifference stops at the
 * first channel that is off by more than the tolerance.
 */
#include "display_test_support.h"

#include <cstdlib>
#include <map>

#include "byte_stream.h"
#include "font_image.h"

namespace display_testing {
namespace {

struct Glyph {
    int imageFirstColumn;  // first column of the glyph's box in the font image
    int advance;           // width of the box
};

// From the font image's glyph table.
const std::map<char, Glyph> kGlyphs = {{'A', {387, 7}}, {'B', {399, 7}}};
// Measured widths: advances plus the marker run after the last character.
const std::map<std::string, int> kTextWidths = {{"A", 12}, {"AB", 19}};

// The font image is row-major, kFontImageWidth pixels a row and four bytes a pixel;
// drawExpectedText reads the fourth byte as alpha.
const unsigned char* fontPixel(int x, int y) { return &FONT_pixel_data[(y * kFontImageWidth + x) * 4]; }

}  // namespace

// Copies the string into unsigned bytes, so each byte reads as 0 to 255 when it is used as a
// colour channel.
std::vector<unsigned char> makeStream(size_t length, uint32_t seed) {
    const std::string bytes = testing_support::patternedBytes(length, seed);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The stream must hold offset + width * height * 4 bytes. For example, 496 x 240 at offset 460800
// (one 480 x 240 frame) reads up to byte 936960.
RgbImage framePicture(const std::vector<unsigned char>& stream, size_t offset, int width, int height) {
    RgbImage picture{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3)};
    // Byte 4 * pixel + 3 of each pixel is skipped, so the fourth byte never shows in the picture.
    for (size_t pixel = 0; pixel < static_cast<size_t>(width) * height; ++pixel)
        for (int channel = 0; channel < 3; ++channel)
            picture.rgb[pixel * 3 + channel] = stream[offset + pixel * 4 + channel];
    return picture;
}

void drawExpectedText(RgbImage& picture, int top, const std::string& text) {
    // Integer halves centre the measured width, not the sum of advances. For "AB" in a 480-wide
    // picture this gives 240 - 19 / 2 = 231, so A covers columns 231 to 237 and B covers 238 to
    // 244.
    int pen = picture.width / 2 - kTextWidths.at(text) / 2;
    for (char c : text) {
        const Glyph& glyph = kGlyphs.at(c);
        // Row 0 of the image holds the markers and is never drawn.
        for (int row = 1; row < kFontImageHeight; ++row) {
            for (int column = 0; column < glyph.advance; ++column) {
                const unsigned char* source = fontPixel(glyph.imageFirstColumn + column, row);
                // Font row 1 lands on `top`, since row 0 is skipped.
                int x = pen + column, y = top + row - 1;
                // Only fully opaque pixels are copied, and only those inside the picture. Text
                // wider than the picture or a strip below its bottom is clipped rather than
                // written out of bounds.
                if (source[3] != 255 || x < 0 || x >= picture.width || y < 0 || y >= picture.height) continue;
                unsigned char* target = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
                target[0] = source[0];
                target[1] = source[1];
                target[2] = source[2];
            }
        }
        // The pen moves by the box width alone; the marker run counted in kTextWidths only shifts
        // the centring.
        pen += glyph.advance;
    }
}

RgbImage readSurface(SDL_Surface* surface) {
    RgbImage picture{surface->w, surface->h, std::vector<unsigned char>(static_cast<size_t>(surface->w) * surface->h * 3)};
    const int bytesPerPixel = surface->format->BytesPerPixel;
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * bytesPerPixel;
            Uint32 value = 0;
            // Gathers the packed pixel value whatever the depth. The 3-byte case builds it from
            // single bytes in the machine's byte order, because no 24-bit integer can be read.
            switch (bytesPerPixel) {
                case 1: value = *p; break;
                case 2: value = *reinterpret_cast<const Uint16*>(p); break;
                case 3: value = SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16
                                                                : p[2] | p[1] << 8 | p[0] << 16; break;
                default: value = *reinterpret_cast<const Uint32*>(p); break;
            }
            Uint8* out = &picture.rgb[(static_cast<size_t>(y) * surface->w + x) * 3];
            // SDL_GetRGB decodes the value through the surface's own format, which includes a
            // palette lookup for 8-bit surfaces.
            SDL_GetRGB(value, surface->format, &out[0], &out[1], &out[2]);
        }
    }
    return picture;
}

std::string firstDifference(const RgbImage& expected, const RgbImage& actual, int firstRow, int endRow,
                            int tolerance) {
    // Only the rows compared must exist in both pictures, so pictures of different heights can
    // still be compared over a shared band.
    if (expected.width != actual.width || actual.height < endRow || expected.height < endRow)
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", expected " +
               std::to_string(expected.width) + "x" + std::to_string(expected.height);
    for (int y = firstRow; y < endRow; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const unsigned char* e = expected.at(x, y);
            const unsigned char* a = actual.at(x, y);
            for (int channel = 0; channel < 3; ++channel) {
                // The channels promote to int before subtraction, so std::abs sees the real
                // distance. With a tolerance of 1, 254 against 255 passes and 253 does not.
                if (std::abs(e[channel] - a[channel]) <= tolerance) continue;
                auto rgb = [](const unsigned char* p) {
                    return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ")";
                };
                return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " + rgb(a) + ", expected " + rgb(e);
            }
        }
    }
    // An empty band, where firstRow >= endRow, also gives "".
    return "";
}

RgbImage cropWidth(const RgbImage& picture, int width) {
    RgbImage cropped{width, picture.height, {}};
    for (int y = 0; y < picture.height; ++y)
        cropped.rgb.insert(cropped.rgb.end(), picture.at(0, y), picture.at(0, y) + width * 3);
    return cropped;
}

RgbImage filledPicture(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    RgbImage picture{width, height, {}};
    // Appends one RGB triple per pixel, row after row, which matches the layout that at() indexes.
    for (int i = 0; i < width * height; ++i) picture.rgb.insert(picture.rgb.end(), {r, g, b});
    return picture;
}

}  // namespace display_testing

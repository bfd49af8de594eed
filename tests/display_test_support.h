// Shared by the display's tests: byte streams the tests write, the pictures
// they must give (frame pixels, and the path's glyphs taken from the font
// image at the places the glyph table puts them), and reading a surface back.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "x_display.h"

namespace display_testing {

using testing_support::RgbImage;

// Bytes that differ from frame to frame and from pixel to pixel.
std::vector<unsigned char> makeStream(size_t length, uint32_t seed);

// The picture that `width` x `height` pixels of four bytes each, starting at
// `offset` in the stream, must give: first byte red, second green, third blue.
RgbImage framePicture(const std::vector<unsigned char>& stream, size_t offset, int width, int height);

// Draws `text` (spaces and the characters 33 to 125, which have glyphs) into
// `picture` the way the filename strip must show it: centred across the
// width, its top at `top`, every fully opaque font pixel replacing what lies
// below it.
void drawExpectedText(RgbImage& picture, int top, const std::string& text);
// The same with the pen starting at `pen` rather than centred.
void drawExpectedTextAt(RgbImage& picture, int pen, int top, const std::string& text);
// The text's width as the font measures it: the advances of its characters
// and the marker run after the last one that is not a space.
int expectedTextWidth(const std::string& text);

// The surface's pixels as RGB.
RgbImage readSurface(SDL_Surface* surface);

// "" when rows [firstRow, endRow) of the two pictures agree within `tolerance`
// per channel; otherwise where and how they first differ.
std::string firstDifference(const RgbImage& expected, const RgbImage& actual, int firstRow, int endRow,
                            int tolerance = 0);

// The leftmost `width` columns of a picture.
RgbImage cropWidth(const RgbImage& picture, int width);

// A picture of one colour.
RgbImage filledPicture(int width, int height, unsigned char r, unsigned char g, unsigned char b);

}  // namespace display_testing

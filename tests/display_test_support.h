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

// ---- the picture styles, as the tests model them on their own ----

// Runs of each byte class, of uneven lengths: zeros, printable text, control
// bytes and DEL, bytes above ASCII, 0xFF, and so on again with other lengths.
std::vector<unsigned char> byteClassRuns(size_t length);
// The colour the class style must give a byte: 0x00 black, 0xFF white,
// printable ASCII blue, other ASCII green, the rest red.
void classColour(unsigned char byte, unsigned char rgb[3]);
// The picture that width x height pixels in `style` ("rgbx", "rgb", "gray"
// or "class"), starting at `offset` of `stream`, must give.
RgbImage styledPicture(const std::string& style, const unsigned char* stream, size_t offset, int width, int height);
// Shannon entropy of the bytes, in bits a byte: -sum(p * log2 p).
double shannonEntropy(const unsigned char* bytes, size_t length);
// The entropy style's colour of a level, on the README's ramp.
void rampColour(int level, unsigned char rgb[3]);
// The level of a block: its entropy scaled from 0..8 bits to 0..255, rounded.
int entropyLevel(const unsigned char* block, size_t length);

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

// The help panel as it must look, from the key table's names and short texts
// and the panel's design: two columns, the first holding the first half of
// the rows (one more when their count is odd), read down; in each, a row's
// name at the column's left and its short text 10 pixels after the column's
// widest name; the second column 16 pixels after the first's widest row;
// lines 16 pixels apart, 6 pixels of margin all round, on black.
RgbImage expectedHelpPanel();

// The surface's pixels as RGB.
RgbImage readSurface(SDL_Surface* surface);

// "" when rows [firstRow, endRow) of the two pictures agree within `tolerance`
// per channel; otherwise where and how they first differ, and how many pixels
// of those rows differ.
std::string firstDifference(const RgbImage& expected, const RgbImage& actual, int firstRow, int endRow,
                            int tolerance = 0);

// The leftmost `width` columns of a picture.
RgbImage cropWidth(const RgbImage& picture, int width);

// A picture of one colour.
RgbImage filledPicture(int width, int height, unsigned char r, unsigned char g, unsigned char b);

}  // namespace display_testing

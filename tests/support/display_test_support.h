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
// The picture that width x height pixels in `style` ("rgbx", "rgb", "gray",
// "class", "bits" or "pairs"), starting at `offset` of `stream`, must give.
// In bits, pixel n is bit n from the offset on, the most significant bit of
// each byte first, 1 white and 0 black; pairs is pairsPlot of width x height
// bytes.
RgbImage styledPicture(const std::string& style, const unsigned char* stream, size_t offset, int width, int height);
// The pairs style's plot of `length` bytes in a picture of width x height:
// each pair of a byte and the one after it counted; a square as wide as the
// shorter side at the top left, black around it; pixel (x, y) of it in the
// ramp's colour of round(255 log(1 + count) / log(1 + the largest count)),
// for the brightest of the pairs (a, b) it shows: where the square is at
// least 256 wide, the one with a = x * 256 / side and b likewise (the cell
// it lies on), where it is narrower all those with a * side / 256 = x and
// b * side / 256 = y (the cells that lie on it). Black where no pair is.
RgbImage pairsPlot(const unsigned char* bytes, size_t length, int width, int height);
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

// ---- layouts, checked on their own terms ----

// A pixel's place in a picture; x < 0 for one that cannot be seen (the
// strip's text covers it).
struct Place {
    int x = -1, y = -1;
    bool seen() const { return x >= 0; }
};

// The order of the rows layout: the top row from left to right, then the next.
std::vector<Place> rowsOrder(int width, int height);

// What a check of an order of places over a width x height picture found:
// `problem` is "" when it has one entry a pixel, no place seen twice or out
// of the picture, and each seen place a neighbour of the seen place before
// it (one step across, or one diagonal step).
struct OrderCheck {
    std::string problem;
    size_t unseen = 0;
    size_t diagonalSteps = 0;
};
OrderCheck checkOrder(const std::vector<Place>& order, int width, int height);

// For each run of `run` consecutive places, wherever it starts, the longer
// side of the smallest box around its seen places: the value at the 95th
// percentile of them all.
int runBoxAt95thPercentile(const std::vector<Place>& order, size_t run);

// Bytes whose pixels number themselves, four bytes a pixel: pixel p, counted
// from `first`, is red p >> 16, green p >> 8, blue p (each the low byte), and 0.
std::string numberedPixels(uint32_t first, size_t count);

// Reads a picture of numbered pixels back into an order: entry n is the place
// of the pixel numbered first + n. Pixels where `covered` is set (the strip's
// text) are not read. `problem` says what a pixel shows outside the numbers
// first .. first + width x height - 1, or a number shown twice.
struct NumberedPicture {
    std::string problem;
    std::vector<Place> order;
};
NumberedPicture readNumberedPicture(const RgbImage& picture, uint32_t first, const std::vector<bool>& covered);

// The pixels the strip's text covers when `text` is written in a picture of
// width x height, as drawExpectedText draws it.
std::vector<bool> textCover(int width, int height, const std::string& text);

}  // namespace display_testing

// Picture styles: how the bytes of the stream become the pixels of a
// picture. Most styles take a fixed number of stream bits a pixel, one pixel
// after another in the picture's layout; the pairs style draws a plot of the
// picture's bytes instead. Every style gives pixels of four bytes, red,
// green, blue and one ignored byte (the layout of the frame buffer, see
// frame_surface.h). The styles are one table, in the order the v key cycles
// through them; the byte-class colours and the entropy ramp are tables too.
//
// Pure functions over constant data, with no SDL: any thread may call them
// (the pairs style counts in storage of the calling thread's own). The
// window builds its pictures with them, and so must anything else that
// shows the same pictures (a video file's writer), so that both agree.
#pragma once

#include "play_limits.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class PictureStyle { Rgbx, Rgb, Gray, Class, Entropy, Bits, Pairs };

struct PictureStyleRow {
    PictureStyle style;
    const char* name;  // as --style takes it and the title shows it
    // Stream bits a pixel of the picture takes: whole bytes in most styles,
    // one in bits. Pairs takes a byte a pixel, as gray does, but draws the
    // picture's bytes as a plot rather than a pixel each.
    unsigned int bitsPerPixel;
    // Whether the pixels follow the picture's layout (picture_layout.h); a
    // plot has a place of its own for each thing it shows.
    bool followsLayout;
};

inline constexpr PictureStyleRow kPictureStyleRows[] = {
    {PictureStyle::Rgbx, "rgbx", 32, true},       {PictureStyle::Rgb, "rgb", 24, true},
    {PictureStyle::Gray, "gray", 8, true},        {PictureStyle::Class, "class", 8, true},
    {PictureStyle::Entropy, "entropy", 8, true},  {PictureStyle::Bits, "bits", 1, true},
    {PictureStyle::Pairs, "pairs", 8, false},
};

// Bytes of every built pixel: red, green, blue, ignored.
constexpr unsigned int kPixelBytes = 4;

const PictureStyleRow& StyleRow(PictureStyle style);
// The style of a name (lower case, as the command line stores it); false for
// a name no row has.
bool FindPictureStyle(std::string_view name, PictureStyle& style);
// The next row's style, the first after the last.
PictureStyle NextPictureStyle(PictureStyle style);

// The stream bytes a picture of `pixelCount` pixels takes in the style:
// pixelCount x its bits a pixel / 8, rounded up (in bits, a picture whose
// pixels are not a multiple of 8 shows only the first bits of its last byte).
size_t PictureInputBytes(PictureStyle style, size_t pixelCount);

// Builds a picture of `size` (width x height pixels, four bytes each, rows
// top first, at `pixels`) from `inputBytes` bytes of what the style reads:
// the stream's bytes, or in the entropy style one entropy level a byte
// (BlockEntropyLevel, for the block that holds the byte). At most
// PictureInputBytes of the whole picture are read; fewer (a short read)
// build as many pixels as they make, and leave the rest as they were.
//   - Styles that follow the layout build their pixels one after another.
//     Without `places` they lie in rows, the n-th at pixels + 4 n; with them
//     (a curve of picture_layout.h, a place for each pixel of the picture)
//     the n-th goes to pixels + 4 places[n].
//   - bits: one pixel a bit, the most significant bit of each byte first,
//     white for 1 and black for 0; the bits run on from row to row, so that
//     a byte may end one row and begin the next.
//   - pairs: the whole picture, whatever the layout, as a plot:
//     see below.
// Input and output must not overlap.
void BuildPicture(PictureStyle style, const unsigned char* input, size_t inputBytes, PictureSize size,
                  unsigned char* pixels, const uint32_t* places = nullptr);

// The pairs plot: each byte of the picture's input against the one after
// it. The pair (a, b) is the cell at x = a, y = b of a square of 256 x 256
// cells, (0, 0) at the top left. A cell's level is
// round(255 x log(1 + count) / log(1 + the picture's largest count)), 0 for
// a pair that does not occur, and its colour the entropy ramp's at that
// level (EntropyRampColour): a rare pair is dark blue, the most frequent
// white. The square is as wide as the picture's shorter side, at its top
// left; the rest of the picture is black. Where that side is 256 or more,
// each pixel shows the cell it lies on (nearest neighbour: at 600 a cell is
// 2 or 3 pixels wide); where it is less, each cell goes to the pixel it
// lies on and a pixel shows the brightest of its cells, so that no pair
// that occurs is lost.

// ---- the byte classes ----

// One range of byte values and the colour the class style gives it.
struct ByteClassRow {
    unsigned char first, last;
    unsigned char red, green, blue;
    const char* what;
};

inline constexpr ByteClassRow kByteClassRows[] = {
    {0x00, 0x00, 0, 0, 0, "zero: black"},
    {0x01, 0x1F, 77, 175, 74, "other ASCII (control bytes): green"},
    {0x20, 0x7E, 55, 126, 184, "printable ASCII: blue"},
    {0x7F, 0x7F, 77, 175, 74, "other ASCII (DEL): green"},
    {0x80, 0xFE, 228, 26, 28, "above ASCII: red"},
    {0xFF, 0xFF, 255, 255, 255, "0xFF: white"},
};

// ---- block entropy ----

// Bytes in a block whose entropy colours its bytes; blocks are counted from
// the start of each file, and a file's last block may be shorter.
constexpr unsigned int kEntropyBlockBytes = 256;

// The Shannon entropy of a block with these counts of each byte value, in
// bits a byte (0 to 8), scaled to a level from 0 to 255 and rounded:
// round(entropy * 255 / 8). `length` is the sum of the counts.
unsigned char BlockEntropyLevel(const uint32_t (&counts)[256], unsigned int length);
// The same for a block given by its bytes.
unsigned char BlockEntropyLevel(const unsigned char* block, unsigned int length);

// The entropy style's colour of a level: straight lines between these
// stops (level: red, green, blue), each channel rounded to the nearest:
//   0: black 0,0,0            64: dark blue 20,20,150   128: purple 150,30,170
//   176: red 230,80,60        208: orange 255,160,20    232: pale yellow 255,240,170
//   255: white 255,255,255
// Zeros are black, tables of few values blue, text purple to red, machine
// code red to orange, compressed or random bytes (about 7.2 bits in 256
// bytes, level 229) pale yellow. Each level up is brighter than the one
// below it: its luma, 299 R + 587 G + 114 B, is greater.
struct RampColour {
    unsigned char red, green, blue;
};
RampColour EntropyRampColour(unsigned char level);

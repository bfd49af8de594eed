// Picture styles: how the bytes of the stream become the pixels of a
// picture. Each style takes a fixed number of stream bytes a pixel and gives
// pixels of four bytes, red, green, blue and one ignored byte (the layout of
// the frame buffer, see frame_surface.h). The styles are one table, in the
// order the v key cycles through them; the byte-class colours and the
// entropy ramp are tables too.
//
// Pure functions over constant data, with no SDL: any thread may call them.
// The window builds its pictures with them, and so must anything else that
// shows the same pictures (a video file's writer), so that both agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class PictureStyle { Rgbx, Rgb, Gray, Class, Entropy };

struct PictureStyleRow {
    PictureStyle style;
    const char* name;            // as --style takes it and the title shows it
    unsigned int bytesPerPixel;  // stream bytes that make one pixel
};

inline constexpr PictureStyleRow kPictureStyleRows[] = {
    {PictureStyle::Rgbx, "rgbx", 4},  {PictureStyle::Rgb, "rgb", 3},         {PictureStyle::Gray, "gray", 1},
    {PictureStyle::Class, "class", 1}, {PictureStyle::Entropy, "entropy", 1},
};

// Bytes of every built pixel: red, green, blue, ignored.
constexpr unsigned int kPixelBytes = 4;

const PictureStyleRow& StyleRow(PictureStyle style);
// The style of a name (lower case, as the command line stores it); false for
// a name no row has.
bool FindPictureStyle(std::string_view name, PictureStyle& style);
// The next row's style, the first after the last.
PictureStyle NextPictureStyle(PictureStyle style);

// Builds `pixelCount` pixels into `pixels` from what the style reads:
// pixelCount * bytesPerPixel stream bytes, or in the entropy style one
// entropy level a pixel (BlockEntropyLevel, for the block that holds the
// pixel's byte). Without `places` the pixels lie in rows, the n-th at
// pixels + 4 n; with them (a curve of picture_layout.h, at least pixelCount
// distinct places) the n-th goes to pixels + 4 places[n], and `pixels` must
// hold the picture whose places they are. Input and output must not overlap.
void BuildPicture(PictureStyle style, const unsigned char* input, size_t pixelCount, unsigned char* pixels,
                  const uint32_t* places = nullptr);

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

// Row width: pictures drawn in rows of a chosen number of pixels rather than
// rows as wide as the window, so that a file made of records (an image's
// rows, a disk's sectors, an array of structs) shows them one under another
// when the row is a whole number of records. This module says how such rows
// fit the picture area (the largest whole zoom, the rows that fit at it) and
// finds a file's record length in its first bytes: the lag at which the most
// bytes equal the byte that far before them.
//
// Pure functions over their arguments, with no SDL and no state: any thread
// may call them. The display record (data_video.h) draws with FitRows; the
// play side runs FindRowPixels once on each file's first bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// How rows of `rowPixels` pixels lie in the picture area: each pixel a
// square of `zoom` screen pixels a side, `rows` rows from the top.
struct RowFit {
    int rowPixels;
    int zoom;
    int rows;
};

// Rows of rowPixels (clamped to 1 ... areaWidth) at the largest whole zoom
// that fits the area: zoom = min(areaWidth / rowPixels, areaHeight), at
// least 1; rows = areaHeight / zoom. 101 pixels in 480 x 220: zoom 4, 404
// pixels wide, 55 rows.
RowFit FitRows(int rowPixels, int areaWidth, int areaHeight);

// The most of a file's first bytes the finder looks at.
constexpr size_t kRowFinderBytes = 256 * 1024;
// The shortest record the finder looks for, in bytes.
constexpr size_t kLeastRecordBytes = 2;
// A found row is at least this many pixels wide: a short record makes a row
// of as many whole records as this takes.
constexpr int kLeastFoundRowPixels = 64;

// The record length in `bytes`, from kLeastRecordBytes to mostLag bytes: the
// lag with the most bytes equal to the byte that lag before, the shortest of
// those that come near it (2L and 3L score as well as L). 0 when no lag
// stands clearly above the others: compressed or random bytes, text, one
// byte repeated (where every lag ties), too few bytes. Looks at a sample of
// the bytes spread over all of them, 512 bytes for each 16 KiB begun (at
// most 8 KiB), so that 256 KiB take about a millisecond and a small file a
// few microseconds.
size_t FindRecordBytes(const unsigned char* bytes, size_t count, size_t mostLag);

// The row, in pixels, of a record of `recordBytes`: the smallest whole
// number of records that is a whole number of pixels of `bitsPerPixel` (8
// a byte; 1 in the bits style) and at least kLeastFoundRowPixels wide. 0 for no record, or for a row wider
// than mostRowPixels.
int RowPixelsOfRecord(size_t recordBytes, unsigned int bitsPerPixel, int mostRowPixels);

// The row found in a file's first bytes for a picture area `areaWidth`
// pixels wide: records of up to a row of the area (areaWidth x
// bitsPerPixel bits). 0 when none is found: the row is the area's width.
int FindRowPixels(const unsigned char* bytes, size_t count, unsigned int bitsPerPixel, int areaWidth);

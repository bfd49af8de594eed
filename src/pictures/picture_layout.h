// Picture layouts: the order in which a picture's pixels take the stream.
// In rows, the first pixel is the top left one and each row runs from left
// to right, as the bytes stand. In hilbert, the pixels follow a generalized
// Hilbert curve that covers a rectangle of any width and height: bytes that
// lie close in the stream lie close on the screen, so a block of 256 bytes
// is a small patch rather than a thin streak.
//
// The curve is a table of places, worked out once per size by CurveTable
// and handed to BuildPicture (picture_style.h), which puts each pixel at its
// place. Pure functions over constant data and the table's own storage, with
// no SDL: any thread may call them, one thread at a time for one CurveTable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class PictureLayout { Rows, Hilbert };

struct PictureLayoutRow {
    PictureLayout layout;
    const char* name;  // as --layout takes it and the title shows it
};

inline constexpr PictureLayoutRow kPictureLayoutRows[] = {
    {PictureLayout::Rows, "rows"},
    {PictureLayout::Hilbert, "hilbert"},
};

const char* LayoutName(PictureLayout layout);
// The layout of a name (lower case, as the command line stores it); false
// for a name no row has.
bool FindPictureLayout(std::string_view name, PictureLayout& layout);
// The next row's layout, the first after the last.
PictureLayout NextPictureLayout(PictureLayout layout);

// Writes the generalized Hilbert curve over a picture of width x height
// pixels (both at least 1) into `places`, width x height entries: the n-th
// is the n-th pixel's place in rows, y * width + x. The curve starts at the
// top left pixel and visits each pixel once; each pixel is a neighbour of
// the one before it, one step across, or one diagonal step where odd sizes
// leave no other way.
void WriteHilbertCurve(int width, int height, uint32_t* places);

// The curve of the last size asked for, in storage for the largest picture
// made once; worked out again only when the size changes.
class CurveTable {
public:
    // Storage for pictures of up to `mostPixels` pixels.
    explicit CurveTable(size_t mostPixels);
    ~CurveTable();
    CurveTable(const CurveTable&) = delete;
    CurveTable& operator=(const CurveTable&) = delete;

    // False when the storage could not be made.
    bool Allocated() const { return places_ != nullptr; }
    // Room for pictures of up to `mostPixels` pixels; false, with the storage
    // as it was, when the new storage could not be had.
    bool Grow(size_t mostPixels);
    // The places of a width x height picture (see WriteHilbertCurve); null
    // for a size larger than the storage, or without storage.
    const uint32_t* For(int width, int height);

private:
    uint32_t* places_;
    size_t capacity_;
    int width_ = 0, height_ = 0;
};

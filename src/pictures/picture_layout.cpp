#include "picture_layout.h"

#include <cstdlib>

#include "named_rows.h"

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }
int Magnitude(int value) { return value < 0 ? -value : value; }
// Half of a value rounded down, towards minus infinity, also below zero.
int HalfDown(int value) { return value >= 0 ? value / 2 : -((1 - value) / 2); }

// One leg of a walk across the grid: a length along a direction.
struct Leg {
    int x, y;  // the whole leg: a direction times a length, one of the two 0
    int Length() const { return Magnitude(x + y); }
    int StepX() const { return Sign(x); }
    int StepY() const { return Sign(y); }
    Leg Half() const { return {HalfDown(x), HalfDown(y)}; }
    Leg OneStepLonger() const { return {x + StepX(), y + StepY()}; }
    Leg operator-(const Leg& other) const { return {x - other.x, y - other.y}; }
    Leg Reversed() const { return {-x, -y}; }
};

// Writes the places of the generalized Hilbert curve in the order it visits them:
// Jakub Červený's curve for rectangles of any size, as he describes it.
//
// A rectangle is given by its first corner, a major leg along which the
// curve goes from that corner to the next, and a minor leg across, the
// rectangle's other side. A rectangle one pixel thin is a straight line.
// One that is much longer than wide (2 x major > 3 x minor) is cut across
// the major leg into two, each walked along the same way one after the
// other. Any other is cut like a Hilbert square: the curve goes up half the
// minor leg in the first part (walked with the legs swapped), along the
// whole major leg in the second (the far half of the minor leg), and back
// down the first part's rest on the far side of the major leg, ending at
// the corner where the major leg ends. Each cut prefers halves of even
// length, since an odd length both ways is what forces a diagonal step
// where two parts meet.
class CurveWriter {
public:
    CurveWriter(int width, uint32_t* places, size_t count) : width_(width), places_(places), count_(count) {}

    void Fill(int x, int y, Leg major, Leg minor) {
        const int length = major.Length(), across = minor.Length();
        if (across == 1) return Line(x, y, major);
        if (length == 1) return Line(x, y, minor);
        Leg majorHalf = major.Half(), minorHalf = minor.Half();
        if (2 * length > 3 * across) {
            if (majorHalf.Length() % 2 == 1 && length > 2) majorHalf = majorHalf.OneStepLonger();
            Fill(x, y, majorHalf, minor);
            Fill(x + majorHalf.x, y + majorHalf.y, major - majorHalf, minor);
            return;
        }
        if (minorHalf.Length() % 2 == 1 && across > 2) minorHalf = minorHalf.OneStepLonger();
        // Up, along, and back down from the far end of the major leg.
        Fill(x, y, minorHalf, majorHalf);
        Fill(x + minorHalf.x, y + minorHalf.y, major, minor - minorHalf);
        const int backX = x + (major.x - major.StepX()) + (minorHalf.x - minor.StepX());
        const int backY = y + (major.y - major.StepY()) + (minorHalf.y - minor.StepY());
        Fill(backX, backY, minorHalf.Reversed(), (major - majorHalf).Reversed());
    }

private:
    void Line(int x, int y, Leg leg) {
        for (int i = leg.Length(); i > 0; --i, x += leg.StepX(), y += leg.StepY()) Visit(x, y);
    }

    void Visit(int x, int y) {
        if (written_ < count_) places_[written_++] = uint32_t(y) * uint32_t(width_) + uint32_t(x);
    }

    int width_;
    uint32_t* places_;
    size_t count_;
    size_t written_ = 0;
};

}  // namespace

const char* LayoutName(PictureLayout layout) {
    return RowWith(kPictureLayoutRows, &PictureLayoutRow::layout, layout).name;
}

bool FindPictureLayout(std::string_view name, PictureLayout& layout) {
    return FindNamedValue(kPictureLayoutRows, name, &PictureLayoutRow::layout, layout);
}

PictureLayout NextPictureLayout(PictureLayout layout) {
    return RowAfter(kPictureLayoutRows, &PictureLayoutRow::layout, layout).layout;
}

// The major leg runs along the longer side, so that the curve crosses the
// picture the long way.
void WriteHilbertCurve(int width, int height, uint32_t* places) {
    if (width < 1 || height < 1) return;
    CurveWriter writer(width, places, size_t(width) * size_t(height));
    if (width >= height) writer.Fill(0, 0, Leg{width, 0}, Leg{0, height});
    else writer.Fill(0, 0, Leg{0, height}, Leg{width, 0});
}

CurveTable::CurveTable(size_t mostPixels)
    : places_(static_cast<uint32_t*>(std::malloc(mostPixels * sizeof(uint32_t)))),
      capacity_(places_ ? mostPixels : 0) {}

CurveTable::~CurveTable() { std::free(places_); }

bool CurveTable::Grow(size_t mostPixels) {
    if (mostPixels <= capacity_) return true;
    auto* places = static_cast<uint32_t*>(std::realloc(places_, mostPixels * sizeof(uint32_t)));
    if (!places) return false;
    places_ = places;
    capacity_ = mostPixels;
    return true;
}

const uint32_t* CurveTable::For(int width, int height) {
    if (!places_ || width < 1 || height < 1 || size_t(width) * size_t(height) > capacity_) return nullptr;
    if (width != width_ || height != height_) {
        WriteHilbertCurve(width, height, places_);
        width_ = width;
        height_ = height;
    }
    return places_;
}

#include "picture_style.h"

#include <array>
#include <cmath>
#include <cstring>

#include "named_rows.h"

namespace {

// A built pixel as one 32-bit word whose bytes lie in memory as red, green,
// blue, ignored: words are stored whole, which is what keeps the styles
// close to the speed of a plain copy.
using PixelWord = uint32_t;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr PixelWord Word(unsigned red, unsigned green, unsigned blue) { return red << 24 | green << 16 | blue << 8; }
// The first three bytes of a word loaded from memory.
constexpr PixelWord kFirstThreeBytes = 0xFFFFFF00u;
#else
constexpr PixelWord Word(unsigned red, unsigned green, unsigned blue) { return red | green << 8 | blue << 16; }
constexpr PixelWord kFirstThreeBytes = 0x00FFFFFFu;
#endif

using PixelTable = std::array<PixelWord, 256>;

constexpr PixelTable MakeClassTable() {
    PixelTable table{};
    for (const ByteClassRow& row : kByteClassRows)
        for (unsigned value = row.first; value <= row.last; ++value) table[value] = Word(row.red, row.green, row.blue);
    return table;
}

struct RampStop {
    unsigned level;
    unsigned red, green, blue;
};

// The entropy ramp's stops (see picture_style.h).
constexpr RampStop kRampStops[] = {
    {0, 0, 0, 0},         {64, 20, 20, 150},    {128, 150, 30, 170},  {176, 230, 80, 60},
    {208, 255, 160, 20},  {232, 255, 240, 170}, {255, 255, 255, 255},
};

// The channel at `level` on the line from `from` (at low) to `to` (at high), rounded.
constexpr unsigned char Between(unsigned from, unsigned to, unsigned low, unsigned high, unsigned level) {
    const unsigned span = high - low;
    return static_cast<unsigned char>((from * (high - level) + to * (level - low) + span / 2) / span);
}

constexpr RampColour RampAt(unsigned level) {
    for (size_t i = 1; i < sizeof kRampStops / sizeof kRampStops[0]; ++i) {
        const RampStop& low = kRampStops[i - 1];
        const RampStop& high = kRampStops[i];
        if (level <= high.level)
            return {Between(low.red, high.red, low.level, high.level, level),
                    Between(low.green, high.green, low.level, high.level, level),
                    Between(low.blue, high.blue, low.level, high.level, level)};
    }
    return {255, 255, 255};
}

constexpr PixelTable MakeRampTable() {
    PixelTable table{};
    for (unsigned level = 0; level < 256; ++level) {
        const RampColour colour = RampAt(level);
        table[level] = Word(colour.red, colour.green, colour.blue);
    }
    return table;
}

constexpr PixelTable kClassPixels = MakeClassTable();
constexpr PixelTable kRampPixels = MakeRampTable();

void StoreWord(unsigned char* pixel, PixelWord word) { std::memcpy(pixel, &word, sizeof word); }

PixelWord LoadWord(const unsigned char* bytes) {
    PixelWord word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Where the n-th pixel goes: in rows, or at the n-th of a curve's places.
struct InRows {
    size_t operator()(size_t n) const { return kPixelBytes * n; }
};
struct AtPlaces {
    const uint32_t* places;
    size_t operator()(size_t n) const { return kPixelBytes * size_t(places[n]); }
};

void BuildRgbx(const unsigned char* bytes, size_t count, unsigned char* pixels, InRows) {
    std::memcpy(pixels, bytes, count * kPixelBytes);
}

void BuildRgbx(const unsigned char* __restrict bytes, size_t count, unsigned char* __restrict pixels,
               AtPlaces place) {
    for (size_t i = 0; i < count; ++i) StoreWord(pixels + place(i), LoadWord(bytes + kPixelBytes * i));
}

// Each pixel loads the four bytes from its own: the fourth, the next pixel's
// red, is masked off. The last pixel is built bytewise, so that nothing past
// the input is read.
template <typename Place>
void BuildRgb(const unsigned char* __restrict bytes, size_t count, unsigned char* __restrict pixels, Place place) {
    if (count == 0) return;
    for (size_t i = 0; i + 1 < count; ++i) StoreWord(pixels + place(i), LoadWord(bytes + 3 * i) & kFirstThreeBytes);
    const unsigned char* last = bytes + 3 * (count - 1);
    StoreWord(pixels + place(count - 1), Word(last[0], last[1], last[2]));
}

template <typename Place>
void BuildGray(const unsigned char* __restrict bytes, size_t count, unsigned char* __restrict pixels, Place place) {
    for (size_t i = 0; i < count; ++i) StoreWord(pixels + place(i), Word(bytes[i], bytes[i], bytes[i]));
}

template <typename Place>
void BuildFromTable(const PixelTable& table, const unsigned char* __restrict bytes, size_t count,
                    unsigned char* __restrict pixels, Place place) {
    for (size_t i = 0; i < count; ++i) StoreWord(pixels + place(i), table[bytes[i]]);
}

template <typename Place>
void Build(PictureStyle style, const unsigned char* input, size_t count, unsigned char* pixels, Place place) {
    switch (style) {
        case PictureStyle::Rgbx: return BuildRgbx(input, count, pixels, place);
        case PictureStyle::Rgb: return BuildRgb(input, count, pixels, place);
        case PictureStyle::Gray: return BuildGray(input, count, pixels, place);
        case PictureStyle::Class: return BuildFromTable(kClassPixels, input, count, pixels, place);
        case PictureStyle::Entropy: return BuildFromTable(kRampPixels, input, count, pixels, place);
    }
}

// n * log2(n) for every count a block can hold a byte value.
std::array<double, kEntropyBlockBytes + 1> MakeCountLogTable() {
    std::array<double, kEntropyBlockBytes + 1> table{};
    for (unsigned n = 1; n <= kEntropyBlockBytes; ++n) table[n] = n * std::log2(double(n));
    return table;
}

}  // namespace

const PictureStyleRow& StyleRow(PictureStyle style) { return RowWith(kPictureStyleRows, &PictureStyleRow::style, style); }

bool FindPictureStyle(std::string_view name, PictureStyle& style) {
    return FindNamedValue(kPictureStyleRows, name, &PictureStyleRow::style, style);
}

PictureStyle NextPictureStyle(PictureStyle style) {
    return RowAfter(kPictureStyleRows, &PictureStyleRow::style, style).style;
}

void BuildPicture(PictureStyle style, const unsigned char* input, size_t pixelCount, unsigned char* pixels,
                  const uint32_t* places) {
    if (places) Build(style, input, pixelCount, pixels, AtPlaces{places});
    else Build(style, input, pixelCount, pixels, InRows{});
}

// H = log2(L) - sum(c * log2(c)) / L for a block of L bytes in which each
// value occurs c times.
unsigned char BlockEntropyLevel(const uint32_t (&counts)[256], unsigned int length) {
    static const std::array<double, kEntropyBlockBytes + 1> countLogs = MakeCountLogTable();
    if (length <= 1 || length > kEntropyBlockBytes) return 0;
    double sum = 0;
    // A count above the block's size cannot occur with `length` right; the
    // clamp keeps a wrong one from reading past the table.
    for (uint32_t count : counts) sum += countLogs[count < kEntropyBlockBytes ? count : kEntropyBlockBytes];
    const double bits = std::log2(double(length)) - sum / length;
    return static_cast<unsigned char>(std::lround(std::fmax(0.0, bits) * 255 / 8));
}

unsigned char BlockEntropyLevel(const unsigned char* block, unsigned int length) {
    uint32_t counts[256] = {};
    for (unsigned int i = 0; i < length; ++i) ++counts[block[i]];
    return BlockEntropyLevel(counts, length);
}

RampColour EntropyRampColour(unsigned char level) { return RampAt(level); }

#include "picture_style.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr PixelWord kWhite = Word(255, 255, 255);

// The four pixels of each value of four bits, the most significant first.
using NibblePixels = std::array<std::array<PixelWord, 4>, 16>;

constexpr NibblePixels MakeNibbleTable() {
    NibblePixels table{};
    for (unsigned nibble = 0; nibble < 16; ++nibble)
        for (unsigned bit = 0; bit < 4; ++bit) table[nibble][bit] = (nibble >> (3 - bit)) & 1u ? kWhite : 0;
    return table;
}

constexpr NibblePixels kNibblePixels = MakeNibbleTable();

// Pixel n of the bits that begin at `bytes`.
PixelWord BitPixel(const unsigned char* bytes, size_t n) {
    return (bytes[n / 8] >> (7 - n % 8)) & 1u ? kWhite : 0;
}

// `count` pixels, one a bit; the last byte may give fewer than eight. In
// rows each byte's eight pixels are two rows of the table, copied whole.
void BuildBits(const unsigned char* __restrict bytes, size_t count, unsigned char* __restrict pixels, InRows) {
    const size_t wholeBytes = count / 8;
    for (size_t i = 0; i < wholeBytes; ++i) {
        std::memcpy(pixels + 32 * i, kNibblePixels[bytes[i] >> 4].data(), 16);
        std::memcpy(pixels + 32 * i + 16, kNibblePixels[bytes[i] & 15].data(), 16);
    }
    for (size_t n = wholeBytes * 8; n < count; ++n) StoreWord(pixels + kPixelBytes * n, BitPixel(bytes, n));
}

void BuildBits(const unsigned char* __restrict bytes, size_t count, unsigned char* __restrict pixels,
               AtPlaces place) {
    const size_t wholeBytes = count / 8;
    for (size_t i = 0; i < wholeBytes; ++i) {
        const std::array<PixelWord, 4>& high = kNibblePixels[bytes[i] >> 4];
        const std::array<PixelWord, 4>& low = kNibblePixels[bytes[i] & 15];
        for (size_t bit = 0; bit < 4; ++bit) {
            StoreWord(pixels + place(8 * i + bit), high[bit]);
            StoreWord(pixels + place(8 * i + 4 + bit), low[bit]);
        }
    }
    for (size_t n = wholeBytes * 8; n < count; ++n) StoreWord(pixels + place(n), BitPixel(bytes, n));
}

template <typename Place>
void BuildPixels(PictureStyle style, const unsigned char* input, size_t count, unsigned char* pixels, Place place) {
    switch (style) {
        case PictureStyle::Rgbx: return BuildRgbx(input, count, pixels, place);
        case PictureStyle::Rgb: return BuildRgb(input, count, pixels, place);
        case PictureStyle::Gray: return BuildGray(input, count, pixels, place);
        case PictureStyle::Class: return BuildFromTable(kClassPixels, input, count, pixels, place);
        case PictureStyle::Entropy: return BuildFromTable(kRampPixels, input, count, pixels, place);
        case PictureStyle::Bits: return BuildBits(input, count, pixels, place);
        case PictureStyle::Pairs: return;  // a plot, built on its own
    }
}

// ---- the pairs plot ----

constexpr int kPairCells = 256;
constexpr size_t kCellCount = size_t(kPairCells) * kPairCells;
// Counts below this have their colours kept once worked out, for the rest of
// the picture; a picture holds few cells with larger counts (at most its
// bytes / this many), each worked out on its own.
constexpr uint32_t kKeptColours = 1024;
// No colour has bits in the ignored byte: this one marks a colour not yet
// worked out.
constexpr PixelWord kNotWorkedOut = ~PixelWord(0);

// The pairs' counts, 8 bits each: a table of 64 KiB, a quarter of one of
// 32-bit counts, so that more of it stays in the processor's nearest cache
// while pairs are counted all over it (with 16-bit counts the counting took
// a fifth longer on random bytes). A count that passes 255 carries into a table of 256s, and
// its cell into a list; a picture of n pairs has at most n / 256 such cells.
struct PairCounts {
    std::vector<uint8_t> low = std::vector<uint8_t>(kCellCount);
    std::vector<uint32_t> carries = std::vector<uint32_t>(kCellCount);
    std::vector<uint32_t> carriedCells;

    uint32_t Whole(uint32_t cell) const { return carries[cell] << 8 | low[cell]; }
};

// What building a plot needs beyond its input and pixels, kept from one
// picture to the next by each thread that builds plots, so that a picture
// allocates nothing.
struct PairsScratch {
    PairCounts counts;
    // The brightest count of each pixel, where the square is smaller than the cells.
    std::vector<uint32_t> reduced;
    // The first pixel of each cell (or reduced cell) across the square, and
    // the square's side after the last.
    std::vector<int> cellStarts;
    std::array<PixelWord, kKeptColours> keptColours{};
};

PairsScratch& ThreadPairsScratch() {
    thread_local PairsScratch scratch;
    return scratch;
}

// The cell of the pair that begins at `at`: its second byte's row, its
// first byte's column. Loaded as one 16-bit word, which on a little-endian
// machine is that index already.
unsigned PairCell(const unsigned char* at) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return unsigned(at[1]) << 8 | at[0];
#else
    uint16_t pair;
    std::memcpy(&pair, at, sizeof pair);
    return pair;
#endif
}

// `carries` more 256s of a cell whose 8-bit count has wrapped.
void Carry(PairCounts& counts, unsigned cell, uint32_t carries) {
    if (counts.carries[cell] == 0) counts.carriedCells.push_back(cell);
    counts.carries[cell] += carries;
}

// One more of the pair that begins at `at`.
void CountPair(const unsigned char* at, uint8_t* low, PairCounts& counts) {
    const unsigned cell = PairCell(at);
    if (++low[cell] == 0) Carry(counts, cell, 1);
}

// `more` of one cell at once.
void CountRun(unsigned cell, size_t more, uint8_t* low, PairCounts& counts) {
    const size_t total = low[cell] + more;
    low[cell] = uint8_t(total);
    if (total > 0xFF) Carry(counts, cell, uint32_t(total >> 8));
}

// Whether the nine bytes from `at` are one value, and so make eight pairs of
// one cell.
bool NineOfOneValue(const unsigned char* at) {
    uint64_t eight;
    std::memcpy(&eight, at, sizeof eight);
    return eight == (eight & 0xFF) * 0x0101010101010101ull && at[8] == at[0];
}

// Counts the pairs, each byte with the one after it. A run of one value
// (zeros, padding) is counted eight pairs at a time and added once, since a
// cell counted again and again has each count wait for the one before it.
// The other pairs are counted eight to a step, written out rather than in a
// loop: in a loop, where one load and one store count every pair, a pair
// repeated every other byte (ABAB) made the counting four times slower.
void CountPairs(const unsigned char* bytes, size_t length, PairCounts& counts) {
    uint8_t* low = counts.low.data();
    std::fill_n(low, kCellCount, uint8_t(0));
    for (uint32_t cell : counts.carriedCells) counts.carries[cell] = 0;
    counts.carriedCells.clear();
    counts.carriedCells.reserve(std::min(kCellCount, length / 256 + 1));
    size_t i = 0;
    while (i + 9 <= length) {
        if (NineOfOneValue(bytes + i)) {
            const unsigned cell = PairCell(bytes + i);
            size_t run = 0;
            do {
                run += 8;
                i += 8;
            } while (i + 9 <= length && NineOfOneValue(bytes + i));
            CountRun(cell, run, low, counts);
            continue;
        }
        CountPair(bytes + i, low, counts);
        CountPair(bytes + i + 1, low, counts);
        CountPair(bytes + i + 2, low, counts);
        CountPair(bytes + i + 3, low, counts);
        CountPair(bytes + i + 4, low, counts);
        CountPair(bytes + i + 5, low, counts);
        CountPair(bytes + i + 6, low, counts);
        CountPair(bytes + i + 7, low, counts);
        i += 8;
    }
    for (; i + 1 < length; ++i) CountPair(bytes + i, low, counts);
}

// The brightest count of the cells each pixel of a square of `side` (less
// than 256) takes: cell c goes to pixel c x side / 256. Returns the largest.
uint32_t ReduceCounts(const PairCounts& counts, int side, uint32_t* reduced) {
    std::fill_n(reduced, size_t(side) * size_t(side), 0u);
    uint32_t largest = 0;
    for (int y = 0; y < kPairCells; ++y) {
        uint32_t* row = reduced + size_t(y * side / kPairCells) * size_t(side);
        for (int x = 0; x < kPairCells; ++x) {
            const uint32_t count = counts.low[size_t(y * kPairCells + x)];
            uint32_t& pixel = row[x * side / kPairCells];
            pixel = std::max(pixel, count);
            largest = std::max(largest, count);
        }
    }
    for (uint32_t cell : counts.carriedCells) {
        const uint32_t count = counts.Whole(cell);
        const int x = int(cell % kPairCells) * side / kPairCells;
        const int y = int(cell / kPairCells) * side / kPairCells;
        uint32_t& pixel = reduced[size_t(y) * size_t(side) + size_t(x)];
        pixel = std::max(pixel, count);
        largest = std::max(largest, count);
    }
    return largest;
}

// The largest count: a carried cell's, where there is one, since it is
// larger than every 8-bit count; else the largest of the table.
uint32_t LargestCount(const PairCounts& counts) {
    uint32_t largest = 0;
    for (uint32_t cell : counts.carriedCells) largest = std::max(largest, counts.Whole(cell));
    if (largest > 0) return largest;
    const uint8_t* low = counts.low.data();
    uint8_t largestLow = 0;
    size_t cell = 0;
#if defined(__SSE2__)
    // Sixteen counts a step (compilers at -O2 leave this loop a count at a time).
    __m128i lanes = _mm_setzero_si128();
    for (; cell < kCellCount; cell += 16)
        lanes = _mm_max_epu8(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + cell)));
    uint8_t each[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(each), lanes);
    largestLow = *std::max_element(each, each + 16);
#endif
    for (; cell < kCellCount; ++cell) largestLow = std::max(largestLow, low[cell]);
    return largestLow;
}

// A count's colour: the ramp's at its level on the plot's logarithmic
// scale, given the largest count.
class PairColours {
public:
    PairColours(uint32_t largest, std::array<PixelWord, kKeptColours>& kept)
        : logLargest_(std::log1p(double(largest))), kept_(kept) {
        kept_.fill(kNotWorkedOut);
        kept_[0] = kRampPixels[0];
    }

    PixelWord Of(uint32_t count) {
        if (count >= kKeptColours) return WorkedOut(count);
        PixelWord& colour = kept_[count];
        if (colour == kNotWorkedOut) colour = WorkedOut(count);
        return colour;
    }

    // The colours of the counts from 0 to `last` (less than kKeptColours),
    // worked out at once, to be read without a check.
    const PixelWord* UpTo(uint32_t last) {
        for (uint32_t count = 1; count <= last; ++count) kept_[count] = WorkedOut(count);
        return kept_.data();
    }

private:
    PixelWord WorkedOut(uint32_t count) const {
        return kRampPixels[size_t(std::lround(255 * std::log1p(double(count)) / logLargest_))];
    }

    double logLargest_;
    std::array<PixelWord, kKeptColours>& kept_;
};

// The first pixel of each of `cells` cells across a square of `side`
// pixels: pixel x shows cell x * cells / side, so cell c begins at
// c * side / cells rounded up. The entry after the last is the side.
void FindCellStarts(int cells, int side, std::vector<int>& starts) {
    starts.resize(size_t(cells) + 1);
    for (int cell = 0; cell <= cells; ++cell) starts[size_t(cell)] = (cell * side + cells - 1) / cells;
}

// One row of the square from a row of the grid. Each cell's colour is
// stored over four pixels at once, which covers the widest cell a square of
// up to 1024 pixels has; the cells after it store over what went too far.
// The cells whose four pixels would go past the square store only their
// own, and so does every cell of a larger square.
template <typename Count, typename ColourOf>
void PaintSquareRow(const Count* counts, const int* starts, int cells, int widest, ColourOf colourOf,
                    unsigned char* __restrict row) {
    constexpr int kAtOnce = 4;
    const int side = starts[cells];
    int cell = 0;
    if (widest <= kAtOnce) {
        for (; cell < cells && starts[cell] + kAtOnce <= side; ++cell) {
            const PixelWord colour = colourOf(counts[cell]);
            const PixelWord four[kAtOnce] = {colour, colour, colour, colour};
            std::memcpy(row + kPixelBytes * size_t(starts[cell]), four, sizeof four);
        }
    }
    for (; cell < cells; ++cell) {
        const PixelWord colour = colourOf(counts[cell]);
        for (int x = starts[cell]; x < starts[cell + 1]; ++x) StoreWord(row + kPixelBytes * size_t(x), colour);
    }
}

// Paints the square from its grid of counts, `cells` a side, each grid
// row once and the pixel rows that show it again copied; black beside and
// below it. `colourOf` gives a count's colour.
template <typename Count, typename ColourOf>
void PaintPlot(const Count* grid, int cells, ColourOf colourOf, const std::vector<int>& starts, PictureSize size,
               unsigned char* pixels) {
    const int side = starts[size_t(cells)];
    int widest = 0;
    for (int cell = 0; cell < cells; ++cell) widest = std::max(widest, starts[size_t(cell) + 1] - starts[size_t(cell)]);
    const size_t rowBytes = size_t(size.width) * kPixelBytes;
    const size_t squareBytes = size_t(side) * kPixelBytes;
    for (int cell = 0; cell < cells; ++cell) {
        unsigned char* first = pixels + size_t(starts[size_t(cell)]) * rowBytes;
        PaintSquareRow(grid + size_t(cell) * size_t(cells), starts.data(), cells, widest, colourOf, first);
        std::memset(first + squareBytes, 0, rowBytes - squareBytes);
        for (int y = starts[size_t(cell)] + 1; y < starts[size_t(cell) + 1]; ++y)
            std::memcpy(pixels + size_t(y) * rowBytes, first, rowBytes);
    }
    std::memset(pixels + size_t(side) * rowBytes, 0, size_t(size.height - side) * rowBytes);
}

// Paints again, in the colours of their whole counts, the cells whose 8-bit
// counts, which the plot was painted from, have carried.
void PaintCarriedCells(const PairCounts& counts, PairColours& colours, const std::vector<int>& starts,
                       PictureSize size, unsigned char* pixels) {
    for (uint32_t cell : counts.carriedCells) {
        const PixelWord colour = colours.Of(counts.Whole(cell));
        const size_t column = cell % kPairCells, row = cell / kPairCells;
        for (int y = starts[row]; y < starts[row + 1]; ++y)
            for (int x = starts[column]; x < starts[column + 1]; ++x)
                StoreWord(pixels + kPixelBytes * (size_t(y) * size_t(size.width) + size_t(x)), colour);
    }
}

void BuildPairs(const unsigned char* bytes, size_t length, PictureSize size, unsigned char* pixels) {
    if (size.width < 1 || size.height < 1) return;
    PairsScratch& scratch = ThreadPairsScratch();
    const PairCounts& counts = scratch.counts;
    CountPairs(bytes, length, scratch.counts);
    const int side = std::min(size.width, size.height);
    if (side < kPairCells) {
        scratch.reduced.resize(size_t(side) * size_t(side));
        PairColours colours(ReduceCounts(counts, side, scratch.reduced.data()), scratch.keptColours);
        FindCellStarts(side, side, scratch.cellStarts);
        PaintPlot(scratch.reduced.data(), side, [&colours](uint32_t count) { return colours.Of(count); },
                  scratch.cellStarts, size, pixels);
        return;
    }
    const uint32_t largest = LargestCount(counts);
    PairColours colours(largest, scratch.keptColours);
    const PixelWord* lowColours = colours.UpTo(std::min<uint32_t>(largest, UINT8_MAX));
    FindCellStarts(kPairCells, side, scratch.cellStarts);
    PaintPlot(counts.low.data(), kPairCells, [lowColours](uint8_t count) { return lowColours[count]; },
              scratch.cellStarts, size, pixels);
    PaintCarriedCells(counts, colours, scratch.cellStarts, size, pixels);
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

size_t PictureInputBytes(PictureStyle style, size_t pixelCount) {
    return (pixelCount * StyleRow(style).bitsPerPixel + 7) / 8;
}

void BuildPicture(PictureStyle style, const unsigned char* input, size_t inputBytes, PictureSize size,
                  unsigned char* pixels, const uint32_t* places) {
    if (style == PictureStyle::Pairs) return BuildPairs(input, inputBytes, size, pixels);
    const size_t area = size.width > 0 && size.height > 0 ? size_t(size.width) * size_t(size.height) : 0;
    const size_t count = std::min(area, inputBytes * 8 / StyleRow(style).bitsPerPixel);
    if (places) BuildPixels(style, input, count, pixels, AtPlaces{places});
    else BuildPixels(style, input, count, pixels, InRows{});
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

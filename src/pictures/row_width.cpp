#include "row_width.h"

#include <algorithm>
#include <numeric>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

RowFit FitRows(int rowPixels, int areaWidth, int areaHeight) {
    areaWidth = std::max(areaWidth, 1);
    areaHeight = std::max(areaHeight, 1);
    rowPixels = std::clamp(rowPixels, 1, areaWidth);
    const int zoom = std::max(1, std::min(areaWidth / rowPixels, areaHeight));
    return RowFit{rowPixels, zoom, std::max(1, areaHeight / zoom)};
}

namespace {

// The sample: a block of kBlockBytes for each kBytesABlock of the bytes
// begun, up to kMostBlocks, spread evenly over the bytes, each compared with
// the bytes every lag before it. The cost follows the bytes there are: a
// small file, of which dozens may play in a second, takes a block or two.
// A block and the lags before it stay in the first-level cache while all
// lags are counted.
constexpr size_t kBlockBytes = 512;
constexpr size_t kMostBlocks = 16;
constexpr size_t kBytesABlock = kRowFinderBytes / kMostBlocks;
// A lag is clear when it has at least this share of the mismatches the
// middle lag has fewer (a fifth), and near the best when within this share
// of the best's lead over the middle (a tenth).
constexpr uint64_t kClearShare = 5;
constexpr uint64_t kNearShare = 10;

// How many of `count` bytes at `here` equal those at `before`.
uint32_t CountEqual(const unsigned char* here, const unsigned char* before, size_t count) {
    uint32_t equal = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step: each equal byte subtracts -1 from its lane, at
    // most 255 steps before the lanes are summed.
    const __m128i zero = _mm_setzero_si128();
    __m128i total = zero;
    const size_t whole = count & ~size_t(15);
    while (i < whole) {
        __m128i lanes = zero;
        const size_t end = std::min(whole, i + 255 * 16);
        for (; i < end; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(a, b));
        }
        total = _mm_add_epi64(total, _mm_sad_epu8(lanes, zero));
    }
    equal = uint32_t(_mm_cvtsi128_si32(total)) + uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
#endif
    for (; i < count; ++i) equal += here[i] == before[i];
    return equal;
}

// The sample's count of equal bytes at each lag, from 0 to mostLag (0 and
// the lags below kLeastRecordBytes are left at 0), and how many bytes each
// lag compared.
std::vector<uint32_t> CountLags(const unsigned char* bytes, size_t count, size_t mostLag, uint64_t& compared) {
    std::vector<uint32_t> equal(mostLag + 1, 0);
    // Every lag compares the same bytes: those with mostLag bytes before them.
    const size_t usable = count - mostLag;
    const size_t blockBytes = std::min(kBlockBytes, usable);
    const size_t blocks = std::min({(usable + kBytesABlock - 1) / kBytesABlock, usable / blockBytes, kMostBlocks});
    const size_t spacing = blocks > 1 ? (usable - blockBytes) / (blocks - 1) : 0;
    for (size_t block = 0; block < blocks; ++block) {
        const unsigned char* here = bytes + mostLag + block * spacing;
        for (size_t lag = kLeastRecordBytes; lag <= mostLag; ++lag)
            equal[lag] += CountEqual(here, here - lag, blockBytes);
    }
    compared = uint64_t(blocks) * blockBytes;
    return equal;
}

}  // namespace

size_t FindRecordBytes(const unsigned char* bytes, size_t count, size_t mostLag) {
    // Half the bytes at least are compared at every lag.
    mostLag = std::min(mostLag, count / 2);
    if (!bytes || mostLag < kLeastRecordBytes + 2) return 0;
    uint64_t compared = 0;
    const std::vector<uint32_t> equal = CountLags(bytes, count, mostLag, compared);
    const auto first = equal.begin() + kLeastRecordBytes;
    std::vector<uint32_t> sorted(first, equal.end());
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const uint64_t middle = sorted[sorted.size() / 2];
    const uint64_t best = *std::max_element(first, equal.end());
    const uint64_t lead = best - middle;
    // One byte repeated ties every lag: the middle lag misses nothing.
    if (lead == 0 || lead * kClearShare < compared - middle) return 0;
    const uint64_t near = best - lead / kNearShare;
    for (size_t lag = kLeastRecordBytes; lag <= mostLag; ++lag)
        if (equal[lag] >= near) return lag;
    return 0;
}

int RowPixelsOfRecord(size_t recordBytes, unsigned int bitsPerPixel, int mostRowPixels) {
    if (recordBytes == 0 || bitsPerPixel == 0) return 0;
    const size_t recordBits = recordBytes * 8;
    // Records in a row must be a multiple of this to make whole pixels.
    const size_t step = bitsPerPixel / std::gcd(recordBits, size_t(bitsPerPixel));
    const size_t leastRecords = (size_t(kLeastFoundRowPixels) * bitsPerPixel + recordBits - 1) / recordBits;
    const size_t records = (leastRecords + step - 1) / step * step;
    const size_t pixels = records * recordBits / bitsPerPixel;
    return pixels > size_t(std::max(mostRowPixels, 0)) ? 0 : int(pixels);
}

int FindRowPixels(const unsigned char* bytes, size_t count, unsigned int bitsPerPixel, int areaWidth) {
    const size_t mostLag = (size_t(std::max(areaWidth, 0)) * bitsPerPixel + 7) / 8;
    return RowPixelsOfRecord(FindRecordBytes(bytes, std::min(count, kRowFinderBytes), mostLag), bitsPerPixel,
                             areaWidth);
}

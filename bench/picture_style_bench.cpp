// picture_style_bench [ROUNDS]: what building one 800 x 600 picture costs in
// each style, against a gray picture, against a plain memcpy of the same
// bytes, and in the hilbert layout against the same style in rows.
//
// Each round times, one after another, every style's BuildPicture on the
// bytes (or levels) of one picture in rows and along the curve, and two
// copies: memcpy of the bytes the style reads (PictureInputBytes of the
// picture) and memcpy of a whole picture of pixels (width x height x 4, what
// rgbx copies). Each time is the best of a few repeats within the round, so
// that a round is one warm measurement; ROUNDS (default 15) rounds give the
// medians and ranges that are printed, with the ratios to the gray picture
// of the same round, to both copies and of hilbert to rows. The pairs style
// has no layout: its hilbert time is the same plot built again. Its cost
// depends on the bytes, so it is timed against gray on zeros, text and
// random bytes too. Working out the curve, once per size, is timed on its
// own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "bench_support.h"
#include "picture_layout.h"
#include "picture_style.h"

namespace {

using bench_support::median;
using Clock = std::chrono::steady_clock;

constexpr size_t kWidth = 800, kHeight = 600, kPixelCount = kWidth * kHeight;
constexpr int kRepeats = 9;

// The least time of kRepeats runs, in microseconds.
double bestMicroseconds(const std::function<void()>& run) {
    double best = 1e30;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return best;
}

// Kinds of bytes: zeros, text (printable ASCII), random; and the three in
// turn, 4 KiB each, like the parts of a program file.
enum class Kind { Zeros, Text, Random, Mixed };

std::vector<unsigned char> bytesOf(Kind kind, size_t length) {
    std::mt19937 random(7);
    std::vector<unsigned char> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        const Kind part = kind == Kind::Mixed ? Kind((i / 4096) % 3) : kind;
        switch (part) {
            case Kind::Zeros: bytes[i] = 0; break;
            case Kind::Text: bytes[i] = static_cast<unsigned char>(' ' + random() % 95); break;
            default: bytes[i] = static_cast<unsigned char>(random()); break;
        }
    }
    return bytes;
}

struct Figures {
    std::vector<double> build, hilbert, copyInput, copyPicture;
};

constexpr PictureSize kSize{int(kWidth), int(kHeight)};

// The median of the ratios of two series, round by round, and their range.
struct Ratio {
    double median, low, high;
};
Ratio ratioOf(const std::vector<double>& over, const std::vector<double>& under) {
    std::vector<double> ratios;
    for (size_t r = 0; r < over.size(); ++r) ratios.push_back(over[r] / under[r]);
    return {median(ratios), *std::min_element(ratios.begin(), ratios.end()),
            *std::max_element(ratios.begin(), ratios.end())};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::vector<unsigned char> input = bytesOf(Kind::Mixed, kPixelCount * 4);
    std::vector<unsigned char> levels(kPixelCount);
    for (size_t start = 0; start < kPixelCount; start += kEntropyBlockBytes)
        std::fill_n(levels.begin() + long(start), kEntropyBlockBytes,
                    BlockEntropyLevel(&input[start], kEntropyBlockBytes));
    std::vector<unsigned char> pixels(kPixelCount * 4), copy(kPixelCount * 4);
    // Keeps the copies and pictures from being optimised away.
    volatile unsigned char sink = 0;

    std::vector<uint32_t> places(kPixelCount);
    std::vector<double> curveTimes;
    std::vector<Figures> figures(sizeof kPictureStyleRows / sizeof kPictureStyleRows[0]);
    for (int round = 0; round < rounds; ++round) {
        curveTimes.push_back(bestMicroseconds([&] { WriteHilbertCurve(int(kWidth), int(kHeight), places.data()); }));
        for (size_t s = 0; s < figures.size(); ++s) {
            const PictureStyleRow& row = kPictureStyleRows[s];
            const unsigned char* styleInput = row.style == PictureStyle::Entropy ? levels.data() : input.data();
            const size_t inputBytes = PictureInputBytes(row.style, kPixelCount);
            figures[s].build.push_back(
                bestMicroseconds([&] { BuildPicture(row.style, styleInput, inputBytes, kSize, pixels.data()); }));
            figures[s].hilbert.push_back(bestMicroseconds(
                [&] { BuildPicture(row.style, styleInput, inputBytes, kSize, pixels.data(), places.data()); }));
            figures[s].copyInput.push_back(
                bestMicroseconds([&] { std::memcpy(copy.data(), styleInput, inputBytes); }));
            figures[s].copyPicture.push_back(
                bestMicroseconds([&] { std::memcpy(copy.data(), input.data(), kPixelCount * 4); }));
            sink = sink + pixels[round % pixels.size()] + copy[round % copy.size()];
        }
    }

    std::printf("One %zu x %zu picture, best of %d runs a round, medians of %d rounds (range of the ratio)\n", kWidth,
                kHeight, kRepeats, rounds);
    const Figures& gray = figures[size_t(&StyleRow(PictureStyle::Gray) - kPictureStyleRows)];
    std::printf("%-8s %9s %11s %10s %10s %22s %22s %22s %22s\n", "style", "rows us", "hilbert us", "copy in us",
                "copy px us", "rows / gray rows", "rows / copy of input", "rows / copy of pixels", "hilbert / rows");
    for (size_t s = 0; s < figures.size(); ++s) {
        const Figures& f = figures[s];
        const Ratio againstGray = ratioOf(f.build, gray.build), input = ratioOf(f.build, f.copyInput),
                    picture = ratioOf(f.build, f.copyPicture), layout = ratioOf(f.hilbert, f.build);
        std::printf("%-8s %9.1f %11.1f %10.1f %10.1f %9.2f (%.2f-%.2f) %8.2f (%.2f-%.2f) %9.2f (%.2f-%.2f) %9.2f "
                    "(%.2f-%.2f)\n",
                    kPictureStyleRows[s].name, median(f.build), median(f.hilbert), median(f.copyInput),
                    median(f.copyPicture), againstGray.median, againstGray.low, againstGray.high, input.median,
                    input.low, input.high, picture.median, picture.low, picture.high, layout.median, layout.low,
                    layout.high);
    }
    // The pairs style's cost depends on the bytes (it counts their pairs);
    // the gray picture's does not.
    std::printf("pairs on one kind of bytes, rows / gray rows (range, pairs):");
    for (const auto& [kind, name] : {std::pair{Kind::Zeros, "zeros"}, {Kind::Text, "text"}, {Kind::Random, "random"}}) {
        const std::vector<unsigned char> bytes = bytesOf(kind, kPixelCount);
        std::vector<double> pairs, grayOfThem;
        for (int round = 0; round < rounds; ++round) {
            grayOfThem.push_back(bestMicroseconds(
                [&] { BuildPicture(PictureStyle::Gray, bytes.data(), kPixelCount, kSize, pixels.data()); }));
            pairs.push_back(bestMicroseconds(
                [&] { BuildPicture(PictureStyle::Pairs, bytes.data(), kPixelCount, kSize, pixels.data()); }));
        }
        const Ratio ratio = ratioOf(pairs, grayOfThem);
        std::printf(" %s %.2f (%.2f-%.2f, %.0f us)", name, ratio.median, ratio.low, ratio.high, median(pairs));
    }
    std::printf("\n");
    std::printf("Working out the curve for %zu x %zu (once per size): %.1f us (median)\n", kWidth, kHeight,
                median(curveTimes));
    std::printf("Goals: hilbert / rows at most 1.5 in every style; bits and pairs at most 1.5 x gray\n");
    return 0;
}

// picture_style_bench [ROUNDS]: what building one 800 x 600 picture costs in
// each style, against a plain memcpy of the same bytes.
//
// Each round times, one after another, every style's BuildPicture on the
// bytes (or levels) of one picture and two copies: memcpy of the bytes the
// style reads (width x height x its bytes a pixel) and memcpy of a whole
// picture of pixels (width x height x 4, what rgbx copies). Each time is the
// best of a few repeats within the round, so that a round is one warm
// measurement; ROUNDS (default 15) rounds give the medians and ranges that are
// printed, with the ratios to both copies.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "picture_style.h"

namespace {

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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Bytes like those of a program file: runs of zeros, text, and the rest.
std::vector<unsigned char> mixedBytes(size_t length) {
    std::mt19937 random(7);
    std::vector<unsigned char> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        switch ((i / 4096) % 3) {
            case 0: bytes[i] = 0; break;
            case 1: bytes[i] = static_cast<unsigned char>(' ' + random() % 95); break;
            default: bytes[i] = static_cast<unsigned char>(random()); break;
        }
    }
    return bytes;
}

struct Figures {
    std::vector<double> build, copyInput, copyPicture;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::vector<unsigned char> input = mixedBytes(kPixelCount * 4);
    std::vector<unsigned char> levels(kPixelCount);
    for (size_t start = 0; start < kPixelCount; start += kEntropyBlockBytes)
        std::fill_n(levels.begin() + long(start), kEntropyBlockBytes,
                    BlockEntropyLevel(&input[start], kEntropyBlockBytes));
    std::vector<unsigned char> pixels(kPixelCount * 4), copy(kPixelCount * 4);
    // Keeps the copies and pictures from being optimised away.
    volatile unsigned char sink = 0;

    std::vector<Figures> figures(sizeof kPictureStyleRows / sizeof kPictureStyleRows[0]);
    for (int round = 0; round < rounds; ++round) {
        for (size_t s = 0; s < figures.size(); ++s) {
            const PictureStyleRow& row = kPictureStyleRows[s];
            const unsigned char* styleInput = row.style == PictureStyle::Entropy ? levels.data() : input.data();
            const size_t inputBytes = kPixelCount * row.bytesPerPixel;
            figures[s].build.push_back(
                bestMicroseconds([&] { BuildPicture(row.style, styleInput, kPixelCount, pixels.data()); }));
            figures[s].copyInput.push_back(
                bestMicroseconds([&] { std::memcpy(copy.data(), styleInput, inputBytes); }));
            figures[s].copyPicture.push_back(
                bestMicroseconds([&] { std::memcpy(copy.data(), input.data(), kPixelCount * 4); }));
            sink = sink + pixels[round % pixels.size()] + copy[round % copy.size()];
        }
    }

    std::printf("One %zu x %zu picture, best of %d runs a round, medians of %d rounds (range of the ratio)\n", kWidth,
                kHeight, kRepeats, rounds);
    std::printf("%-8s %10s %12s %12s %22s %22s\n", "style", "build us", "copy in us", "copy px us",
                "build / copy of input", "build / copy of pixels");
    for (size_t s = 0; s < figures.size(); ++s) {
        const Figures& f = figures[s];
        std::vector<double> inputRatios, pictureRatios;
        for (size_t r = 0; r < f.build.size(); ++r) {
            inputRatios.push_back(f.build[r] / f.copyInput[r]);
            pictureRatios.push_back(f.build[r] / f.copyPicture[r]);
        }
        std::printf("%-8s %10.1f %12.1f %12.1f %8.2f (%.2f-%.2f) %9.2f (%.2f-%.2f)\n", kPictureStyleRows[s].name,
                    median(f.build), median(f.copyInput), median(f.copyPicture), median(inputRatios),
                    *std::min_element(inputRatios.begin(), inputRatios.end()),
                    *std::max_element(inputRatios.begin(), inputRatios.end()), median(pictureRatios),
                    *std::min_element(pictureRatios.begin(), pictureRatios.end()),
                    *std::max_element(pictureRatios.begin(), pictureRatios.end()));
    }
    return 0;
}

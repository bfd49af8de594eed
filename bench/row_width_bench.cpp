// row_width_bench [ROUNDS] [FILE]...: what finding a file's row width costs,
// for 256 KiB of bytes, at the widest search (an 800-pixel area in rgbx,
// lags up to 3,200 bytes) and at the starting window's (480 pixels in gray,
// up to 480 bytes): on random bytes, on a raw RGB image and on zeros. The
// goal is at most 2 ms a file. Each FILE named is read (its first 256 KiB)
// and the row found for it in each style is printed, with the time.
//
// Each round times the finder once per kind of bytes, the best of a few
// repeats; ROUNDS (default 15) rounds give the medians and ranges printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "picture_style.h"
#include "row_width.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;
constexpr int kRepeats = 5;

double bestMilliseconds(const std::function<void()>& run) {
    double best = 1e30;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

Bytes noiseBytes() {
    const std::string noise = bench_support::noise(kRowFinderBytes, 3);
    return Bytes(noise.begin(), noise.end());
}

// 101 pixels a row, each column its own colour.
Bytes imageBytes() {
    std::mt19937 random(5);
    Bytes colours(303);
    for (unsigned char& channel : colours) channel = static_cast<unsigned char>(random());
    Bytes bytes(kRowFinderBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = colours[i % 303];
    return bytes;
}

struct Case {
    const char* what;
    Bytes bytes;
    unsigned bitsPerPixel;
    int areaWidth;
};

void printFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    Bytes bytes(kRowFinderBytes);
    file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(file.gcount()));
    std::printf("%s (%zu bytes looked at), area 480 pixels wide:\n", path, bytes.size());
    for (const PictureStyleRow& style : kPictureStyleRows) {
        int found = 0;
        const double ms = bestMilliseconds(
            [&] { found = FindRowPixels(bytes.data(), bytes.size(), style.bitsPerPixel, 480); });
        const size_t record = FindRecordBytes(bytes.data(), bytes.size(), (480 * size_t(style.bitsPerPixel) + 7) / 8);
        if (found) std::printf("  %-8s record %zu bytes, row %d pixels (%.2f ms)\n", style.name, record, found, ms);
        else std::printf("  %-8s none: the window's width (%.2f ms)\n", style.name, ms);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const Case cases[] = {
        {"random, 800 px rgbx", noiseBytes(), 32, 800},
        {"image, 800 px rgbx", imageBytes(), 32, 800},
        {"zeros, 800 px rgbx", Bytes(kRowFinderBytes, 0), 32, 800},
        {"random, 480 px gray", noiseBytes(), 8, 480},
        {"image, 480 px rgb", imageBytes(), 24, 480},
    };
    std::printf("finding the row width in 256 KiB, %d rounds (goal: at most 2 ms a file)\n", rounds);
    for (const Case& one : cases) {
        std::vector<double> times;
        int found = 0;
        for (int round = 0; round < rounds; ++round)
            times.push_back(bestMilliseconds([&] {
                found = FindRowPixels(one.bytes.data(), one.bytes.size(), one.bitsPerPixel, one.areaWidth);
            }));
        bench_support::printSpread(one.what, bench_support::spreadOf(times), 1, " ms", 22);
        std::printf("    found: %d pixels\n", found);
    }
    for (int i = 2; i < argc; ++i) printFile(argv[i]);
    return 0;
}

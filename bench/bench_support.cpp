/*
 * Shared helpers for the benchmarks: deterministic noise bytes, a median with its range and the
 * line that prints them, and processor time from getrusage. printSpeedRounds ties these together
 * by collecting each round's Speed and printing a summary.
 */
#include "bench_support.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>

namespace bench_support {

void LeaveOutConfigFiles() { setenv("XDG_CONFIG_HOME", "/dev/null", 1); }

std::string noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        // A 32-bit linear congruential step that wraps modulo 2^32; each byte is the top 8 bits of
        // the new state.
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return bytes;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Takes a copy, so sorting leaves the caller's vector alone. Example: {3,1,2} sorts to {1,2,3} and
// gives 2; {4,1,3,2} gives (2+3)/2 = 2.5.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Spread spreadOf(const std::vector<double>& values) {
    if (values.empty()) return {0, 0, 0};
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {median(values), *low, *high};
}

void printSpread(const char* what, const Spread& spread, double scale, const char* unit, int nameWidth) {
    std::printf("  %-*s median %.3f%s, range %.3f to %.3f%s\n", nameWidth, what, spread.median * scale, unit,
                spread.low * scale, spread.high * scale, unit);
}

double processorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    // The microsecond parts may add up to more than 1e6, and the division still counts that
    // correctly.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void printSpeedRounds(int rounds, const std::function<Speed()>& once, const std::string& file) {
    std::vector<double> wall, processor;
    for (int round = 0; round < rounds; ++round) {
        const Speed speed = once();
        wall.push_back(speed.wall);
        processor.push_back(speed.processor);
        std::printf(" %.1f", speed.wall);
        // Flushing shows each round's figure as soon as it ends.
        std::fflush(stdout);
    }
    const Spread spread = spreadOf(wall);
    std::printf("\n    median %.1f, range %.1f to %.1f; per processor second: median %.1f; file %.1f MB\n",
                spread.median, spread.low, spread.high, median(processor),
                double(std::filesystem::file_size(file)) / 1e6);
}

}  // namespace bench_support

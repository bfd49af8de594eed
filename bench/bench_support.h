// What the benchmarks share: noise-like bytes, the median and range of a
// figure over rounds and the line that prints them, the processor time of
// this process or of its children, and the rounds of a render's speed.
//
// Plain functions; each benchmark calls them from its main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench_support {

// Points XDG_CONFIG_HOME, for this process and the programs it starts, at a
// path below which nothing can be: no config file of whoever runs a
// benchmark changes what it measures.
void LeaveOutConfigFiles();

// Noise-like bytes, like those of compressed files, the same for the same seed.
std::string noise(size_t size, uint32_t seed);

// `a`, then `b`: two environments for one child.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b);

// The middle value, or the mean of the two middle ones; 0 for none.
double median(std::vector<double> values);

struct Spread {
    double median, low, high;
};
Spread spreadOf(const std::vector<double>& values);

// "  WHAT   median M, range L to H", each value times `scale` and followed by
// `unit`, WHAT padded to `nameWidth` columns.
void printSpread(const char* what, const Spread& spread, double scale, const char* unit, int nameWidth);

// User and system time so far, all threads: of this process (RUSAGE_SELF),
// or of its children that have ended and been waited for (RUSAGE_CHILDREN).
double processorSeconds(int who);

struct Speed {
    double wall;       // sound seconds per second of real time
    double processor;  // sound seconds per second of processor time, all threads
};

// Runs `once` `rounds` times, printing each round's speed after what the
// line holds so far, then a line with the median and range, the median per
// processor second, and the size of `file`, which the rounds write.
void printSpeedRounds(int rounds, const std::function<Speed()>& once, const std::string& file);

}  // namespace bench_support

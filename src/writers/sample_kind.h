// The sound's shape, as every writer is given it at open: the rate, the
// channels and the kind of sample (device_sample.h: 16-bit integers in the
// machine's own byte order, or 32-bit floats with full scale at -1.0 and
// 1.0), the same type the player hands its device.
#pragma once

#include "device_sample.h"

#include <cstddef>

struct SoundFormat {
    int rate = 44100;     // frames a second, 8000 to 192000
    int channels = 2;     // 1 to 8
    DeviceSample kind = DeviceSample::Int16;
};

constexpr int kLowestRate = 8000, kHighestRate = 192000, kMostChannels = 8;

// Empty when the format is one the writers take, otherwise why not.
inline const char* SoundFormatProblem(const SoundFormat& format) {
    if (format.rate < kLowestRate || format.rate > kHighestRate) return "the sample rate must be 8000 to 192000";
    if (format.channels < 1 || format.channels > kMostChannels) return "the channel count must be 1 to 8";
    return "";
}

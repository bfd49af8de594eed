// The sound's shape, as every writer is given it at open: the rate, the
// channels and the kind of sample (device_sample.h: 16-bit integers in the
// machine's own byte order, or 32-bit floats with full scale at -1.0 and
// 1.0), the same type the player hands its device.
#pragma once

#include "device_sample.h"
#include "play_limits.h"

#include <cstddef>
#include <string>

struct SoundFormat {
    int rate = kDefaultRate;  // frames a second, within kSampleRates
    int channels = kDefaultChannels;  // within kChannelCounts
    DeviceSample kind = DeviceSample::Int16;
};

// Empty when the format is one the writers take, otherwise why not.
inline std::string SoundFormatProblem(const SoundFormat& format) {
    auto outside = [](int value, NumberRange range) { return value < range.lowest || value > range.highest; };
    auto span = [](NumberRange range) { return std::to_string(range.lowest) + " to " + std::to_string(range.highest); };
    if (outside(format.rate, kSampleRates)) return "the sample rate must be " + span(kSampleRates);
    if (outside(format.channels, kChannelCounts)) return "the channel count must be " + span(kChannelCounts);
    return "";
}

// What a sound device is handed for each sample, and so what the writers
// take: 16-bit signed integers in the machine's own byte order, or 32-bit
// floats with full scale at -1.0 and 1.0. One type for the player, the
// recording and the render, so a sample needs no translating between them.
//
// Constant data; any thread.
#pragma once

#include <cstddef>

enum class DeviceSample { Int16, Float32 };

constexpr unsigned int DeviceSampleBytes(DeviceSample sample) { return sample == DeviceSample::Int16 ? 2 : 4; }

// The kind whose samples take the most bytes: what a buffer that may hold
// either kind is sized for.
constexpr DeviceSample kLargestDeviceSample = DeviceSample::Float32;

// The bytes of one frame, a sample of each channel, as a device takes it.
constexpr size_t DeviceFrameBytes(int channels, DeviceSample sample) {
    return size_t(channels) * DeviceSampleBytes(sample);
}

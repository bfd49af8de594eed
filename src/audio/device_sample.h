// What a sound device is handed for each sample, and so what the writers
// take: 16-bit signed integers in the machine's own byte order, or 32-bit
// floats with full scale at -1.0 and 1.0. One type for the player, the
// recording and the render, so a sample needs no translating between them.
//
// Constant data; any thread.
#pragma once

enum class DeviceSample { Int16, Float32 };

constexpr unsigned int DeviceSampleBytes(DeviceSample sample) { return sample == DeviceSample::Int16 ? 2 : 4; }

constexpr unsigned int kLargestDeviceSampleBytes = 4;

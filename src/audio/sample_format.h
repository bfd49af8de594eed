// How the program's bytes are heard: the sample formats a user may name
// (aplay's names), as one table, and the conversion of raw samples into what
// the sound device is given. 8- and 16-bit integers and the two companded
// formats (G.711 mu-law and A-law) reach the device as 16-bit integers; 24-
// and 32-bit integers and floats as 32-bit floats. Either way no sample loses
// anything: the 16-bit formats arrive unchanged, the others exactly as far as
// 32-bit floats carry them. Random bytes read as floats are full of NaNs,
// infinities and huge values: a NaN is heard as 0 and every other value is
// clamped to full scale, [-1, 1].
//
// Constant data and pure functions: any thread may use them; the device
// thread converts every buffer it plays.
#pragma once

#include "device_sample.h"
#include "play_limits.h"

#include <cstdint>
#include <string_view>

enum class Encoding { SignedInteger, UnsignedInteger, Float, MuLaw, ALaw };
enum class ByteOrder { Little, Big };

struct SampleFormat {
    const char* name;  // aplay's name, upper case
    unsigned int bytesPerSample;
    Encoding encoding;
    ByteOrder order;  // of the bytes within a sample; one-byte formats: Little
    DeviceSample device;
};

inline constexpr SampleFormat kSampleFormats[] = {
    {"S8", 1, Encoding::SignedInteger, ByteOrder::Little, DeviceSample::Int16},
    {"U8", 1, Encoding::UnsignedInteger, ByteOrder::Little, DeviceSample::Int16},
    {"S16_LE", 2, Encoding::SignedInteger, ByteOrder::Little, DeviceSample::Int16},
    {"S16_BE", 2, Encoding::SignedInteger, ByteOrder::Big, DeviceSample::Int16},
    {"U16_LE", 2, Encoding::UnsignedInteger, ByteOrder::Little, DeviceSample::Int16},
    {"U16_BE", 2, Encoding::UnsignedInteger, ByteOrder::Big, DeviceSample::Int16},
    {"S24_3LE", 3, Encoding::SignedInteger, ByteOrder::Little, DeviceSample::Float32},
    {"S24_3BE", 3, Encoding::SignedInteger, ByteOrder::Big, DeviceSample::Float32},
    {"S32_LE", 4, Encoding::SignedInteger, ByteOrder::Little, DeviceSample::Float32},
    {"S32_BE", 4, Encoding::SignedInteger, ByteOrder::Big, DeviceSample::Float32},
    {"FLOAT_LE", 4, Encoding::Float, ByteOrder::Little, DeviceSample::Float32},
    {"FLOAT_BE", 4, Encoding::Float, ByteOrder::Big, DeviceSample::Float32},
    {"FLOAT64_LE", 8, Encoding::Float, ByteOrder::Little, DeviceSample::Float32},
    {"FLOAT64_BE", 8, Encoding::Float, ByteOrder::Big, DeviceSample::Float32},
    {"MU_LAW", 1, Encoding::MuLaw, ByteOrder::Little, DeviceSample::Int16},
    {"A_LAW", 1, Encoding::ALaw, ByteOrder::Little, DeviceSample::Int16},
};

// The formats the e key steps through, in order, from the default on.
inline constexpr const char* kFormatCycle[] = {"S16_BE", "S16_LE", "U8", "S8", "MU_LAW", "A_LAW", "FLOAT_BE"};

constexpr unsigned int kLargestSampleBytes = 8;

// The row named `name` (upper case), or null when there is none.
const SampleFormat* FindSampleFormat(std::string_view name);
const SampleFormat& DefaultSampleFormat();
// The format after `current` in the e key's cycle; from a format outside
// the cycle, the cycle's first.
const SampleFormat& NextInCycle(const SampleFormat& current);
// The most bytes a sample takes among `current` and the cycle's formats:
// what the audio queue is sized for.
unsigned int LargestBytesPerSampleReachable(const SampleFormat& current);

// Converts `count` raw samples at `raw`, in `format`, into as many device
// samples at `device` (int16_t or float, as format.device says), each scaled
// to `volumePercent` of its value: 100 leaves every sample exactly as it is,
// 50 halves it, 0 is silence.
void ConvertSamples(const SampleFormat& format, const unsigned char* raw, unsigned int count, void* device,
                    int volumePercent);

// Compares a recording of the sound device with the samples a stream must
// give, sample by sample, for any sample format, channel count and rate.
//
// Both sides are numbers: 16-bit values, or floats where full scale is 1. The
// player hands the device whole buffers of kBufferFrames frames, so silence
// may be inserted between buffers (a whole number of frames, at the start, at
// an underrun, while the stream is opened again) but nowhere else; a lost,
// repeated or shifted frame, a swapped byte or a wrong conversion is reported.
// Pure functions; any thread.
#pragma once

#include "capture_check.h"

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

constexpr size_t kBufferFrames = 64;

// PulseAudio's names for the recorder's formats: "s16le" gives 16-bit values,
// "float32le" floats.
std::vector<double> decodeSamples(const std::string& bytes, const std::string& sampleFormat);

// How far a recorded sample may lie from the expected one: `absolute` plus
// `relative` times the expected value's size. {0, 0} is exact.
struct Closeness {
    double absolute = 0;
    double relative = 0;
};
// Within one least significant bit of a float sample: of the 24 bits a float
// carries (sox rounds every 32-bit or float sample to steps of 2^-24, even
// near silence), or of the float itself for larger values.
constexpr Closeness kWithinOneLsb{1.0 / 16777216.0, 1.0 / 8388608.0};

bool sampleClose(double expected, double recorded, Closeness closeness);
// The `frames` frames from `expectedFrame` of `expected` against those from
// `recordedFrame` of `recorded`; false when either runs out.
bool framesMatch(const std::vector<double>& expected, size_t expectedFrame, const std::vector<double>& recorded,
                 size_t recordedFrame, size_t frames, size_t channels, Closeness closeness);
bool frameIsSilent(const std::vector<double>& samples, size_t frame, size_t channels);

struct SampleCheck {
    bool ok = false;
    std::string problem;        // empty when ok
    size_t startFrame = 0;      // where the stream begins in the recording
    size_t framesHeard = 0;     // how much of the stream was found in order
    size_t silenceRuns = 0;     // silences inserted within the stream
    size_t oddSilenceRuns = 0;  // of those, runs that are not whole buffers
};

// The recording must hold the expected samples in order, behind silence,
// with only whole frames of silence inserted between buffers, and silence
// after them; `end` says how the stream's end may be heard.
SampleCheck checkSamples(const std::vector<double>& expected, const std::vector<double>& recorded, size_t channels,
                         StreamEnd end, Closeness closeness = {});

}  // namespace testing_support

// The two kinds of sound samples the writers take: interleaved frames of
// 16-bit signed integers in the machine's own byte order, or of 32-bit floats
// (full scale -1.0 to 1.0).
#pragma once

#include <cstddef>

enum class SampleKind { Int16, Float32 };

inline size_t BytesPerSample(SampleKind kind) { return kind == SampleKind::Int16 ? 2 : 4; }

// The sound's shape, as every writer is given it at open.
struct SoundFormat {
    int rate = 44100;     // frames a second, 8000 to 192000
    int channels = 2;     // 1 to 8
    SampleKind kind = SampleKind::Int16;
};

constexpr int kLowestRate = 8000, kHighestRate = 192000, kMostChannels = 8;

// Empty when the format is one the writers take, otherwise why not.
inline const char* SoundFormatProblem(const SoundFormat& format) {
    if (format.rate < kLowestRate || format.rate > kHighestRate) return "the sample rate must be 8000 to 192000";
    if (format.channels < 1 || format.channels > kMostChannels) return "the channel count must be 1 to 8";
    return "";
}

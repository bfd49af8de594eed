/*
 * Decodes recorded bytes to sample values and checks a recording against the expected stream,
 * buffer by buffer. checkSamples first finds the stream's first buffer behind the leading silence.
 * Then, for each following buffer of kBufferFrames frames, silenceBefore skips recorded silent
 * frames until that buffer matches, and every inserted silence is counted. After the last buffer
 * the recording must be silent. Every comparison goes through framesMatch and sampleClose, which
 * allow an absolute plus a relative error.
 */
#include "sample_check.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace testing_support {

std::vector<double> decodeSamples(const std::string& bytes, const std::string& sampleFormat) {
    std::vector<double> samples;
    if (sampleFormat == "s16le") {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            samples.push_back(int16_t(uint16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)));
    } else {
        for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
            uint32_t bits = 0;
            // b counts down from 3, so byte i+3 ends up highest and the bits are read as
            // little-endian; bytes short of a whole float at the end are ignored.
            for (int b = 3; b >= 0; --b) bits = bits << 8 | uint8_t(bytes[i + size_t(b)]);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            samples.push_back(value);
        }
    }
    return samples;
}

bool sampleClose(double expected, double recorded, Closeness closeness) {
    // With kWithinOneLsb and an expected value of 0.5, the allowance is 2^-24 + 0.5 * 2^-23 =
    // 2^-23.
    return std::fabs(expected - recorded) <= closeness.absolute + closeness.relative * std::fabs(expected);
}

bool framesMatch(const std::vector<double>& expected, size_t expectedFrame, const std::vector<double>& recorded,
                 size_t recordedFrame, size_t frames, size_t channels, Closeness closeness) {
    const size_t from = expectedFrame * channels, at = recordedFrame * channels, count = frames * channels;
    if (from + count > expected.size() || at + count > recorded.size()) return false;
    for (size_t i = 0; i < count; ++i)
        if (!sampleClose(expected[from + i], recorded[at + i], closeness)) return false;
    return true;
}

bool frameIsSilent(const std::vector<double>& samples, size_t frame, size_t channels) {
    // Samples past the vector's end count as silent, so a frame beyond the recording reads as
    // silent.
    for (size_t i = frame * channels; i < (frame + 1) * channels && i < samples.size(); ++i)
        if (samples[i] != 0) return false;
    return true;
}

namespace {

bool silentFrom(const std::vector<double>& samples, size_t frame, size_t channels) {
    for (size_t i = frame * channels; i < samples.size(); ++i)
        if (samples[i] != 0) return false;
    return true;
}

// Frames of silence at `at` after which `frames` expected frames from `from`
// follow; npos when no such silence exists.
size_t silenceBefore(const std::vector<double>& expected, size_t from, const std::vector<double>& recorded, size_t at,
                     size_t frames, size_t channels, Closeness closeness) {
    const size_t recordedFrames = recorded.size() / channels;
    // At each k a match is tried before the frame is skipped as silence, so the first non-silent
    // frame that does not match ends the search. The loop also stops once fewer than `frames`
    // recorded frames remain.
    for (size_t k = 0; at + k + frames <= recordedFrames; ++k) {
        if (framesMatch(expected, from, recorded, at + k, frames, channels, closeness)) return k;
        if (!frameIsSilent(recorded, at + k, channels)) break;
    }
    return std::string::npos;
}

// A device stopped at once may cut its last buffer at any frame: true when
// some of the buffer's frames (perhaps none) are followed by silence.
bool endsInCutBuffer(const std::vector<double>& expected, size_t from, const std::vector<double>& recorded, size_t at,
                     size_t frames, size_t channels, Closeness closeness) {
    size_t matched = 0;
    while (matched < frames && framesMatch(expected, from + matched, recorded, at + matched, 1, channels, closeness))
        ++matched;
    // Matching stops at the first differing frame, and everything from there on must be silent: a
    // buffer cut after 20 of 64 frames passes, a wrong 21st frame followed by sound fails.
    return silentFrom(recorded, at + matched, channels);
}

}  // namespace

SampleCheck checkSamples(const std::vector<double>& expected, const std::vector<double>& recorded, size_t channels,
                         StreamEnd end, Closeness closeness) {
    SampleCheck result;
    const size_t expectedFrames = expected.size() / channels;
    const size_t playable =
        end == StreamEnd::PaddedTail ? expectedFrames : expectedFrames / kBufferFrames * kBufferFrames;
    // With nothing playable, the whole recording must be silence.
    if (playable == 0) {
        result.ok = silentFrom(recorded, 0, channels);
        if (!result.ok) result.problem = "sound recorded where none was played";
        return result;
    }
    const size_t start = silenceBefore(expected, 0, recorded, 0, std::min(kBufferFrames, playable), channels,
                                       closeness);
    if (start == std::string::npos) {
        result.problem = "the stream's first buffer does not follow the silence at the recording's start";
        return result;
    }
    result.startFrame = start;
    size_t at = start, heard = 0;
    while (heard < playable) {
        // Only the last buffer can be short: 150 padded frames are checked as 64, 64 and 22.
        const size_t frames = std::min(kBufferFrames, playable - heard);
        const size_t gap = silenceBefore(expected, heard, recorded, at, frames, channels, closeness);
        if (gap == std::string::npos) {
            result.framesHeard = heard;
            if (end == StreamEnd::Cut && endsInCutBuffer(expected, heard, recorded, at, frames, channels, closeness)) {
                result.ok = true;
                return result;
            }
            result.problem = "stream frame " + std::to_string(heard) + " (recording frame " + std::to_string(at) +
                             " of " + std::to_string(recorded.size() / channels) + ") does not match";
            return result;
        }
        if (gap > 0) {
            ++result.silenceRuns;
            // A gap of 64 frames is a whole buffer of silence and one of 30 counts as odd; both
            // are accepted, and only counted.
            if (gap % kBufferFrames != 0) ++result.oddSilenceRuns;
        }
        at += gap + frames;
        heard += frames;
    }
    result.framesHeard = heard;
    if (!silentFrom(recorded, at, channels)) {
        result.problem = "sound after the stream's end at recording frame " + std::to_string(at);
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace testing_support

#include "capture_check.h"

#include "sound_server.h"

#include <algorithm>
#include <cstring>

namespace testing_support {
namespace {

bool isSilent(const std::string& bytes, size_t from, size_t to) {
    return std::all_of(bytes.begin() + from, bytes.begin() + to, [](char c) { return c == 0; });
}

// Length of the silence at `at` after which `block` follows, in whole frames;
// npos when no such silence exists.
size_t silenceBefore(const std::string& recording, size_t at, const std::string& block) {
    for (size_t k = 0; at + k + block.size() <= recording.size(); k += 4) {
        if (recording.compare(at + k, block.size(), block) == 0) return k;
        if (!isSilent(recording, at + k, at + k + 4)) break;
    }
    return std::string::npos;
}

// How many bytes of `block`, in whole frames, the recording at `at` follows.
size_t framesMatched(const std::string& recording, size_t at, const std::string& block) {
    size_t matched = 0;
    while (matched + 4 <= block.size() && at + matched + 4 <= recording.size() &&
           recording.compare(at + matched, 4, block, matched, 4) == 0)
        matched += 4;
    return matched;
}

// A device stopped at once may cut its last buffer at any frame: true when a
// whole-frame prefix of `block` (perhaps none of it) is followed by silence.
bool endsInCutBlock(const std::string& recording, size_t at, const std::string& block) {
    return isSilent(recording, at + framesMatched(recording, at, block), recording.size());
}

// For a failure's line: how far the recording at `at` follows `block`, and
// what it holds where it stops (the stream cut off, or other sound).
std::string whatIsThere(const std::string& recording, size_t at, const std::string& block) {
    const size_t matched = framesMatched(recording, at, block);
    const size_t from = at + matched;
    if (from >= recording.size()) return "the first " + std::to_string(matched) + " bytes of it, then the recording ends";
    const size_t soundAt = recording.find_first_not_of('\0', from);
    const size_t silence = (soundAt == std::string::npos ? recording.size() : soundAt) - from;
    return "the first " + std::to_string(matched) + " bytes of it, then " + std::to_string(silence) +
           " bytes of silence" + (soundAt == std::string::npos ? " to the end" : " and other sound");
}

// PipeWire's lost cycle: from `at`, a whole-frame prefix of the stream from
// `heard`, then silence in place of one or more whole graph cycles of it,
// then the stream again. Returns the stream bytes passed over, or 0.
size_t lostCycleAt(const std::string& recording, size_t at, const std::string& expected, size_t heard) {
    const size_t cycleBytes = size_t(kPipeWireCycleFrames) * 4;
    const size_t matched = framesMatched(recording, at, expected.substr(heard, cycleBytes));
    for (size_t lost = cycleBytes; lost <= 4 * cycleBytes; lost += cycleBytes) {
        const size_t resume = heard + matched + lost;
        const size_t check = std::min<size_t>(256, expected.size() > resume ? expected.size() - resume : 0);
        const size_t from = at + matched;
        if (check == 0 || from + lost + check > recording.size()) return 0;
        if (!isSilent(recording, from, from + lost)) return 0;
        if (recording.compare(from + lost, check, expected, resume, check) == 0) return matched + lost;
    }
    return 0;
}

}  // namespace

std::string toRecordingOrder(const std::string& stream) {
    std::string out = stream;
    for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    return out;
}

CaptureCheck checkCapture(const std::string& stream, const std::string& recording, StreamEnd end,
                          size_t bufferBytes) {
    CaptureCheck result;
    const std::string expected = toRecordingOrder(stream);
    size_t playable = end == StreamEnd::PaddedTail ? expected.size()
                                                   : expected.size() / bufferBytes * bufferBytes;
    if (playable == 0) {
        result.ok = isSilent(recording, 0, recording.size());
        if (!result.ok) result.problem = "sound recorded where none was played";
        return result;
    }
    // The stream starts on a frame, behind the silence played while it was empty.
    const std::string head = expected.substr(0, std::min<size_t>(bufferBytes, playable));
    size_t start = recording.find(head);
    while (start != std::string::npos && start % 4 != 0) start = recording.find(head, start + 1);
    if (start == std::string::npos) {
        result.problem = "the stream's first buffer is not in the recording";
        return result;
    }
    if (!isSilent(recording, 0, start)) {
        result.problem = "sound before the stream's start";
        return result;
    }
    result.startOffset = start;
    const bool serverMayLoseCycles = soundServerKindFromEnvironment() == SoundServerKind::PipeWire;
    size_t at = start;
    size_t heard = 0;
    while (heard < playable) {
        std::string block = expected.substr(heard, std::min(bufferBytes, playable - heard));
        size_t gap = silenceBefore(recording, at, block);
        const size_t lost = gap == std::string::npos && serverMayLoseCycles ? lostCycleAt(recording, at, expected, heard) : 0;
        if (lost > 0) {
            ++result.lostServerCycles;
            at += lost;
            heard += lost;
            continue;
        }
        if (gap == std::string::npos) {
            result.streamBytesHeard = heard;
            if (end == StreamEnd::Cut && endsInCutBlock(recording, at, block)) {
                result.ok = true;
                return result;
            }
            result.problem = "stream byte " + std::to_string(heard) + " (recording byte " +
                             std::to_string(at) + " of " + std::to_string(recording.size()) +
                             ") does not match: the recording holds " + whatIsThere(recording, at, block);
            return result;
        }
        if (gap > 0) {
            if (result.silenceRuns == 0) {
                result.firstSilenceAt = heard;
                result.firstSilenceBytes = gap;
            }
            ++result.silenceRuns;
            if (gap % bufferBytes != 0) ++result.oddSilenceRuns;
        }
        at += gap + block.size();
        heard += block.size();
    }
    result.streamBytesHeard = heard;
    if (!isSilent(recording, at, recording.size())) {
        result.problem = "sound after the stream's end at recording byte " + std::to_string(at);
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace testing_support

namespace testing_support {

CaptureCheck checkCaptureFromSomePoint(const std::string& stream, const std::string& recording, StreamEnd end,
                                       size_t bufferBytes) {
    CaptureCheck failed;
    const size_t firstSound = recording.find_first_not_of('\0');
    const size_t needleBytes = 1024;
    if (firstSound == std::string::npos || recording.size() - firstSound < needleBytes) {
        failed.problem = "too little sound was recorded to find where the stream picks up";
        return failed;
    }
    const size_t frameStart = firstSound / 4 * 4;
    const std::string needle = recording.substr(frameStart, needleBytes);
    const std::string expected = toRecordingOrder(stream);
    size_t at = expected.find(needle);
    while (at != std::string::npos && at % 4 != 0) at = expected.find(needle, at + 1);
    if (at == std::string::npos) {
        failed.problem = "the first sound recorded is nowhere in the stream";
        return failed;
    }
    return checkCapture(stream.substr(at), recording.substr(frameStart), end, bufferBytes);
}

}  // namespace testing_support

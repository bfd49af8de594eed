// Compares a recording of the audio device with the byte stream that was played.
// On PipeWire (NOISEBOX_SOUND_SERVER=pipewire) a whole graph cycle of silence
// in place of the same length of the stream is the server's loss, not the
// player's (no path of the player drops sound and keeps its length): it is
// counted in lostServerCycles and the check goes on after it.
//
// The recording is native 16-bit little-endian stereo, as captured from the
// virtual device; the stream is the bytes the player was given, read as
// big-endian 16-bit stereo. The player hands the device whole 256-byte buffers,
// so silence may be inserted only where the stream is at a multiple of 256
// bytes; anything else (lost or duplicated bytes, swapped bytes or channels, a
// shifted sample grid) is reported as a problem.
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

struct CaptureCheck {
    bool ok = false;
    std::string problem;          // empty when ok
    size_t startOffset = 0;       // where the stream begins in the recording
    size_t streamBytesHeard = 0;  // how much of the stream was found in order
    size_t silenceRuns = 0;       // silences inserted within the stream
    size_t oddSilenceRuns = 0;    // of those, runs that are not whole buffers
    size_t firstSilenceAt = 0;    // stream offset of the first such silence
    size_t firstSilenceBytes = 0; // and its length
    size_t lostServerCycles = 0;  // PipeWire only: runs of whole graph cycles the server lost
};

enum class StreamEnd {
    WholeBuffersOnly,  // a last piece shorter than one buffer is never played
    PaddedTail,        // the last piece is played, followed by silence
    Cut,               // play was stopped early: any prefix, whole frames, will do
};

CaptureCheck checkCapture(const std::string& stream, const std::string& recording, StreamEnd end,
                          size_t bufferBytes = 256);

// For a recording that picks the stream up somewhere in its middle (a device
// that came back after it was lost): finds where its first sound lies in the
// stream, on the sample grid, and checks the rest of the recording against
// the stream from there on, as checkCapture does.
CaptureCheck checkCaptureFromSomePoint(const std::string& stream, const std::string& recording, StreamEnd end,
                                       size_t bufferBytes = 256);

// Turns big-endian stream bytes into what a correct device recording holds.
std::string toRecordingOrder(const std::string& stream);

}  // namespace testing_support

// The player on a real output device: a private sound server with a virtual
// sink plays a known random stream fed exactly as the program feeds it, and the
// recording of the sink must equal the stream byte for byte.
#include "byte_stream.h"
#include "capture_check.h"
#include "data_audio.h"
#include "sound_server.h"
#include "temp_dir.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

constexpr size_t kBytesPerSecond = 176400;

// Tops the queue up 128 bytes at a time while more than 127 bytes are free,
// then sleeps 60 ms, as the program's main loop does.
size_t feed(DataAudio& audio, const std::string& stream, size_t from, size_t until) {
    while (from < until) {
        while (audio.FreeSpace() > 127 && from < until) {
            size_t n = std::min<size_t>(128, until - from);
            EXPECT_EQ(audio.FifoWrite(stream.data() + from, n), int32_t(n));
            from += n;
        }
        std::this_thread::sleep_for(60ms);  // real time is the subject: the loop's pace
    }
    return from;
}

// Lets the device run dry mid-stream while less than a buffer is queued.
size_t starve(DataAudio& audio, const std::string& stream, size_t from) {
    EXPECT_TRUE(waitUntil([&] { return audio.UsedSpace() < 256; }, kPatience, 5ms));
    size_t piece = 255 - audio.UsedSpace();
    audio.FifoWrite(stream.data() + from, piece);
    std::this_thread::sleep_for(100ms);  // real time is the subject: the device runs dry meanwhile
    return from + piece;
}

// Waits until the queue has gone to the device and the recording holds the
// whole stream and a tenth of a second after it, of the padding and silence.
void waitUntilPlayed(DataAudio& audio, const std::string& stream, const std::string& recordingPath) {
    EXPECT_TRUE(waitUntil([&] { return audio.UsedSpace() == 0; }, kPatience, 10ms));
    size_t heardBy = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::string recording = readFile(recordingPath);
            if (heardBy == 0 && checkCapture(stream, recording, StreamEnd::PaddedTail).ok) heardBy = recording.size();
            return heardBy > 0 && recording.size() >= heardBy + kBytesPerSecond / 10;
        },
        kPatience, 50ms))
        << "the stream was not all heard";
}

TEST(AudioPlayback, RecordingEqualsTheStreamWithOnlyWholeSilentBuffersInserted) {
    SoundServer server;
    server.useInThisProcess();
    const std::string recordingPath = server.folder() + "/recording.raw";
    auto captureStarted = std::chrono::steady_clock::now();
    auto capture = server.startCapture(recordingPath);
    ASSERT_TRUE(waitUntil([&] { return !readFile(recordingPath).empty(); })) << "the device was not recorded";

    const std::string stream = patternedBytes(kBytesPerSecond * 5 / 2 + 44, 2026);
    DataAudio audio;
    ASSERT_TRUE(audio.Run());
    // A few writes shorter than one device buffer: the device meets underruns
    // with bytes queued, which must stay queued and be heard later.
    size_t fed = 0;
    for (size_t piece : {100, 60, 90}) {
        ASSERT_EQ(audio.FifoWrite(stream.data() + fed, piece), int32_t(piece));
        fed += piece;
        std::this_thread::sleep_for(20ms);  // real time is the subject: the device meets an underrun
    }
    fed = feed(audio, stream, fed, stream.size() / 2);
    fed = starve(audio, stream, fed);
    feed(audio, stream, fed, stream.size());
    audio.FinishPlayback();
    waitUntilPlayed(audio, stream, recordingPath);
    audio.Quit();
    capture->stop();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - captureStarted).count();

    const std::string recording = readFile(recordingPath);
    CaptureCheck check = checkCapture(stream, recording, StreamEnd::PaddedTail);
    std::printf("%s: recorded %zu bytes in %.2f s of capture (%.0f bytes/s against %zu); "
                "stream starts %.3f s into the recording; %zu silences inserted, %zu not whole buffers\n",
                soundServerName(server.kind()), recording.size(), seconds, recording.size() / seconds, kBytesPerSecond,
                double(check.startOffset) / kBytesPerSecond, check.silenceRuns, check.oddSilenceRuns);
    EXPECT_TRUE(check.ok) << check.problem << " (heard " << check.streamBytesHeard << " of "
                          << stream.size() << " bytes)";
    EXPECT_GE(check.silenceRuns, 1u) << "the device never ran dry mid-stream";
    EXPECT_EQ(check.oddSilenceRuns, 0u);
}

}  // namespace

// The audio player against a stand-in for PortAudio, defined here ahead of
// the real library: which calls the player makes in which order when steps
// fail, how it tells that a started stream has stopped pulling, and what a
// halt for a move finds the device had not played.
#include "data_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the stand-in answers, and what it saw.
struct FakePortAudio {
    PaError initialiseResult = paNoError;
    PaError openResult = paNoError;
    int opensRefused = 0;  // opens refused before openResult is answered again
    PaError startResult = paNoError;
    PaError stopResult = paNoError;
    PaError abortResult = paNoError;
    int starts = 0, stops = 0, aborts = 0;
    // Starts wait until this is cleared, as PortAudio's does for good when
    // the sound server has gone.
    bool startsHang = false;
    PaError activeResult = 1;
    double outputLatency = 0.05;  // what the stream says it holds, in seconds
    int initialised = 0;        // successful initialisations not yet terminated
    int terminatesTooMany = 0;  // terminations without a matching initialisation
    int openStreams = 0;
    int opens = 0;  // streams opened in all
    // What the last stream was opened with.
    PaSampleFormat sampleFormat = 0;
    int channels = 0;
    double rate = 0;
};
FakePortAudio fake;
int streamHandle;  // the address is the one stream the stand-in hands out
std::mutex hangingStarts;
std::condition_variable startsReleased;

}  // namespace

extern "C" {
PaError Pa_Initialize() {
    if (fake.initialiseResult != paNoError) return fake.initialiseResult;
    ++fake.initialised;
    return paNoError;
}
PaError Pa_Terminate() {
    if (fake.initialised == 0) ++fake.terminatesTooMany;
    else --fake.initialised;
    fake.openStreams = 0;
    return paNoError;
}
PaDeviceIndex Pa_GetDefaultOutputDevice() { return fake.initialised ? 0 : paNoDevice; }
PaError Pa_OpenStream(PaStream** stream, const PaStreamParameters*, const PaStreamParameters* output, double rate,
                      unsigned long, PaStreamFlags, PaStreamCallback*, void*) {
    if (fake.opensRefused > 0) {
        --fake.opensRefused;
        return paBadIODeviceCombination;
    }
    if (fake.openResult != paNoError) return fake.openResult;
    *stream = &streamHandle;
    ++fake.openStreams;
    ++fake.opens;
    fake.sampleFormat = output->sampleFormat;
    fake.channels = output->channelCount;
    fake.rate = rate;
    return paNoError;
}
PaError Pa_OpenDefaultStream(PaStream**, int, int, PaSampleFormat, double, unsigned long, PaStreamCallback*, void*) {
    return paInternalError;
}
PaError Pa_StartStream(PaStream*) {
    std::unique_lock<std::mutex> lock(hangingStarts);
    ++fake.starts;
    startsReleased.wait(lock, [] { return !fake.startsHang; });
    return fake.startResult;
}
PaError Pa_StopStream(PaStream*) {
    ++fake.stops;
    return fake.stopResult;
}
PaError Pa_AbortStream(PaStream*) {
    ++fake.aborts;
    return fake.abortResult;
}
PaError Pa_CloseStream(PaStream*) {
    --fake.openStreams;
    return paNoError;
}
PaError Pa_IsStreamActive(PaStream*) { return fake.activeResult; }
const PaStreamInfo* Pa_GetStreamInfo(PaStream*) {
    static PaStreamInfo info;
    info = PaStreamInfo{};
    info.outputLatency = fake.outputLatency;
    info.sampleRate = fake.rate;
    return &info;
}
const char* Pa_GetErrorText(PaError code) { return code == paUnanticipatedHostError ? "host error" : "some error"; }
}

namespace {

class AudioDevice : public ::testing::Test {
protected:
    void SetUp() override { fake = FakePortAudio{}; }
    void ExpectPaired() {
        EXPECT_EQ(fake.initialised, 0) << "PortAudio left initialised";
        EXPECT_EQ(fake.terminatesTooMany, 0) << "PortAudio terminated without being initialised";
        EXPECT_EQ(fake.openStreams, 0) << "a stream left open";
    }
    // One device buffer of 64 frames, of either sample type; or, as the
    // pulse plugin asks, 2940 frames a call.
    void Pull(DataAudio& audio, unsigned long frames = 64) {
        std::vector<unsigned char> buffer(frames * 8);
        pa_callback(nullptr, buffer.data(), frames, nullptr, 0, &audio);
    }
    // The callbacks of 64 frames, after the last one with sound, after which
    // the device has surely played that sound: the stand-in's 50 ms, the
    // sound server's margin of 150 ms, and the buffer being handed over,
    // which counts only once it has gone.
    static int PullsToPlayOut() { return int(std::ceil((0.05 + 0.15) * 44100 / 64)) + 1; }
    // One call of `frames` frames whose first frame the device says it plays
    // `aheadSeconds` from now.
    void PullTimed(DataAudio& audio, unsigned long frames, double aheadSeconds) {
        std::vector<unsigned char> buffer(frames * 8);
        PaStreamCallbackTimeInfo timeInfo{};
        timeInfo.currentTime = 1000.0;
        timeInfo.outputBufferDacTime = 1000.0 + aheadSeconds;
        pa_callback(nullptr, buffer.data(), frames, &timeInfo, 0, &audio);
    }
};

TEST_F(AudioDevice, EveryInitialiseIsTerminatedOnceWhicheverStepFails) {
    struct Row {
        const char* name;
        PaError FakePortAudio::*step;
        bool runs;
    };
    const Row rows[] = {
        {"all steps work", nullptr, true},
        {"initialise fails", &FakePortAudio::initialiseResult, false},
        {"open fails", &FakePortAudio::openResult, false},
        {"start fails", &FakePortAudio::startResult, false},
        {"stop fails", &FakePortAudio::stopResult, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake = FakePortAudio{};
        if (row.step) fake.*row.step = paUnanticipatedHostError;
        {
            DataAudio audio;
            EXPECT_EQ(audio.Run(), row.runs);
            audio.Quit();
            audio.Quit();
        }
        ExpectPaired();
    }
}

TEST_F(AudioDevice, QuitWithoutRunTerminatesNothing) {
    { DataAudio audio; audio.Quit(); }
    ExpectPaired();
}

TEST_F(AudioDevice, DropAndRestartKeepThePairing) {
    DataAudio audio;
    ASSERT_TRUE(audio.Run());
    audio.Drop();
    EXPECT_EQ(fake.initialised, 0);
    fake.initialiseResult = paUnanticipatedHostError;
    EXPECT_FALSE(audio.Restart());
    fake.initialiseResult = paNoError;
    fake.openResult = paDeviceUnavailable;
    EXPECT_FALSE(audio.Restart());
    EXPECT_EQ(fake.initialised, 0) << "a failed restart keeps PortAudio initialised";
    fake.openResult = paNoError;
    EXPECT_TRUE(audio.Restart());
    EXPECT_EQ(fake.initialised, 1);
    audio.Quit();
    ExpectPaired();
}

// The stall rule alone: a device that has not yet taken a buffer by its own
// clock (a sink or a card waking) is waited for far longer than one that
// played and then stopped.
TEST(StallRule, WaitsLongForADeviceToStartAndLessForOneThatStopped) {
    struct Row {
        bool started;
        uint32_t quietMs;
        const char* why;  // nullptr: still pulling
    };
    const Row rows[] = {
        {false, 0, nullptr},
        {false, 2000, nullptr},  // the slowest sink seen takes its first buffer within 2 s
        {false, DataAudio::kStallMs, nullptr},
        {false, DataAudio::kStartMs - 1, nullptr},
        {false, DataAudio::kStartMs, "the device did not start taking sound"},
        {true, 0, nullptr},
        {true, 500, nullptr},  // what a busy machine may cost a playing device
        {true, DataAudio::kStallMs - 1, nullptr},
        {true, DataAudio::kStallMs, "the device stopped taking sound"},
        {true, DataAudio::kStartMs, "the device stopped taking sound"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.started ? "started, " : "not started, ") + std::to_string(row.quietMs) + " ms");
        const char* why = DataAudio::StallReason(row.started, row.quietMs);
        if (!row.why) EXPECT_EQ(why, nullptr) << why;
        else EXPECT_STREQ(why, row.why);
    }
}

// The calls that fill the device at the start come one after another; a
// call that comes after a wait of half its frames' time or more means the
// device plays by its own clock. Each new stream starts over.
TEST_F(AudioDevice, TheDeviceStartsOnceItCallsBackAfterWaitingForRoom) {
    DataAudio audio;
    ASSERT_TRUE(audio.Run());
    for (int i = 0; i < 4; ++i) Pull(audio, 2940);
    EXPECT_FALSE(audio.DeviceStarted()) << "filling the device at the start is not playing";
    SDL_Delay(40);  // real time is the subject: 2940 frames play for 67 ms
    Pull(audio, 2940);
    EXPECT_TRUE(audio.DeviceStarted());
    ASSERT_TRUE(audio.Restart());
    Pull(audio);
    EXPECT_FALSE(audio.DeviceStarted()) << "a new stream inherited the old one's start";
    audio.Quit();
}

TEST_F(AudioDevice, TellsWhenAStartedStreamStopsPulling) {
    DataAudio audio;
    const char* why = "";
    EXPECT_FALSE(audio.Pulling(why)) << "no stream at all";
    ASSERT_TRUE(audio.Run());
    EXPECT_TRUE(audio.Pulling(why));

    fake.activeResult = 0;
    EXPECT_FALSE(audio.Pulling(why));
    EXPECT_STREQ(why, "the stream has stopped");
    fake.activeResult = paUnanticipatedHostError;
    EXPECT_FALSE(audio.Pulling(why));
    EXPECT_STREQ(why, "host error");
    fake.activeResult = 1;

    // Active, but the callback stays away while sound waits in the queue:
    // real time is the subject. Beside this player, whose device has
    // started, one whose device was only filled at the start, and one with
    // nothing queued.
    const std::string sound(1000, '\x11');
    audio.FifoWrite(sound.data(), sound.size());
    Pull(audio);
    SDL_Delay(5);
    Pull(audio);
    ASSERT_TRUE(audio.DeviceStarted());
    EXPECT_TRUE(audio.Pulling(why));
    DataAudio filled;
    ASSERT_TRUE(filled.Run());
    filled.FifoWrite(sound.data(), sound.size());
    Pull(filled);
    EXPECT_TRUE(filled.Pulling(why));
    DataAudio idle;
    ASSERT_TRUE(idle.Run());
    EXPECT_TRUE(idle.Pulling(why));

    SDL_Delay(DataAudio::kStallMs - 500);
    EXPECT_TRUE(audio.Pulling(why)) << "a shorter absence is not yet a stall";
    SDL_Delay(600);
    EXPECT_FALSE(audio.Pulling(why));
    EXPECT_STREQ(why, "the device stopped taking sound");
    EXPECT_TRUE(filled.Pulling(why)) << "a device that has not started yet is waited for longer";
    EXPECT_TRUE(idle.Pulling(why)) << "with nothing queued a device that is not called is not stalled";
}

// The device is opened for the format's sample type, 16-bit integers or
// floats, with the channels and rate asked for.
TEST_F(AudioDevice, OpensTheOutputForTheFormatsSampleTypeChannelsAndRate) {
    struct Row {
        const char* format;
        int channels;
        int rate;
        PaSampleFormat sampleFormat;
    };
    const Row rows[] = {
        {"S16_BE", 2, 44100, paInt16},     {"U8", 1, 8000, paInt16},          {"A_LAW", 2, 22050, paInt16},
        {"S24_3LE", 8, 192000, paFloat32}, {"FLOAT64_BE", 1, 48000, paFloat32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        fake = FakePortAudio{};
        DataAudio audio(*FindSampleFormat(row.format), row.channels, row.rate);
        ASSERT_TRUE(audio.Run());
        EXPECT_EQ(fake.sampleFormat, row.sampleFormat);
        EXPECT_EQ(fake.channels, row.channels);
        EXPECT_EQ(fake.rate, double(row.rate));
        audio.Quit();
        ExpectPaired();
    }
}

// A change between 16-bit and float formats needs a new stream: from the
// next buffer on the stream plays silence and takes nothing, and once the
// device has played what came before, it is opened again for floats and
// plays on from the same byte.
TEST_F(AudioDevice, ASampleTypeChangeOpensTheStreamAgainOnceTheSoundBeforeItIsPlayed) {
    DataAudio audio;
    ASSERT_TRUE(audio.Run());
    std::string stream(1024, '\0');
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = char(i * 7 + 1);
    audio.FifoWrite(stream.data(), stream.size());
    Pull(audio);
    audio.SetFormat(*FindSampleFormat("FLOAT_BE"));
    std::string out(256, '\x55');
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pa_callback(nullptr, out.data(), 64, nullptr, 0, &audio), paContinue);
        EXPECT_EQ(out, std::string(256, '\0'));
    }
    EXPECT_EQ(audio.UsedSpace(), 768u) << "the stream waiting to be replaced took bytes nobody hears";

    // However long the device takes to play its silence (a busy machine may
    // keep its thread waiting), the stream is not closed on the sound it holds.
    const char* why = "";
    SDL_Delay(400);
    EXPECT_TRUE(audio.FollowSampleType(why));
    EXPECT_EQ(fake.opens, 1) << "replaced before the device had played what it held";
    int pulls = 3;
    for (; fake.opens == 1 && pulls < 1000; ++pulls) {
        Pull(audio);
        EXPECT_TRUE(audio.FollowSampleType(why));
    }
    EXPECT_EQ(pulls, PullsToPlayOut()) << "replaced after other than the device's delay of silence";
    EXPECT_EQ(fake.opens, 2);
    EXPECT_EQ(fake.openStreams, 1);
    EXPECT_EQ(fake.sampleFormat, paFloat32);
    std::vector<float> samples(128, 99.0f);
    EXPECT_EQ(pa_callback(nullptr, samples.data(), 64, nullptr, 0, &audio), paContinue);
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits = bits << 8 | uint8_t(stream[256 + size_t(b)]);
    float first;
    std::memcpy(&first, &bits, 4);
    EXPECT_EQ(samples[0], std::isnan(first) ? 0.0f : std::max(-1.0f, std::min(1.0f, first)));
    EXPECT_EQ(audio.UsedSpace(), 256u);
    audio.Quit();
    ExpectPaired();
}

// Back to a format of the stream's own type before the stream was replaced:
// it plays on, and is not closed on the sound that now goes through it.
TEST_F(AudioDevice, ASampleTypeChangeUndoneInTimeKeepsTheStream) {
    DataAudio audio;
    ASSERT_TRUE(audio.Run());
    const std::string stream(1024, '\x21');
    audio.FifoWrite(stream.data(), stream.size());
    audio.SetFormat(*FindSampleFormat("FLOAT_BE"));
    std::string out(256, '\x55');
    pa_callback(nullptr, out.data(), 64, nullptr, 0, &audio);
    EXPECT_EQ(out, std::string(256, '\0'));
    const char* why = "";
    EXPECT_TRUE(audio.FollowSampleType(why));
    audio.SetFormat(*FindSampleFormat("S16_LE"));
    pa_callback(nullptr, out.data(), 64, nullptr, 0, &audio);
    EXPECT_EQ(out, stream.substr(0, 256)) << "S16_LE of equal bytes is the bytes as they stand";
    for (int i = 0; i < 2 * PullsToPlayOut(); ++i) Pull(audio);
    EXPECT_TRUE(audio.FollowSampleType(why));
    EXPECT_EQ(fake.opens, 1) << "the stream was replaced though its type was right again";
    audio.Quit();
    ExpectPaired();
}

// A refused open is tried again shortly: one or two refusals cost nothing
// but the wait; a stream that stays refused is lost, and says why.
TEST_F(AudioDevice, AStreamThatCannotBeOpenedAgainSaysWhy) {
    struct Row {
        const char* name;
        int refusals;
        bool followed;
    };
    const Row rows[] = {{"refused once", 1, true}, {"refused twice", 2, true}, {"refused for good", 3, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake = FakePortAudio{};
        DataAudio audio(*FindSampleFormat("FLOAT_LE"), 2, 44100);
        ASSERT_TRUE(audio.Run());
        audio.SetFormat(*FindSampleFormat("S16_BE"));
        const char* why = "";
        EXPECT_TRUE(audio.FollowSampleType(why));
        for (int i = 0; i < PullsToPlayOut(); ++i) Pull(audio);
        fake.opensRefused = row.refusals;
        EXPECT_EQ(audio.FollowSampleType(why), row.followed);
        if (!row.followed) {
            EXPECT_STREQ(why, "some error");
        }
        EXPECT_EQ(fake.openStreams, row.followed ? 1 : 0);
        audio.Drop();
        ExpectPaired();
    }
}

// At the end the device is stopped only once it has played the last byte:
// once it has taken the last buffer and then the device's delay of silence,
// by its own clock, not the machine's. A device that stops calling back
// holds the run no longer than the stall rule allows.
TEST_F(AudioDevice, TheEndIsPlayedOutByTheDevicesClockOrWhenItStops) {
    for (const bool deviceStops : {false, true}) {
        SCOPED_TRACE(deviceStops ? "the device stops calling back" : "the device plays on");
        fake = FakePortAudio{};
        DataAudio audio;
        ASSERT_TRUE(audio.Run());
        const std::string stream(300, '\x21');
        audio.FifoWrite(stream.data(), stream.size());
        audio.FinishPlayback();
        Pull(audio);
        SDL_Delay(5);  // the device plays by its own clock
        Pull(audio);  // the last buffer, short, padded with silence
        EXPECT_FALSE(audio.PlayedToTheEnd());
        if (deviceStops) {
            SDL_Delay(DataAudio::kStallMs + 100);
            EXPECT_TRUE(audio.PlayedToTheEnd());
        } else {
            // Longer than the device's delay and margin (0.2 s), well short
            // of a stall.
            SDL_Delay(250);
            EXPECT_FALSE(audio.PlayedToTheEnd()) << "ended by the machine's clock while the device held sound";
            int pulls = 0;
            for (; !audio.PlayedToTheEnd() && pulls < 1000; ++pulls) Pull(audio);
            EXPECT_EQ(pulls, PullsToPlayOut());
        }
        audio.Quit();
        ExpectPaired();
    }
}

// A move halts the stream: aborted at once, the bytes the device had taken
// but not played are counted, by when the last call said its first frame
// would be played, or, where the stream does not tell, by its delay; a
// recording leaves their samples out. The halted stream counts as pulling,
// is not stopped again when the run ends, and starts again on the next
// byte queued. 100 calls of 64 frames (6400 frames of 4 bytes) each say
// their first frame plays 0.05 s (2205 frames) on: the device had played
// 6336 - 2205 frames, and the 2269 after them were dropped (a few fewer
// when the machine took its time to halt it).
TEST_F(AudioDevice, AHaltCountsWhatTheDeviceHadNotPlayedAndTheRecordingLeavesItOut) {
    struct Row {
        const char* name;
        bool timed;
        uint64_t unplayedFrames;
    };
    const Row rows[] = {{"the stream tells when it plays", true, 2269}, {"the stream does not tell", false, 2205}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake = FakePortAudio{};
        DataAudio audio;
        ASSERT_TRUE(audio.Run());
        ASSERT_TRUE(audio.Tap().Reserve(SampleTap::BytesFor(44100, 2, 64, 1)));
        audio.Tap().Open();
        std::string stream(64000, '\0');
        for (size_t i = 0; i < stream.size(); ++i) stream[i] = char(i * 13 + i / 256);
        ASSERT_EQ(audio.FifoWrite(stream.data(), unsigned(stream.size())), int32_t(stream.size()));
        for (int call = 0; call < 100; ++call) {
            if (row.timed) PullTimed(audio, 64, 0.05);
            else Pull(audio);
        }
        const DataAudio::HaltReport halted = audio.Halt();
        EXPECT_TRUE(halted.ok);
        EXPECT_EQ(fake.aborts, 1);
        EXPECT_TRUE(audio.Halted());
        EXPECT_EQ(halted.unplayedBytes % 4, 0u) << "not whole frames";
        EXPECT_LE(halted.unplayedBytes, row.unplayedFrames * 4);
        // The machine's own delay between the last call and the halt: at
        // most 20 ms here.
        EXPECT_GE(halted.unplayedBytes + 882 * 4, row.unplayedFrames * 4);
        EXPECT_EQ(audio.UsedSpace(), stream.size() - 25600) << "the halt took from the queue";
        const char* why = "";
        EXPECT_TRUE(audio.Pulling(why)) << "a halted stream counted as lost";

        std::string recorded;
        char room[512];
        SampleTap::Buffer buffer;
        while (audio.Tap().Take(room, sizeof room, buffer)) recorded.append(room, buffer.bytes);
        EXPECT_EQ(recorded.size(), 25600 - halted.unplayedBytes) << "the recording holds what was not played";

        ASSERT_TRUE(audio.StartAgain(why));
        EXPECT_FALSE(audio.Halted());
        EXPECT_EQ(fake.starts, 2);
        std::vector<unsigned char> out(256);
        pa_callback(nullptr, out.data(), 64, nullptr, 0, &audio);
        EXPECT_EQ(out[1], uint8_t(stream[25600])) << "the next buffer is not the next bytes queued";
        ASSERT_TRUE(audio.Halt().ok);
        audio.Quit();
        EXPECT_EQ(fake.stops, 0) << "a halted stream was stopped again";
        ExpectPaired();
    }
}

// A halt whose abort fails says why; a stream no longer active (its sound
// server has gone) is not aborted, nor started again, since PortAudio's
// start would wait for good on a gone server: it says so. Without a stream
// there is nothing to halt. A stream halted while the format heard came to
// need the other sample type starts again opened for it.
TEST_F(AudioDevice, AHaltThatFailsSaysWhyAndAStartAgainFollowsTheFormat) {
    DataAudio audio;
    EXPECT_TRUE(audio.Halt().ok);
    EXPECT_FALSE(audio.Halted());
    ASSERT_TRUE(audio.Run());
    fake.abortResult = paUnanticipatedHostError;
    DataAudio::HaltReport halted = audio.Halt();
    EXPECT_FALSE(halted.ok);
    EXPECT_STREQ(halted.why, "host error");
    fake.abortResult = paNoError;
    audio.Quit();
    ExpectPaired();

    for (const bool silence : {false, true}) {
        SCOPED_TRACE(silence ? "the pause's silence" : "a move");
        ASSERT_TRUE(audio.Run());
        fake.aborts = 0;
        fake.activeResult = 0;
        halted = silence ? audio.HaltSilence() : audio.Halt();
        EXPECT_FALSE(halted.ok);
        EXPECT_STREQ(halted.why, "the stream has stopped");
        EXPECT_EQ(fake.aborts, 0);
        EXPECT_FALSE(audio.Halted()) << "a stream that is gone was halted, to be started again";
        fake.activeResult = 1;
        audio.Drop();
        ExpectPaired();
    }

    ASSERT_TRUE(audio.Run());
    ASSERT_TRUE(audio.Halt().ok);
    audio.SetFormat(*FindSampleFormat("FLOAT_BE"));
    const int opensBefore = fake.opens;
    const char* why = "";
    ASSERT_TRUE(audio.StartAgain(why));
    EXPECT_EQ(fake.opens, opensBefore + 1);
    EXPECT_EQ(fake.openStreams, 1);
    EXPECT_EQ(fake.sampleFormat, paFloat32);
    fake.startResult = paDeviceUnavailable;
    ASSERT_TRUE(audio.Halt().ok);
    EXPECT_FALSE(audio.StartAgain(why));
    EXPECT_STREQ(why, "some error");
    fake.startResult = paNoError;
    audio.Quit();
    ExpectPaired();
}

// A start that never comes back (PortAudio's, once the sound server has
// gone) holds the caller no more than a second; the stream is left as it
// is, never closed, nor PortAudio terminated, since either would wait on
// that start; the sound counts as lost, and a later start opens a new one.
TEST_F(AudioDevice, AStartThatNeverComesBackIsLeftAndTheSoundIsLost) {
    DataAudio audio;
    ASSERT_TRUE(audio.Run());
    ASSERT_TRUE(audio.Halt().ok);
    {
        std::lock_guard<std::mutex> lock(hangingStarts);
        fake.startsHang = true;
    }
    const auto before = std::chrono::steady_clock::now();
    const char* why = "";
    EXPECT_FALSE(audio.StartAgain(why));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_STREQ(why, "the sound server did not answer as the stream started");
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 3.0);
    EXPECT_FALSE(audio.Pulling(why));
    const int opens = fake.opens, closedBefore = fake.openStreams;
    audio.Drop();
    EXPECT_EQ(fake.openStreams, closedBefore) << "the stream whose start hangs was closed";
    EXPECT_EQ(fake.initialised, 1) << "PortAudio was terminated under the start that hangs";
    {
        std::lock_guard<std::mutex> lock(hangingStarts);
        fake.startsHang = false;
    }
    startsReleased.notify_all();
    EXPECT_TRUE(audio.Restart());
    EXPECT_EQ(fake.opens, opens + 1);
    audio.Quit();
    EXPECT_EQ(fake.initialised, 1) << "the later start's initialisation was not terminated";
}

// Paused, the device plays out what it holds: the pause's silence covers it
// once the device's delay and the margin of silence have gone out, by its
// own clock. Only then may the stream be halted on it, nothing of the
// stream lost, and played on from the byte after the pause.
TEST_F(AudioDevice, ThePausesSilenceCoversTheDeviceOnceItsDelayHasGoneOut) {
    DataAudio audio;
    ASSERT_TRUE(audio.Run());
    std::string stream(2048, '\0');
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = char(i * 7 + 3);
    audio.FifoWrite(stream.data(), unsigned(stream.size()));
    Pull(audio, 128);
    audio.SetPaused(true);
    int pulls = 0;
    for (; !audio.PauseSilenceCoversTheDevice() && pulls < 1000; ++pulls) Pull(audio);
    EXPECT_EQ(pulls, PullsToPlayOut());
    const DataAudio::HaltReport halted = audio.HaltSilence();
    EXPECT_TRUE(halted.ok);
    EXPECT_EQ(halted.unplayedBytes, 0u);
    audio.SetPaused(false);
    const char* why = "";
    ASSERT_TRUE(audio.StartAgain(why));
    std::vector<unsigned char> out(256);
    pa_callback(nullptr, out.data(), 64, nullptr, 0, &audio);
    EXPECT_EQ(out[1], uint8_t(stream[512])) << "play did not go on from the byte after the pause";
    audio.Quit();
    ExpectPaired();
}

}  // namespace

// The audio player against a stand-in for PortAudio, defined here ahead of
// the real library: which calls the player makes in which order when steps
// fail, and how it tells that a started stream has stopped pulling.
#include "data_audio.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the stand-in answers, and what it saw.
struct FakePortAudio {
    PaError initialiseResult = paNoError;
    PaError openResult = paNoError;
    PaError startResult = paNoError;
    PaError stopResult = paNoError;
    PaError activeResult = 1;
    int initialised = 0;        // successful initialisations not yet terminated
    int terminatesTooMany = 0;  // terminations without a matching initialisation
    // Streams opened less streams closed; Pa_Terminate zeroes it, so a close after termination
    // drives it negative and ExpectPaired reports it.
    int openStreams = 0;
};
FakePortAudio fake;
int streamHandle;  // the address is the one stream the stand-in hands out

}  // namespace

extern "C" {
// A failed initialisation is not counted, so a player that terminates after it shows up in
// terminatesTooMany.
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
// The default device exists only while initialised, so the player must initialise before asking
// for it.
PaDeviceIndex Pa_GetDefaultOutputDevice() { return fake.initialised ? 0 : paNoDevice; }
PaError Pa_OpenStream(PaStream** stream, const PaStreamParameters*, const PaStreamParameters*, double,
                      unsigned long, PaStreamFlags, PaStreamCallback*, void*) {
    if (fake.openResult != paNoError) return fake.openResult;
    *stream = &streamHandle;
    ++fake.openStreams;
    return paNoError;
}
// Refusing this call keeps every row on Pa_OpenStream; a player that used the default stream would
// fail even "all steps work".
PaError Pa_OpenDefaultStream(PaStream**, int, int, PaSampleFormat, double, unsigned long, PaStreamCallback*, void*) {
    return paInternalError;
}
PaError Pa_StartStream(PaStream*) { return fake.startResult; }
PaError Pa_StopStream(PaStream*) { return fake.stopResult; }
PaError Pa_CloseStream(PaStream*) {
    --fake.openStreams;
    return paNoError;
}
PaError Pa_IsStreamActive(PaStream*) { return fake.activeResult; }
const PaStreamInfo* Pa_GetStreamInfo(PaStream*) { return nullptr; }
// Host errors get their own text so the test can check that a reason is passed through from
// Pa_GetErrorText.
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
    // Calls the callback as the device would: 64 frames into 256 bytes, room for 4 bytes a frame.
    void Pull(DataAudio& audio) {
        unsigned char buffer[256];
        pa_callback(nullptr, buffer, 64, nullptr, 0, &audio);
    }
};

TEST_F(AudioDevice, EveryInitialiseIsTerminatedOnceWhicheverStepFails) {
    struct Row {
        const char* name;
        // The result that is made to fail; null makes every step succeed.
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
        // For "open fails", openResult becomes an error, Run returns false, and ExpectPaired
        // checks that the successful initialisation before it was still terminated.
        if (row.step) fake.*row.step = paUnanticipatedHostError;
        {
            DataAudio audio;
            EXPECT_EQ(audio.Run(), row.runs);
            audio.Quit();
            // The second Quit must terminate nothing more; the destructor that follows must not
            // either.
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
    // Dropping the device terminates PortAudio; Restart must initialise it again.
    audio.Drop();
    EXPECT_EQ(fake.initialised, 0);
    fake.initialiseResult = paUnanticipatedHostError;
    EXPECT_FALSE(audio.Restart());
    fake.initialiseResult = paNoError;
    fake.openResult = paDeviceUnavailable;
    // Initialising succeeds but opening fails, so the failed restart must terminate what it
    // initialised.
    EXPECT_FALSE(audio.Restart());
    EXPECT_EQ(fake.initialised, 0) << "a failed restart keeps PortAudio initialised";
    fake.openResult = paNoError;
    EXPECT_TRUE(audio.Restart());
    EXPECT_EQ(fake.initialised, 1);
    audio.Quit();
    ExpectPaired();
}

TEST_F(AudioDevice, TellsWhenAStartedStreamStopsPulling) {
    DataAudio audio;
    const char* why = "";
    EXPECT_FALSE(audio.Pulling(why)) << "no stream at all";
    ASSERT_TRUE(audio.Run());
    EXPECT_TRUE(audio.Pulling(why));

    // 0 means stopped, a negative value is an error whose text becomes the reason.
    fake.activeResult = 0;
    EXPECT_FALSE(audio.Pulling(why));
    EXPECT_STREQ(why, "the stream has stopped");
    fake.activeResult = paUnanticipatedHostError;
    EXPECT_FALSE(audio.Pulling(why));
    EXPECT_STREQ(why, "host error");
    fake.activeResult = 1;

    // Active, but the callback stays away while sound waits in the queue.
    const std::string sound(1000, '\x11');
    audio.FifoWrite(sound.data(), sound.size());
    Pull(audio);
    EXPECT_TRUE(audio.Pulling(why));
    // A callback was seen at the last Pull; 0.3 s later the stall is not yet reported, while 0.6 s
    // after the next Pull it is.
    SDL_Delay(300);
    EXPECT_TRUE(audio.Pulling(why)) << "0.3 s without a callback is not yet a stall";
    Pull(audio);
    EXPECT_TRUE(audio.Pulling(why));
    SDL_Delay(600);
    EXPECT_FALSE(audio.Pulling(why));
    EXPECT_STREQ(why, "the device stopped taking sound");

    // With nothing queued, a device that is not called is not stalled.
    DataAudio idle;
    ASSERT_TRUE(idle.Run());
    // No queued sound, so a silent device reports no stall however long it goes uncalled.
    SDL_Delay(600);
    EXPECT_TRUE(idle.Pulling(why));
}

}  // namespace

// Audio player: the callback driven directly with a buffer of our own, the
// player's failure path with no usable device, and the recording checker that
// the playback test relies on, shown to catch the faults it exists to catch.
#include "byte_stream.h"
#include "capture_check.h"
#include "child.h"
#include "data_audio.h"
#include "quiet_sound_libraries.h"
#include "sample_check.h"
#include "sound_server.h"
#include "temp_dir.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace testing_support;

namespace {

constexpr unsigned long kFrames = 64;
constexpr unsigned int kBufferBytes = 256;

std::string pattern(size_t n, unsigned seed = 1) { return patternedBytes(n, seed); }

// One device buffer as the callback leaves it.
std::string callOnce(DataAudio& audio) {
    std::string out(kBufferBytes, '\x55');
    EXPECT_EQ(pa_callback(nullptr, out.data(), kFrames, nullptr, 0, &audio), paContinue);
    return out;
}

std::string drain(DataAudio& audio) {
    std::string rest(audio.UsedSpace(), '\0');
    unsigned int length = rest.size();
    audio.FifoRead(rest.data(), length);
    rest.resize(length);
    return rest;
}

TEST(AudioCallback, FillsOneBufferOrPlaysSilenceWithoutTakingAnything) {
    struct Row {
        const char* name;
        size_t queued;
        bool plays;        // the first 256 queued bytes are heard
        size_t leftAfter;  // bytes still queued afterwards
    };
    const Row rows[] = {
        {"empty queue", 0, false, 0},
        {"255 bytes: an underrun keeps them", 255, false, 255},
        {"exactly one buffer", 256, true, 0},
        {"300 bytes", 300, true, 44},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DataAudio audio;
        const std::string stream = pattern(row.queued);
        ASSERT_EQ(audio.FifoWrite(stream.data(), stream.size()), int32_t(stream.size()));
        const std::string out = callOnce(audio);
        if (row.plays)
            EXPECT_EQ(out, toRecordingOrder(stream.substr(0, kBufferBytes)));
        else
            EXPECT_EQ(out, std::string(kBufferBytes, '\0'));
        ASSERT_EQ(audio.UsedSpace(), row.leftAfter);
        EXPECT_EQ(drain(audio), stream.substr(stream.size() - row.leftAfter))
            << "the bytes left in the queue changed";
    }
}

TEST(AudioCallback, BytesQueuedAtAnUnderrunArePlayedLaterOnTheSameGrid) {
    DataAudio audio;
    const std::string stream = pattern(700);
    audio.FifoWrite(stream.data(), 100);
    EXPECT_EQ(callOnce(audio), std::string(kBufferBytes, '\0'));
    audio.FifoWrite(stream.data() + 100, 100);
    EXPECT_EQ(callOnce(audio), std::string(kBufferBytes, '\0'));
    audio.FifoWrite(stream.data() + 200, 500);
    EXPECT_EQ(callOnce(audio), toRecordingOrder(stream.substr(0, 256)));
    EXPECT_EQ(callOnce(audio), toRecordingOrder(stream.substr(256, 256)));
    EXPECT_EQ(audio.UsedSpace(), 700u - 512u);
}

// However many frames the device asks for at a time, it hears the same
// sound: the stream cut into 256-byte buffers, each whole or silent.
TEST(AudioCallback, AnyNumberOfFramesACallGivesTheSameBuffers) {
    const std::string stream = pattern(10 * 256 + 100, 5);
    const size_t heardBytes = 12 * 256 + 64;
    auto hear = [&](const std::vector<unsigned long>& framesPerCall) {
        DataAudio audio;
        audio.FifoWrite(stream.data(), stream.size());
        std::string heard;
        for (size_t call = 0; heard.size() < heardBytes; ++call) {
            std::string out(framesPerCall[call % framesPerCall.size()] * 4, '\x55');
            pa_callback(nullptr, out.data(), out.size() / 4, nullptr, 0, &audio);
            heard += out;
        }
        heard.resize(heardBytes);
        return std::make_pair(heard, audio.UsedSpace());
    };
    // Ten whole buffers, then silence: the last 100 bytes wait in the queue.
    const std::string expected = toRecordingOrder(stream.substr(0, 10 * 256)) + std::string(2 * 256 + 64, '\0');
    for (const std::vector<unsigned long>& frames :
         {std::vector<unsigned long>{64}, {1}, {37, 100}, {1000}, {63, 65, 128, 3}}) {
        SCOPED_TRACE("first call of " + std::to_string(frames[0]) + " frames");
        const auto result = hear(frames);
        EXPECT_EQ(result.first, expected);
        EXPECT_EQ(result.second, 100u);
    }
}

TEST(AudioCallback, SamplesAreBigEndianLeftThenRight) {
    DataAudio audio;
    std::string stream(kBufferBytes, '\0');
    stream[0] = '\x12';
    stream[1] = '\x34';
    stream[2] = '\xAB';
    stream[3] = '\xCD';
    audio.FifoWrite(stream.data(), stream.size());
    std::vector<int16_t> samples(kFrames * 2, 99);
    pa_callback(nullptr, samples.data(), kFrames, nullptr, 0, &audio);
    EXPECT_EQ(samples[0], 4660);
    EXPECT_EQ(samples[1], -21555);
    EXPECT_EQ(samples[2], 0);
}

TEST(AudioCallback, FinishingPlaysTheLastShortPiecePaddedWithSilence) {
    DataAudio audio;
    const std::string stream = pattern(100);
    audio.FifoWrite(stream.data(), stream.size());
    audio.FinishPlayback();
    std::string expected = toRecordingOrder(stream) + std::string(156, '\0');
    EXPECT_EQ(callOnce(audio), expected);
    EXPECT_EQ(audio.UsedSpace(), 0u);
    EXPECT_EQ(callOnce(audio), std::string(kBufferBytes, '\0'));
}

// The end counts as handed over only once the device has been given the
// stream's last byte: a device thread that is slow to call back, taking the
// last buffer in pieces, keeps it from counting, as does an end that comes
// after the queue ran empty.
TEST(AudioCallback, TheEndIsHandedOverOnlyAfterTheLastBufferHasGoneWhole) {
    struct Case {
        const char* name;
        size_t streamBytes;
        bool finishFirst;           // FinishPlayback before any callback
        unsigned long framesACall;
        unsigned long framesBeforeHandedOver;  // frames given when it first counts
    };
    const Case cases[] = {
        {"a whole buffer and a short piece, 40 frames a call", 300, true, 40, 160},
        {"two whole buffers, a buffer a call", 512, true, 64, 192},
        {"the end after the queue ran empty", 256, false, 64, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataAudio audio;
        const std::string stream = pattern(c.streamBytes);
        audio.FifoWrite(stream.data(), stream.size());
        if (c.finishFirst) audio.FinishPlayback();
        std::string out(c.framesACall * 4, '\0');
        unsigned long given = 0;
        while (given < c.framesBeforeHandedOver) {
            EXPECT_FALSE(audio.EndHandedOver()) << "after " << given << " frames";
            EXPECT_EQ(pa_callback(nullptr, out.data(), c.framesACall, nullptr, 0, &audio), paContinue);
            given += c.framesACall;
            if (!c.finishFirst && given == kFrames) audio.FinishPlayback();
        }
        EXPECT_TRUE(audio.EndHandedOver());
    }
}

TEST(AudioQueue, HoldsAboutThreeQuartersOfASecondAndRefusesWhatDoesNotFit) {
    DataAudio audio;
    EXPECT_EQ(audio.FreeSpace(), 128000u);
    const std::string stream = pattern(128000 - 128);
    ASSERT_EQ(audio.FifoWrite(stream.data(), stream.size()), int32_t(stream.size()));
    const std::string chunk = pattern(129, 2);
    EXPECT_EQ(audio.FifoWrite(chunk.data(), 129), -1);
    EXPECT_EQ(audio.FreeSpace(), 128u);
    EXPECT_EQ(audio.FifoWrite(chunk.data(), 128), 128);
    EXPECT_EQ(audio.FreeSpace(), 0u);
}

// ---- other sample formats, channels and rates ----

// A device buffer is 64 frames whatever the format: as many raw bytes as 64
// frames take are needed before one plays, and it plays as 64 frames of the
// device's samples (16-bit or float).
TEST(AudioFormats, EachFormatTakesWholeBuffersOfItsOwnFrames) {
    struct Row {
        const char* format;
        int channels;
        unsigned int rawBytes;     // 64 frames of the format
        unsigned int deviceBytes;  // 64 frames of device samples
    };
    const Row rows[] = {
        {"U8", 2, 128, 256},          {"S16_BE", 2, 256, 256},   {"MU_LAW", 1, 64, 128},
        {"S24_3BE", 2, 384, 512},     {"FLOAT_LE", 3, 768, 768}, {"FLOAT64_LE", 8, 4096, 2048},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.format) + " in " + std::to_string(row.channels) + " channels");
        DataAudio audio(*FindSampleFormat(row.format), row.channels, 44100);
        const std::string stream = pattern(row.rawBytes, 6);
        audio.FifoWrite(stream.data(), row.rawBytes - 1);
        std::string out(row.deviceBytes + 16, '\x55');
        EXPECT_EQ(pa_callback(nullptr, out.data(), kFrames, nullptr, 0, &audio), paContinue);
        EXPECT_EQ(out.substr(0, row.deviceBytes), std::string(row.deviceBytes, '\0')) << "a partial buffer played";
        EXPECT_EQ(out.substr(row.deviceBytes), std::string(16, '\x55')) << "written beyond the device's frames";
        EXPECT_EQ(audio.UsedSpace(), row.rawBytes - 1);
        audio.FifoWrite(stream.data() + row.rawBytes - 1, 1);
        pa_callback(nullptr, out.data(), kFrames, nullptr, 0, &audio);
        EXPECT_NE(out.substr(0, row.deviceBytes), std::string(row.deviceBytes, '\0'));
        EXPECT_EQ(audio.UsedSpace(), 0u);
    }
}

// The device's 16-bit samples, as numbers.
std::vector<int16_t> int16Samples(const std::string& out) {
    std::vector<int16_t> samples(out.size() / 2);
    std::memcpy(samples.data(), out.data(), samples.size() * 2);
    return samples;
}

// The format and the volume change where a device buffer begins: the buffer
// begun plays on as it was made, and not a byte of the stream is lost or
// heard twice.
TEST(AudioFormats, FormatAndVolumeChangeAtTheNextDeviceBufferAndNoByteIsLost) {
    DataAudio audio;
    const std::string stream = pattern(256 + 128 + 256 + 256, 8);
    audio.FifoWrite(stream.data(), stream.size());
    std::string first(128, '\0'), rest(128, '\0');
    pa_callback(nullptr, first.data(), 32, nullptr, 0, &audio);  // half of the first buffer
    audio.SetFormat(*FindSampleFormat("U8"));
    pa_callback(nullptr, rest.data(), 32, nullptr, 0, &audio);
    EXPECT_EQ(first + rest, toRecordingOrder(stream.substr(0, 256))) << "the buffer begun changed format";
    const std::vector<int16_t> asU8 = int16Samples(callOnce(audio));
    for (size_t i = 0; i < 128; ++i)
        ASSERT_EQ(asU8[i], (uint8_t(stream[256 + i]) - 128) * 256) << "U8 sample " << i;
    audio.SetFormat(*FindSampleFormat("S16_LE"));
    audio.SetVolume(50);
    const std::vector<int16_t> halved = int16Samples(callOnce(audio));
    for (size_t i = 0; i < 128; ++i) {
        const int full = int16_t(uint8_t(stream[384 + 2 * i]) | uint8_t(stream[385 + 2 * i]) << 8);
        ASSERT_LE(std::abs(2 * halved[i] - full), 1) << "S16_LE sample " << i << " at 50%";
    }
    audio.SetVolume(0);
    EXPECT_EQ(callOnce(audio), std::string(kBufferBytes, '\0'));
    EXPECT_EQ(audio.UsedSpace(), 0u) << "silenced sound is still taken from the stream";
}

// At the end of the stream every whole sample is heard, also of a frame that
// the end cut short; a sample cut short is silence, not half a sample.
TEST(AudioFormats, TheEndPlaysEveryWholeSampleOfAFrameCutShort) {
    DataAudio audio(*FindSampleFormat("S16_BE"), 2, 44100);
    const std::string stream = "\x12\x34\x56\x78\x9A\xBC\xDE";  // a frame and a half, and a byte
    audio.FifoWrite(stream.data(), stream.size());
    audio.FinishPlayback();
    const std::vector<int16_t> heard = int16Samples(callOnce(audio));
    EXPECT_EQ(heard[0], 0x1234);
    EXPECT_EQ(heard[1], 0x5678);
    EXPECT_EQ(heard[2], int16_t(0x9ABC));
    EXPECT_EQ(heard[3], 0) << "half a sample was heard";
    EXPECT_EQ(audio.UsedSpace(), 0u);
}

// The queue holds about 0.73 s at any format, channels and rate, in whole
// device buffers. After a change to a format of fewer bytes a frame it takes
// nothing more until the device has caught up, and a wider one finds room in
// the storage made at the start.
TEST(AudioFormats, TheQueueHoldsAboutThreeQuartersOfASecondAtEveryFormat) {
    struct Row {
        const char* format;
        int channels;
        int rate;
    };
    for (const Row& row : {Row{"U8", 1, 8000}, Row{"S16_BE", 2, 22050}, Row{"S24_3LE", 6, 48000},
                           Row{"FLOAT64_BE", 8, 192000}, Row{"A_LAW", 2, 44100}}) {
        SCOPED_TRACE(std::string(row.format) + " " + std::to_string(row.channels) + " " + std::to_string(row.rate));
        const SampleFormat& format = *FindSampleFormat(row.format);
        DataAudio audio(format, row.channels, row.rate);
        const unsigned int bufferBytes = 64 * format.bytesPerSample * unsigned(row.channels);
        const double seconds = double(audio.FreeSpace()) / audio.BytesPerSecond();
        EXPECT_GE(seconds, 0.725);
        EXPECT_LE(seconds, 0.74);
        EXPECT_EQ(audio.FreeSpace() % bufferBytes, 0u);
    }
    DataAudio audio(*FindSampleFormat("FLOAT_BE"), 2, 44100);
    const std::string stream = pattern(audio.FreeSpace(), 9);
    ASSERT_EQ(audio.FifoWrite(stream.data(), stream.size()), int32_t(stream.size()));
    audio.SetFormat(*FindSampleFormat("U8"));
    EXPECT_EQ(audio.FreeSpace(), 0u);
    EXPECT_EQ(audio.FifoWrite(stream.data(), 128), -1);
    // U8 stereo holds a quarter of FLOAT_BE's bytes in the same time.
    const size_t u8Limit = stream.size() / 4;
    while (audio.UsedSpace() > u8Limit) callOnce(audio);
    EXPECT_EQ(audio.UsedSpace(), u8Limit);
    EXPECT_EQ(audio.FreeSpace(), 0u);
    callOnce(audio);
    EXPECT_EQ(audio.FreeSpace(), 128u);
    audio.SetFormat(*FindSampleFormat("FLOAT_BE"));
    const unsigned int room = unsigned(stream.size() - u8Limit + 128);
    EXPECT_EQ(audio.FreeSpace(), room);
    EXPECT_EQ(audio.FifoWrite(stream.data(), room), int32_t(room));
}

// The ALSA configuration without a device, in a folder of its own; in a
// child process, the settings that make every open of the default output
// use it, and fail.
class BrokenAlsa {
public:
    BrokenAlsa() { writeFile(dir_ / "asound.conf", kNoDeviceAlsaConf); }
    void UseInThisProcess() const {
        setenv("ALSA_CONFIG_PATH", (dir_ / "asound.conf").c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        unsetenv("PULSE_SERVER");
    }

private:
    TempDir dir_;
};

TEST(AudioPlayer, WithoutAUsableDeviceReportsTheStepAndStaysHarmless) {
    const BrokenAlsa alsa;
    ChildResult child = runInChild([&] {
        FilterStandardError();
        alsa.UseInThisProcess();
        DataAudio audio;
        if (audio.Run()) return 10;
        // Nothing drains the queue: it fills and stays full.
        std::string chunk(128, '\x7F');
        while (audio.FreeSpace() > 127) audio.FifoWrite(chunk.data(), 128);
        SDL_Delay(100);
        if (audio.FreeSpace() != 0) return 11;
        audio.Quit();
        audio.Quit();
        return 0;
    });
    ASSERT_EQ(child.status, 0) << child.err;
    const std::string expected = std::string("An error occured while using the portaudio stream\n") +
                                 "Error number: " + std::to_string(paDeviceUnavailable) + "\n" +
                                 "Error message: " + Pa_GetErrorText(paDeviceUnavailable) + "\n";
    EXPECT_EQ(child.err, expected);
    EXPECT_EQ(child.out, "");
}

// The sound libraries' own lines stay off the terminal; the program's lines,
// and anything else, pass unchanged, however stdio splits them up.
TEST(QuietSoundLibraries, DropsTheLibrariesLinesAndKeepsEveryOther) {
    ChildResult child = runInChild([] {
        FilterStandardError();
        FilterStandardError();
        QuietSoundLibraries();
        QuietSoundLibraries();
        std::fprintf(stderr, "Expression 'alsa_snd_pcm_poll_descriptors_revents( self->pcm, pfds, self->nfds, "
                             "&revents )' failed in 'src/hostapi/alsa/pa_linux_alsa.c', line: 3665\n");
        // PulseAudio's client library, run as another user than the one whose folders it was given.
        std::fprintf(stderr, "%s\n", "Failed to create secure directory (/home/someone/.config/pulse): Permission denied");
        std::fprintf(stderr, "%s\n", "XDG_RUNTIME_DIR (/run/user/1000) is not owned by us (uid 1001), but by uid "
                                     "1000! (This could e.g. happen if you try to connect to a non-root PulseAudio "
                                     "as a root user, over the native protocol. Don't do that.)");
        std::fprintf(stderr, "%s\n", "Failed to load cookie file from cookie: Permission denied");
        // The server it starts when none answers writes to the descriptor it
        // inherits, past the stream.
        const pid_t server = fork();
        if (server == 0) {
            const char line[] = "E: [pulseaudio] core-util.c: Failed to create secure directory (/run/user/1000/pulse): "
                                "Permission denied\n";
            _exit(write(STDERR_FILENO, line, sizeof line - 1) == ssize_t(sizeof line - 1) ? 0 : 1);
        }
        int serverStatus = -1;
        if (server < 0 || waitpid(server, &serverStatus, 0) != server || serverStatus != 0) return 5;
        std::fputs("Failed to create the file list's lock? is not PulseAudio's line\n", stderr);
        std::fprintf(stderr, "Sound output lost: %s; showing the pictures only\n", "the stream has stopped");
        std::fputs("Expression 'r' failed in ", stderr);
        std::fputs("'src/hostapi/alsa/pa_linux_alsa.c', line: 2097\n", stderr);
        std::fputs("Expression 'x' is a name, not a trace\n", stderr);
        std::fputs("two lines ", stderr);
        std::fputs("in pieces\nand a second\n", stderr);
        SNDERR("underrun occurred");
        snd_pcm_t* pcm = nullptr;
        snd_pcm_open(&pcm, "no-such-device-at-all", SND_PCM_STREAM_PLAYBACK, 0);
        // JACK comes with PortAudio; what it reports goes to its reporters.
        using Reporter = void (*)(const char*);
        for (const char* name : {"jack_error_callback", "jack_info_callback"}) {
            auto* reporter = static_cast<Reporter*>(dlsym(RTLD_DEFAULT, name));
            if (!reporter || !*reporter) return 3;
            (*reporter)("Cannot connect to server socket err = No such file or directory");
        }
        std::fflush(stderr);
        return JackIsQuiet() ? 0 : 4;
    });
    EXPECT_EQ(child.status, 0) << "3: JACK is not loaded; 4: JACK was not quieted; 5: the forked child failed";
    EXPECT_EQ(child.err,
              "Failed to create the file list's lock? is not PulseAudio's line\n"
              "Sound output lost: the stream has stopped; showing the pictures only\n"
              "Expression 'x' is a name, not a trace\n"
              "two lines in pieces\nand a second\n");
}

// Another thread of the program says a line in the middle of PortAudio's
// search for devices, at the first start and at a retry: ALSA's error handler
// (set by the test, as the one call that runs inside Pa_Initialize) asks it to,
// and waits until it has. Every such line reaches standard error, in order,
// and nothing of the libraries does; and the player leaves standard error's
// stream as it was, since the other thread may be writing to it.
struct LineOnRequest {
    std::mutex mutex;
    std::condition_variable changed;
    int requested = 0;
    int said = 0;
    bool stop = false;

    void SayLines() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stop || requested > said; });
            if (stop) return;
            lock.unlock();
            Say(Message::CouldNotOpenFile, {"/another-thread/" + std::to_string(said)});
            lock.lock();
            ++said;
            changed.notify_all();
        }
    }
    void Request() {
        std::unique_lock<std::mutex> lock(mutex);
        ++requested;
        changed.notify_all();
        changed.wait(lock, [this] { return said == requested; });
    }
    void Stop() {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        changed.notify_all();
    }
    int Said() {
        std::lock_guard<std::mutex> lock(mutex);
        return said;
    }
};

LineOnRequest* lineOnRequest = nullptr;

void RequestALineFromAlsa(const char*, int, const char*, int, const char*, ...) { lineOnRequest->Request(); }

TEST(QuietSoundLibraries, AnotherThreadsLinesReachStandardErrorWhileDevicesAreLookedFor) {
    const BrokenAlsa alsa;
    ChildResult child = runInChild([&] {
        alsa.UseInThisProcess();
        // As the program does: before any other thread starts.
        FilterStandardError();
        std::FILE* const filtered = stderr;
        LineOnRequest lines;
        lineOnRequest = &lines;
        std::thread speaker([&] { lines.SayLines(); });
        QuietSoundLibraries();
        snd_lib_error_set_handler(RequestALineFromAlsa);
        DataAudio audio;
        const bool started = audio.Run();
        const int duringStart = lines.Said();
        const bool restarted = audio.Restart();
        const int duringRetry = lines.Said() - duringStart;
        const bool swapped = stderr != filtered;
        lines.Stop();
        speaker.join();
        if (started || restarted) return 10;
        if (duringStart == 0 || duringRetry == 0) return 11;  // ALSA reported nothing: the test did not run
        if (swapped) return 12;
        std::printf("%d %d\n", duringStart, duringRetry);
        return 0;
    });
    ASSERT_EQ(child.status, 0) << "10: a device was found; 11: no line was asked for; 12: standard error was "
                                  "replaced while another thread ran; stderr:\n"
                               << child.err;
    int duringStart = 0, duringRetry = 0;
    ASSERT_EQ(std::sscanf(child.out.c_str(), "%d %d", &duringStart, &duringRetry), 2) << child.out;
    auto linesSaid = [](int from, int to) {
        std::string text;
        for (int line = from; line < to; ++line)
            text += "couldnt open file /another-thread/" + std::to_string(line) + ", trying again\n";
        return text;
    };
    // The first start's failure is said once its search has ended; the retry
    // says nothing of its own.
    const std::string startFailure = std::string("An error occured while using the portaudio stream\n") +
                                     "Error number: " + std::to_string(paDeviceUnavailable) + "\n" +
                                     "Error message: " + Pa_GetErrorText(paDeviceUnavailable) + "\n";
    EXPECT_EQ(child.err, linesSaid(0, duringStart) + startFailure + linesSaid(duringStart, duringStart + duringRetry));
}

// The recording checker against recordings with planted faults. Each faulty
// recording is what a broken player would have made of the same stream.
TEST(RecordingChecker, AcceptsWholeSilentBuffersAndCatchesEachFault) {
    const std::string stream = pattern(10 * 256 + 44, 3);
    const std::string silence(256, '\0');
    auto recordingOf = [&](const std::string& heard) { return std::string(400, '\0') + heard + silence; };
    const std::string good = toRecordingOrder(stream.substr(0, 768)) + silence + silence +
                             toRecordingOrder(stream.substr(768, 10 * 256 - 768));

    CaptureCheck ok = checkCapture(stream, recordingOf(good), StreamEnd::WholeBuffersOnly);
    EXPECT_TRUE(ok.ok) << ok.problem;
    EXPECT_EQ(ok.startOffset, 400u);
    EXPECT_EQ(ok.silenceRuns, 1u);
    EXPECT_EQ(ok.oddSilenceRuns, 0u);
    EXPECT_EQ(ok.streamBytesHeard, 10u * 256u);

    std::string padded = good + toRecordingOrder(stream.substr(10 * 256)) + std::string(212, '\0');
    EXPECT_TRUE(checkCapture(stream, recordingOf(padded), StreamEnd::PaddedTail).ok);
    EXPECT_FALSE(checkCapture(stream, recordingOf(good), StreamEnd::PaddedTail).ok)
        << "a missing last piece must be noticed";

    const std::string prefix = toRecordingOrder(stream.substr(0, 1024));
    CaptureCheck cut = checkCapture(stream, recordingOf(prefix), StreamEnd::Cut);
    EXPECT_TRUE(cut.ok) << cut.problem;
    EXPECT_EQ(cut.streamBytesHeard, 1024u);
    const std::string cutInABuffer = prefix + toRecordingOrder(stream.substr(1024, 100));
    EXPECT_TRUE(checkCapture(stream, recordingOf(cutInABuffer), StreamEnd::Cut).ok)
        << "a device stopped at once may cut its last buffer at any frame";
    EXPECT_FALSE(checkCapture(stream, recordingOf(prefix), StreamEnd::WholeBuffersOnly).ok);
    EXPECT_FALSE(checkCapture(stream, recordingOf(prefix + std::string(4, '\x01')), StreamEnd::Cut).ok)
        << "sound after the stream stops must be noticed";

    std::string channelsSwapped = toRecordingOrder(stream.substr(0, 10 * 256));
    for (size_t i = 0; i + 3 < channelsSwapped.size(); i += 4) {
        std::swap(channelsSwapped[i], channelsSwapped[i + 2]);
        std::swap(channelsSwapped[i + 1], channelsSwapped[i + 3]);
    }
    struct Fault {
        const char* name;
        std::string heard;
    };
    const Fault faults[] = {
        // At an underrun 100 queued bytes were taken and zeroed: the rest of
        // the stream is heard 100 bytes early, off the sample grid.
        {"bytes dropped at an underrun",
         toRecordingOrder(stream.substr(0, 768)) + silence + toRecordingOrder(stream.substr(868))},
        {"no byte swap", stream.substr(0, 10 * 256)},
        {"channels swapped", channelsSwapped},
        {"one byte lost", toRecordingOrder(stream.substr(0, 1000)) + toRecordingOrder(stream.substr(1001))},
        {"a buffer played twice",
         toRecordingOrder(stream.substr(0, 512)) + toRecordingOrder(stream.substr(256, 10 * 256 - 256))},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        CaptureCheck check = checkCapture(stream, recordingOf(fault.heard), StreamEnd::WholeBuffersOnly);
        EXPECT_FALSE(check.ok);
        EXPECT_FALSE(check.problem.empty());
    }
}

// On PipeWire a graph cycle the server missed is silence in place of that
// cycle's sound, the length kept; it is the server's loss. Nothing else is
// let through: on PulseAudio the same recording fails, and so do silence
// added mid-buffer and half a cycle lost.
TEST(RecordingChecker, OnPipeWireOnlyAWholeGraphCycleLostIsTheServers) {
    const size_t cycle = size_t(kPipeWireCycleFrames) * 4;
    const std::string stream = pattern(6 * cycle, 5);
    const std::string expected = toRecordingOrder(stream);
    const size_t lostAt = cycle + 1000;  // a cycle need not start on a device buffer
    auto replaced = [&](size_t bytes) {
        return expected.substr(0, lostAt) + std::string(bytes, '\0') + expected.substr(lostAt + bytes);
    };
    const std::string added = expected.substr(0, lostAt) + std::string(cycle, '\0') + expected.substr(lostAt);
    struct Row {
        const char* name;
        const char* server;
        std::string recording;
        bool ok;
    };
    const Row rows[] = {
        {"a cycle lost on PipeWire", "pipewire", replaced(cycle), true},
        {"two cycles lost on PipeWire", "pipewire", replaced(2 * cycle), true},
        {"a cycle lost on PulseAudio", "pulseaudio", replaced(cycle), false},
        {"half a cycle lost on PipeWire", "pipewire", replaced(cycle / 2), false},
        {"a cycle of silence added mid-buffer on PipeWire", "pipewire", added, false},
    };
    const char* before = std::getenv("NOISEBOX_SOUND_SERVER");
    const std::string kept = before ? before : "";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setenv("NOISEBOX_SOUND_SERVER", row.server, 1);
        const CaptureCheck check = checkCapture(stream, row.recording, StreamEnd::PaddedTail);
        EXPECT_EQ(check.ok, row.ok) << check.problem;
        if (row.ok) {
            EXPECT_EQ(check.lostServerCycles, 1u);
        }
    }
    if (before) setenv("NOISEBOX_SOUND_SERVER", kept.c_str(), 1);
    else unsetenv("NOISEBOX_SOUND_SERVER");
}

// A device that came back picks the stream up somewhere in its middle.
TEST(RecordingChecker, FindsWhereAResumedStreamPicksUp) {
    const std::string stream = pattern(40 * 256, 4);
    const std::string silence(1000, '\0');
    const size_t resumedAt = 13 * 256 + 20;  // the clock took whole frames meanwhile
    const std::string heard = toRecordingOrder(stream.substr(resumedAt, 20 * 256));
    CaptureCheck ok = checkCaptureFromSomePoint(stream, silence + heard, StreamEnd::Cut);
    EXPECT_TRUE(ok.ok) << ok.problem;
    EXPECT_EQ(ok.streamBytesHeard, 20u * 256u);

    struct Fault {
        const char* name;
        std::string recording;
    };
    const Fault faults[] = {
        {"one byte lost after the device came back",
         silence + heard.substr(0, 2000) + heard.substr(2001)},
        {"sound that is not in the stream", silence + toRecordingOrder(pattern(4096, 9))},
        {"nothing heard", silence + silence},
        {"off the sample grid", silence + toRecordingOrder(stream.substr(resumedAt + 2, 20 * 256))},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        CaptureCheck check = checkCaptureFromSomePoint(stream, fault.recording, StreamEnd::Cut);
        EXPECT_FALSE(check.ok);
        EXPECT_FALSE(check.problem.empty());
    }
}

// The sample checker of the other formats against recordings with planted
// faults, in mono and stereo, exact and within a tolerance.
TEST(SampleChecker, AcceptsSilenceBetweenBuffersAndCatchesEachFault) {
    for (size_t channels : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        std::vector<double> stream;
        for (size_t i = 0; i < 10 * kBufferFrames * channels; ++i) stream.push_back(double(int(i * 7919 % 2001) - 1000));
        const auto frames = [&](size_t from, size_t count) {
            return std::vector<double>(stream.begin() + long(from * channels),
                                       stream.begin() + long((from + count) * channels));
        };
        const auto join = [](std::vector<std::vector<double>> parts) {
            std::vector<double> joined;
            for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
            return joined;
        };
        const std::vector<double> silence(100 * channels, 0.0), buffer(kBufferFrames * channels, 0.0);
        const std::vector<double> good = join({silence, frames(0, 192), buffer, frames(192, 448), silence});
        const SampleCheck ok = checkSamples(stream, good, channels, StreamEnd::WholeBuffersOnly);
        EXPECT_TRUE(ok.ok) << ok.problem;
        EXPECT_EQ(ok.startFrame, 100u);
        EXPECT_EQ(ok.silenceRuns, 1u);
        EXPECT_EQ(ok.oddSilenceRuns, 0u);

        std::vector<double> offByOne = good, offByTwo = good;
        offByOne[(100 + 300) * channels] += 1;
        offByTwo[(100 + 300) * channels] += 2;
        EXPECT_TRUE(checkSamples(stream, offByOne, channels, StreamEnd::WholeBuffersOnly, {1, 0}).ok);
        std::vector<double> cut = join({silence, frames(0, 200), silence});
        EXPECT_TRUE(checkSamples(stream, cut, channels, StreamEnd::Cut).ok) << "a stream stopped within a buffer";

        struct Fault {
            const char* name;
            std::vector<double> recording;
            Closeness closeness;
        };
        const Fault faults[] = {
            {"a sample off by one, judged exactly", offByOne, {}},
            {"a sample off by two, within one", offByTwo, {1, 0}},
            {"a frame lost", join({silence, frames(0, 300), frames(301, 339), silence}), {}},
            {"a frame heard twice", join({silence, frames(0, 301), frames(300, 340), silence}), {}},
            {"silence within a buffer", join({silence, frames(0, 100), buffer, frames(100, 540), silence}), {}},
            {"sound after the end", join({silence, frames(0, 640), frames(0, 1)}), {}},
        };
        for (const Fault& fault : faults) {
            SCOPED_TRACE(fault.name);
            const SampleCheck check = checkSamples(stream, fault.recording, channels, StreamEnd::WholeBuffersOnly,
                                                   fault.closeness);
            EXPECT_FALSE(check.ok);
            EXPECT_FALSE(check.problem.empty());
        }
        if (channels == 2) {
            std::vector<double> swapped = good;
            for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
            EXPECT_FALSE(checkSamples(stream, swapped, channels, StreamEnd::WholeBuffersOnly).ok) << "channels swapped";
        }
    }
}

}  // namespace

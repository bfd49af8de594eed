// Moving through a file, end to end on the real program: the seek keys, b,
// n, a click in the map, from the window and from the terminal, paused or
// playing, with and without a sound device, and the pause. The files' sample
// frames number themselves (frame i carries i), so the recorded sound says
// exactly where play went and when, and the pictures, whose pixels are the
// same frames, say where the window went.
#include "byte_stream.h"
#include "capture_check.h"
#include "display_test_support.h"
#include "program_run.h"
#include "writers_test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

using namespace program_testing;
using namespace std::chrono_literals;

namespace {

constexpr int64_t kRate = 44100;
constexpr int64_t kTenSeconds = 10 * kRate, kMinute = 60 * kRate;
constexpr int64_t kFrameBytes4 = 4;  // a frame of the default format: two 16-bit samples
// The fourth byte of every numbered frame: no numbered frame is silence.
constexpr unsigned char kMark = 0x5A;
// Sound frames a picture of the first size takes: one a pixel.
constexpr int64_t kPictureFrames = int64_t(kWidth) * kHeight;

// Frames that number themselves: frame i carries first + i in its first
// three bytes, big-endian, and kMark in its fourth. Heard as S16_BE stereo,
// the left sample is the number's top 16 bits and the right one its low 8
// bits and the mark; seen as rgbx, a pixel's red, green and blue are the
// number. Numbers below 2^24.
std::string numberedFrames(int64_t first, int64_t count) {
    std::string bytes(size_t(count * kFrameBytes4), '\0');
    for (int64_t i = 0; i < count; ++i) {
        const int64_t number = first + i;
        char* frame = &bytes[size_t(i * kFrameBytes4)];
        frame[0] = char(number >> 16);
        frame[1] = char(number >> 8);
        frame[2] = char(number);
        frame[3] = char(kMark);
    }
    return bytes;
}

// A move drops what the device holds and plays on from the frame it had
// played, by its own clock. On an idle machine it lands within a few ms of
// the frame captured last: the test's sound server renders its sink's sound
// 20 ms ahead of its clock (the capture's latency, with no rewinds to take
// that back), and the times a stream tells are a few ms off (some 7 ms early
// for one just started again). A busy machine adds what the device thread
// and the server are kept waiting, and a stream started again 45 ms before
// tells its time less surely: a move may land up to the device's period
// (0.1 s) either way of where it is counted from, half the device's buffer
// of 0.2 s that a move which kept the device's sound, or counted from the
// frames handed over, would be out by.
constexpr int64_t kLandsWithin = kRate / 10;
// A move is heard within one device buffer (two periods of 0.1 s): the
// capture shows its new place, and no old sound, this soon after the key has
// gone to the window. On an idle machine it comes within a period; the
// second is what a busy one may add before the key is handled.
constexpr size_t kHeardWithin = size_t(kRate) / 5;

constexpr int64_t kSilent = -1, kForeign = -2;

// The numbers a recording (16-bit little-endian stereo, as the test's sound
// server records it) holds, frame by frame: the number, kSilent for a silent
// frame, kForeign for a frame that is neither.
std::vector<int64_t> heardNumbers(const std::string& recording) {
    std::vector<int64_t> numbers;
    for (size_t at = 0; at + 4 <= recording.size(); at += 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(&recording[at]);
        if ((b[0] | b[1] | b[2] | b[3]) == 0) numbers.push_back(kSilent);
        else if (b[2] != kMark) numbers.push_back(kForeign);
        else numbers.push_back(int64_t(b[1]) << 16 | int64_t(b[0]) << 8 | b[3]);
    }
    return numbers;
}

// A run of consecutive numbers heard, the frame of the recording it begins
// at, and the one after its last.
struct HeardRun {
    int64_t first, last;
    size_t at, end;
};

// The runs of a recording, silence between and within them passed over (the
// start, a pause, an underrun); `foreign` counts the frames that are neither
// silence nor numbered.
std::vector<HeardRun> heardRuns(const std::vector<int64_t>& numbers, size_t& foreign) {
    std::vector<HeardRun> runs;
    foreign = 0;
    for (size_t i = 0; i < numbers.size(); ++i) {
        const int64_t number = numbers[i];
        if (number == kForeign) ++foreign;
        if (number < 0) continue;
        if (!runs.empty() && number == runs.back().last + 1) {
            runs.back().last = number;
            runs.back().end = i + 1;
        } else {
            runs.push_back({number, number, i, i + 1});
        }
    }
    return runs;
}

std::string describe(const std::vector<HeardRun>& runs) {
    std::string text;
    for (const HeardRun& run : runs)
        text += "[" + std::to_string(run.first) + ".." + std::to_string(run.last) + " at " + std::to_string(run.at) + "] ";
    return text;
}

// The number the picture on screen starts with, when the window above the
// strip shows numbered frames from it, pixel for pixel; -1 otherwise (no
// picture of numbered frames, or one caught while it was being drawn).
int64_t pictureStart(const RgbImage& shot) {
    if (shot.width != kWidth || shot.height != kHeight) return -1;
    const unsigned char* first = shot.at(0, 0);
    const int64_t number = int64_t(first[0]) << 16 | int64_t(first[1]) << 8 | first[2];
    return frameMismatches(shot, numberedFrames(number, kPictureFrames)) == 0 ? number : -1;
}

// Polls the window until it shows a picture of numbered frames whose start
// `wanted` accepts; that start, or -1 at the deadline.
int64_t waitForPicture(ProgramRun& run, const std::function<bool(int64_t)>& wanted, std::chrono::milliseconds timeout,
                       std::chrono::milliseconds poll = 50ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const int64_t start = pictureStart(run.x().screenshot(run.window()));
        if (start >= 0 && wanted(start)) return start;
        std::this_thread::sleep_for(poll);
    }
    return -1;
}

int64_t pictureNow(ProgramRun& run) {
    return waitForPicture(run, [](int64_t) { return true; }, 5s);
}

// A picture of the region a seek lands in, told from those play was showing
// before it by how far it lies: a seek moves by 10 s (441,000 frames) or
// more, the pictures on screen at a key press lie at most two pictures
// (230,400 frames) behind what is heard, and one ahead.
std::function<bool(int64_t)> landedAfter(int64_t shownBefore, bool forward) {
    if (forward) return [shownBefore](int64_t start) { return start > shownBefore + 300000; };
    return [shownBefore](int64_t start) { return start < shownBefore - 150000; };
}

size_t recordedFrames(ProgramRun& run) { return run.recordedBytes() / 4; }

// Where the capture stood just before keys were sent, and once they had gone.
struct Pressed {
    size_t before = 0, after = 0;
};
Pressed pressKeys(ProgramRun& run, const std::vector<std::string>& keys) {
    Pressed pressed;
    pressed.before = recordedFrames(run);
    EXPECT_TRUE(run.x().sendKeys(run.window(), keys));
    pressed.after = recordedFrames(run);
    return pressed;
}

// Polls the capture until it has recorded `frames` more frames.
bool waitForCapture(ProgramRun& run, size_t frames, std::chrono::milliseconds timeout = 10s) {
    const size_t until = recordedFrames(run) + frames;
    return waitUntil([&] { return recordedFrames(run) >= until; }, timeout);
}

// After a run heard up to `before.last`, the next begins `frames` on from the
// frame the device had played: within kLandsWithin of the last frame
// captured.
::testing::AssertionResult movedFromTheFrameHeard(int64_t beforeLast, int64_t afterFirst, int64_t frames) {
    const int64_t counted = beforeLast + 1 + frames;
    if (afterFirst <= counted + kLandsWithin && afterFirst >= counted - kLandsWithin)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "landed at " << afterFirst << ", " << (afterFirst - counted)
                                         << " frames from " << frames << " after the last frame heard, "
                                         << beforeLast;
}

// The new place came within kHeardWithin of the key, and no sound of the old
// after that.
::testing::AssertionResult heardAtOnce(const HeardRun& before, const HeardRun& after, const Pressed& pressed) {
    std::printf("heard %.3f s after the key (the old sound %.3f s after it)\n",
                (double(after.at) - double(pressed.after)) / kRate, (double(before.end) - double(pressed.after)) / kRate);
    if (after.at > pressed.after + kHeardWithin)
        return ::testing::AssertionFailure() << "the new place was heard " << (after.at - pressed.after)
                                             << " frames after the key";
    if (after.at + 2205 < pressed.before) return ::testing::AssertionFailure() << "heard before the key was pressed";
    return ::testing::AssertionSuccess();
}

// A file of `seconds` of frames numbered from 0, "numbered" in `tree`; its path.
std::string numberedFile(const TempDir& tree, int64_t seconds) {
    const std::string file = tree / "numbered";
    writeFile(file, numberedFrames(0, seconds * kRate));
    return file;
}

// The window is there and shows the first picture, of the frames from 0.
::testing::AssertionResult showsTheFirstPicture(ProgramRun& run) {
    if (run.window() == 0) return ::testing::AssertionFailure() << "no window";
    if (waitForPicture(run, [](int64_t start) { return start == 0; }, 10s) != 0)
        return ::testing::AssertionFailure() << "the first picture never came";
    return ::testing::AssertionSuccess();
}

// q ends the run, as every run of a list ends that does not reach its end.
::testing::AssertionResult quitsOnQ(ProgramRun& run) {
    if (!run.x().sendKeys(run.window(), {"q"})) return ::testing::AssertionFailure() << "q could not be sent";
    const std::optional<int> status = run.waitExit(3s);
    if (status != std::optional<int>(1))
        return ::testing::AssertionFailure() << "the run did not end with status 1 after q";
    return ::testing::AssertionSuccess();
}

// The runs of numbers heard; a frame that is neither the file's nor silence
// fails the test.
std::vector<HeardRun> runsHeard(const std::vector<int64_t>& numbers) {
    size_t foreign = 0;
    std::vector<HeardRun> runs = heardRuns(numbers, foreign);
    EXPECT_EQ(foreign, 0u) << "frames that are neither the file's nor silence were heard";
    return runs;
}

// Each seek key, pressed while play goes on: what the device held is
// dropped, and the sound jumps from the frame heard to the frame the key's
// seconds of sound away (the file's first for Home), heard within the
// device's period of the key; the next picture starts at the frame the
// sound starts at. A recording made meanwhile holds what was heard, in the
// order heard: each stretch as the capture has it, but for what the sound
// server rendered ahead before a move, which the device never played, and
// at its end what the device held when q closed it.
TEST(ProgramSeek, EachSeekKeyDropsWhatTheDeviceHeldAndJumpsFromTheFrameHeard) {
    TempDir tree, here;
    const std::string file = numberedFile(tree, 100), kept = here / "kept.wav";
    ProgramRun run(std::vector<std::string>{"--record", kept, file});
    ASSERT_TRUE(showsTheFirstPicture(run));
    ASSERT_TRUE(waitForCapture(run, size_t(kRate) / 2));

    struct Step {
        const char* key;
        int64_t frames;  // the jump from the frame heard; for Home, none
        bool toStart;
    };
    const Step steps[] = {
        {"Next", kMinute, false}, {"period", kTenSeconds, false}, {"comma", -kTenSeconds, false},
        {"Prior", -kMinute, false}, {"Home", 0, true},
    };
    std::vector<int64_t> shown;
    std::vector<Pressed> presses;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        const int64_t before = pictureNow(run);
        ASSERT_GE(before, 0);
        presses.push_back(pressKeys(run, {step.key}));
        shown.push_back(waitForPicture(run, landedAfter(before, step.frames > 0), 8s));
        EXPECT_GE(shown.back(), 0) << "no picture of the new place came";
        ASSERT_TRUE(waitForCapture(run, size_t(kRate) * 7 / 10));
    }
    ASSERT_TRUE(waitForCapture(run, size_t(kRate)));
    ASSERT_TRUE(quitsOnQ(run));

    const std::vector<int64_t> heard = heardNumbers(run.recording());
    const std::vector<HeardRun> runs = runsHeard(heard);
    ASSERT_EQ(runs.size(), std::size(steps) + 1) << describe(runs);
    EXPECT_EQ(runs[0].first, 0);
    for (size_t k = 0; k < std::size(steps); ++k) {
        SCOPED_TRACE(steps[k].key);
        const HeardRun &before = runs[k], &after = runs[k + 1];
        if (steps[k].toStart) {
            EXPECT_EQ(after.first, 0) << describe(runs);
        } else {
            EXPECT_TRUE(movedFromTheFrameHeard(before.last, after.first, steps[k].frames)) << describe(runs);
        }
        EXPECT_EQ(shown[k], after.first) << "the picture does not start where the sound does";
        EXPECT_TRUE(heardAtOnce(before, after, presses[k]));
    }

    // The recording, silence left out, against the capture's stretches.
    size_t foreign = 0;
    const std::vector<HeardRun> inFile = heardRuns(heardNumbers(writers_testing::decodeAudio(kept, "s16le")), foreign);
    EXPECT_EQ(foreign, 0u);
    ASSERT_EQ(inFile.size(), runs.size()) << "recorded " << describe(inFile) << "; heard " << describe(runs);
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE("stretch " + std::to_string(k));
        EXPECT_EQ(inFile[k].first, runs[k].first);
        const bool last = k + 1 == runs.size();
        EXPECT_LE(inFile[k].last, runs[k].last + (last ? kRate / 4 : kLandsWithin))
            << "the recording holds what was never played";
        EXPECT_GE(inFile[k].last, runs[k].last - kLandsWithin) << "the recording lacks what was heard";
    }
}

// Every move drops what the device held and is heard within the device's
// period: n, b, a click in the map, a seek and Home, each from the frame
// heard to where it goes.
TEST(ProgramSeek, EveryMoveIsHeardAtOnce) {
    TempDir tree;
    const std::string a = tree / "a", b = tree / "b";
    writeFile(a, numberedFrames(0, 60 * kRate));
    writeFile(b, numberedFrames(4000000, 60 * kRate));
    ProgramRun run(std::vector<std::string>{"--map", a, b});
    ASSERT_NE(run.window(), 0u);
    ASSERT_TRUE(waitForCapture(run, size_t(kRate) * 3 / 2));

    struct Step {
        const char* key;  // nullptr: a click in the middle of the map
        int64_t lands;    // the first frame heard after it; -1: 10 s from the frame heard
    };
    const Step steps[] = {{"n", 4000000}, {"b", 0}, {nullptr, 30 * kRate}, {"period", -1}, {"Home", 0}};
    std::vector<Pressed> presses;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key ? step.key : "a click");
        if (step.key) {
            presses.push_back(pressKeys(run, {step.key}));
        } else {
            Pressed pressed;
            pressed.before = recordedFrames(run);
            ASSERT_TRUE(run.x().click(run.window(), kWidth / 2, 4));
            pressed.after = recordedFrames(run);
            presses.push_back(pressed);
        }
        ASSERT_TRUE(waitForCapture(run, size_t(kRate) * 7 / 10));
    }
    ASSERT_TRUE(quitsOnQ(run));

    const std::vector<HeardRun> runs = runsHeard(heardNumbers(run.recording()));
    ASSERT_EQ(runs.size(), std::size(steps) + 1) << describe(runs);
    for (size_t k = 0; k < std::size(steps); ++k) {
        SCOPED_TRACE(steps[k].key ? steps[k].key : "a click");
        if (steps[k].lands >= 0) {
            EXPECT_EQ(runs[k + 1].first, steps[k].lands) << describe(runs);
        } else {
            EXPECT_TRUE(movedFromTheFrameHeard(runs[k].last, runs[k + 1].first, kTenSeconds)) << describe(runs);
        }
        EXPECT_TRUE(heardAtOnce(runs[k], runs[k + 1], presses[k]));
    }
}

// The pause: the device plays out what it held (at most its 0.2 s) and then
// silence; played on after a pause long enough for that, the sound is heard
// within the device's period of the key, the device's silence dropped;
// played on sooner, after what the device still held. Either way not a
// frame is heard twice or left out: the capture is one run of numbers, with
// the pause's silence in it.
TEST(ProgramSeek, PlayedOnAfterAPauseTheSoundGoesOnAtOnceFromTheNextFrame) {
    struct Row {
        const char* name;
        size_t pausedFrames;  // how long the pause lasts, in the capture's frames
    };
    const Row rows[] = {{"a pause of a second", size_t(kRate)}, {"a pause of 0.1 s", size_t(kRate) / 10}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir tree;
        const std::string file = numberedFile(tree, 60);
        ProgramRun run(std::vector<std::string>{file});
        ASSERT_TRUE(showsTheFirstPicture(run));
        ASSERT_TRUE(waitForCapture(run, size_t(kRate) / 2));
        const Pressed paused = pressKeys(run, {"space"});
        ASSERT_TRUE(waitForCapture(run, row.pausedFrames));
        const Pressed resumed = pressKeys(run, {"p"});
        ASSERT_TRUE(waitForCapture(run, size_t(kRate)));
        ASSERT_TRUE(quitsOnQ(run));

        const std::vector<int64_t> numbers = heardNumbers(run.recording());
        const std::vector<HeardRun> runs = runsHeard(numbers);
        ASSERT_EQ(runs.size(), 1u) << "heard twice or left out: " << describe(runs);
        // The pause's silence: the first silence of 20 ms or more after the key.
        size_t stopped = paused.before, silent = 0;
        for (size_t at = paused.before; at < numbers.size() && silent < size_t(kRate) / 50; ++at) {
            silent = numbers[at] == kSilent ? silent + 1 : 0;
            if (silent == 1) stopped = at;
        }
        size_t playedOn = stopped;
        while (playedOn < numbers.size() && numbers[playedOn] == kSilent) ++playedOn;
        ASSERT_LT(playedOn, numbers.size()) << "no pause was heard";
        std::printf("the sound stopped %.3f s after the pause's key and went on %.3f s after the key to play on\n",
                    (double(stopped) - double(paused.after)) / kRate, (double(playedOn) - double(resumed.after)) / kRate);
        EXPECT_LT(stopped, paused.after + size_t(kRate) * 3 / 10) << "the pause came later than the device's 0.2 s";
        if (row.pausedFrames >= size_t(kRate)) {
            EXPECT_LT(playedOn, resumed.after + kHeardWithin) << "play went on late";
        }
    }
}

// The sound server killed among seeks: the sound is told lost once, the
// seeks move the pictures all the same, and once a server is back the sound
// comes back and plays on from where the pictures have got to. A seek
// restarts the device's stream: one started as the server goes never comes
// back from PortAudio's start, which the program waits for a second at most.
TEST(ProgramSeek, TheSoundServerKilledAmongSeeksIsToldLostAndComesBack) {
    TempDir tree;
    const std::string file = numberedFile(tree, 240);
    ProgramRun run(std::vector<std::string>{file});
    ASSERT_TRUE(showsTheFirstPicture(run));
    std::thread seeks([&run] { EXPECT_TRUE(run.x().sendKeys(run.window(), repeated("period", 8), 30ms)); });
    std::this_thread::sleep_for(100ms);  // real time is the subject: the kill lands among the seeks
    run.sound().crash();
    seeks.join();
    EXPECT_TRUE(waitForErr(run, "Sound output lost: ", 3s)) << run.err();
    EXPECT_GE(waitForPicture(run, [](int64_t start) { return start >= 8 * kTenSeconds; }, 8s), 8 * kTenSeconds)
        << "the seeks did not move the pictures";
    run.sound().restart();
    run.recordAgain("after-restart.raw");
    EXPECT_TRUE(waitForErr(run, "Sound output back\n", 4s)) << run.err();
    const int64_t before = pictureNow(run);
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"period"}));
    EXPECT_GE(waitForPicture(run, landedAfter(before, true), 8s), 0) << "no seek after the sound came back";
    ASSERT_TRUE(waitForCapture(run, size_t(kRate)));
    ASSERT_TRUE(quitsOnQ(run));
    const std::string err = run.err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    std::printf("said:\n%s", err.c_str());

    const std::vector<HeardRun> runs = runsHeard(heardNumbers(run.recording()));
    ASSERT_FALSE(runs.empty()) << "nothing was heard after the server came back";
    EXPECT_GT(runs.back().last - runs.back().first, kRate / 2) << describe(runs);
}

// n, b and the end of a file: b goes back to the file before from its first
// byte, and at the list's first file to its own start; a seek past a file's
// end plays the next file from its start, as n does, also when the file
// has just been cut short.
TEST(ProgramSeek, BackPlaysTheFileBeforeAndPastTheEndPlaysTheNext) {
    TempDir tree;
    const std::string a = tree / "a", b = tree / "b", c = tree / "c";
    writeFile(a, numberedFrames(0, 20 * kRate));
    writeFile(b, numberedFrames(2000000, 20 * kRate));
    writeFile(c, numberedFrames(4000000, 20 * kRate));
    ProgramRun run(std::vector<std::string>{a, b, c});
    ASSERT_NE(run.window(), 0u);
    std::this_thread::sleep_for(2s);
    for (const char* key : {"n", "b", "b", "Next"}) {
        ASSERT_TRUE(run.x().sendKeys(run.window(), {key}));
        std::this_thread::sleep_for(2s);
    }
    // b is being played, some 2 s in, read some 0.7 s further: cut to 5 s,
    // it ends before the 10 s the next key asks for.
    ASSERT_EQ(truncate(b.c_str(), off_t(5 * kRate * kFrameBytes4)), 0);
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"period"}));
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(quitsOnQ(run));

    const std::vector<HeardRun> runs = runsHeard(heardNumbers(run.recording()));
    const std::vector<int64_t> starts = {0, 2000000, 0, 0, 2000000, 4000000};
    ASSERT_EQ(runs.size(), starts.size()) << describe(runs);
    for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(runs[i].first, starts[i]) << describe(runs);
    EXPECT_LT(runs[4].last, 2000000 + 5 * kRate) << "b was heard past its new end";
    EXPECT_GT(runs[5].last, 4000000 + kRate) << "c did not play on";
}

// b goes back from the file being heard, not from the one being read ahead
// of it, and pressed again within a second, from the file the last b went
// to, however short. The short file (0.3 s) is read whole at once, so the
// reading is in the file after it while it is heard. The first b comes in
// the middle of the short file (0.15 s after n): what the device held of it
// is dropped, and a plays from its start.
TEST(ProgramSeek, BackGoesBackFromTheFileHeardAndPressedAgainFromWhereItWent) {
    TempDir tree;
    const std::string a = tree / "a", shortFile = tree / "short", b = tree / "b";
    writeFile(a, numberedFrames(0, 20 * kRate));
    writeFile(shortFile, numberedFrames(1000000, kRate * 3 / 10));
    writeFile(b, numberedFrames(2000000, 20 * kRate));
    ProgramRun run(std::vector<std::string>{a, shortFile, b});
    ASSERT_NE(run.window(), 0u);
    ASSERT_TRUE(waitForCapture(run, 2 * size_t(kRate)));
    // b while the short file is heard: back to a.
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"n", "b"}, 150ms));
    ASSERT_TRUE(waitForCapture(run, 2 * size_t(kRate)));
    // b at the first file: its own start.
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"b"}));
    ASSERT_TRUE(waitForCapture(run, 2 * size_t(kRate)));
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"n"}));
    ASSERT_TRUE(waitForCapture(run, 2 * size_t(kRate)));
    // b while b is heard: the short file, then b for a moment; b again
    // (0.75 s later) goes back from the short file: a.
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"b", "b"}, 750ms));
    ASSERT_TRUE(waitForCapture(run, size_t(kRate)));
    ASSERT_TRUE(quitsOnQ(run));

    const std::vector<HeardRun> runs = runsHeard(heardNumbers(run.recording()));
    const std::vector<int64_t> starts = {0, 1000000, 0, 0, 1000000, 2000000, 1000000, 2000000, 0};
    ASSERT_EQ(runs.size(), starts.size()) << describe(runs);
    for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(runs[i].first, starts[i]) << describe(runs);
    EXPECT_LT(runs[1].last, 1000000 + kRate * 3 / 10 - 1) << "b did not drop the rest of the short file";
    for (size_t i : {4, 6})
        EXPECT_EQ(runs[i].last, 1000000 + kRate * 3 / 10 - 1) << "run " << i << " did not hear the short file whole: "
                                                              << describe(runs);
}

// Paused, Page Down moves and stays paused: the picture at the new place
// is shown at once, from that place's bytes, and nothing is heard; Page
// Down again moves another minute; played on, the sound starts there.
TEST(ProgramSeek, PausedPageDownShowsTheNewPlaceAtOnceAndAddsNoSound) {
    TempDir tree;
    const std::string file = numberedFile(tree, 200);
    ProgramRun run(std::vector<std::string>{file});
    ASSERT_TRUE(showsTheFirstPicture(run));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"space"}));
    std::this_thread::sleep_for(800ms);  // the device plays out what it holds
    std::vector<int64_t> shown;
    for (int press = 0; press < 2; ++press) {
        const int64_t before = pictureNow(run);
        ASSERT_GE(before, 0);
        const auto pressed = std::chrono::steady_clock::now();
        ASSERT_TRUE(run.x().sendKeys(run.window(), {"Next"}));
        shown.push_back(waitForPicture(run, landedAfter(before, true), 2s, 5ms));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
        ASSERT_GE(shown.back(), 0) << "no picture of the new place while paused";
        std::printf("paused Page Down: the new picture seen %.3f s after the key was sent\n", seconds);
    }
    const size_t pausedAt = recordedFrames(run);
    std::this_thread::sleep_for(700ms);
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"space"}));
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(quitsOnQ(run));

    const std::vector<HeardRun> runs = runsHeard(heardNumbers(run.recording()));
    ASSERT_EQ(runs.size(), 2u) << describe(runs);
    EXPECT_LT(runs[0].end, pausedAt) << "sound was heard while paused";
    EXPECT_GT(runs[1].at, pausedAt) << "the moves while paused were heard";
    const int64_t place = runs[0].last + 1;
    EXPECT_EQ(shown[0], place + kMinute);
    EXPECT_EQ(shown[1], place + 2 * kMinute);
    EXPECT_EQ(runs[1].first, place + 2 * kMinute) << "play did not go on from the new place";
}

// Without a sound device the pictures' clock paces play, and the keys move
// it all the same: the next picture starts a minute on, then at the start.
TEST(ProgramSeek, WithoutASoundDeviceTheKeysMoveThePictures) {
    TempDir tree;
    const std::string file = numberedFile(tree, 100);
    ProgramRun run(std::vector<std::string>{file}, Sound::NoDevice);
    ASSERT_TRUE(showsTheFirstPicture(run));
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"Next"}));
    const int64_t onward = waitForPicture(run, landedAfter(0, true), 8s);
    EXPECT_GE(onward, kMinute);
    EXPECT_LT(onward, kMinute + 4 * kRate) << "more than the minute and the few seconds played";
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"Home"}));
    EXPECT_EQ(waitForPicture(run, landedAfter(onward, false), 8s), 0);
    EXPECT_TRUE(quitsOnQ(run));
}


// Twenty seeks pressed within a second, none lost, playing and paused.
// Playing, each is heard at once, from the frame heard (presses that a
// cycle takes together are heard as one jump of their seconds together).
// Paused, nothing is heard until play goes on, exactly twenty keys' 200 s
// after the frame heard last. Either way what is heard after the last is
// the file from there on, with nothing else in it, and the picture starts
// where the sound does.
TEST(ProgramSeek, TwentySeeksInASecondLoseNoneAndTheLastPlaysOn) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        TempDir tree;
        const std::string file = numberedFile(tree, 240);
        ProgramRun run(std::vector<std::string>{file});
        ASSERT_TRUE(showsTheFirstPicture(run));
        if (paused) {
            ASSERT_TRUE(run.x().sendKeys(run.window(), {"space"}));
            // The device plays out what it held before the pause.
            ASSERT_TRUE(waitForCapture(run, size_t(kRate) / 2));
        }
        ASSERT_TRUE(run.x().sendKeys(run.window(), repeated("period", 20), 45ms));
        // The picture of the last key's place: a busy machine may still be
        // taking the keys when the first pictures after them are shown, and
        // the nineteenth key's lies 10 s nearer.
        const auto afterTheLastKey = [](int64_t start) { return start > 19 * kTenSeconds + kTenSeconds / 2; };
        const int64_t shown = waitForPicture(run, afterTheLastKey, 8s);
        if (paused) {
            ASSERT_TRUE(waitForCapture(run, size_t(kRate) / 2));
            ASSERT_TRUE(run.x().sendKeys(run.window(), {"space"}));
        }
        ASSERT_TRUE(waitForCapture(run, size_t(kRate)));
        ASSERT_TRUE(quitsOnQ(run));

        const std::vector<HeardRun> runs = runsHeard(heardNumbers(run.recording()));
        ASSERT_GE(runs.size(), 2u) << describe(runs);
        if (paused) {
            ASSERT_EQ(runs.size(), 2u) << describe(runs);
            EXPECT_EQ(runs[1].first, runs[0].last + 1 + 20 * kTenSeconds) << describe(runs);
        }
        int64_t keys = 0;
        for (size_t k = 1; k < runs.size(); ++k) {
            const int64_t jump = runs[k].first - (runs[k - 1].last + 1);
            const int64_t tens = (jump + kLandsWithin) / kTenSeconds;
            EXPECT_TRUE(movedFromTheFrameHeard(runs[k - 1].last, runs[k].first, tens * kTenSeconds))
                << describe(runs);
            keys += tens;
        }
        EXPECT_EQ(keys, 20) << describe(runs);
        EXPECT_GT(runs.back().last - runs.back().first, kRate / 2) << "the last place did not play on";
        EXPECT_EQ(shown, runs.back().first) << "the picture after the last seek does not start where its sound does";
    }
}

// The map: the file from its first byte (left) to its last (right), zeros
// black and noise bright, a white marker two pixels wide where play is,
// moving as play goes on; s saves it with the window; a click at three
// quarters of the band plays from three quarters of the file.
TEST(ProgramMap, ShowsTheWholeFileAndAClickPlaysFromWhereItsColumnBegins) {
    TempDir tree, here;
    const size_t half = 30 * 176400;
    const std::string noise = writers_testing::bytesOf(writers_testing::randomBytes(half, 17));
    const std::string bytes = std::string(half, '\0') + noise;
    const std::string file = tree / "zeros-then-noise";
    writeFile(file, bytes);
    RunSetup setup;
    setup.options = {"--map"};
    setup.workingDirectory = here.path();
    ProgramRun run(file, setup);
    ASSERT_NE(run.window(), 0u);
    std::this_thread::sleep_for(3s);

    // The marker's first column, when the band is as it must be; else -1.
    auto bandMarker = [](const RgbImage& shot, std::string& problem) {
        int marker = -1;
        for (int x = 0; x < kWidth && problem.empty(); ++x) {
            const unsigned char* p = shot.at(x, 0);
            const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            for (int y = 1; y < 8; ++y)
                if (std::memcmp(shot.at(x, y), p, 3) != 0) problem = "column " + std::to_string(x) + " is not one colour";
            if (white && (marker < 0 || x == marker + 1)) {
                if (marker < 0) marker = x;
                continue;
            }
            // Column 240 begins where the noise does: its sample, from the
            // block that holds that byte, holds some zeros too.
            const int luma = (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
            if (x < kWidth / 2 && luma != 0) problem = "column " + std::to_string(x) + " of zeros is not black";
            if (x > kWidth / 2 && luma < 200) problem = "column " + std::to_string(x) + " of noise is not bright";
        }
        if (problem.empty() && marker < 0) problem = "no marker";
        return problem.empty() ? marker : -1;
    };
    std::string problem;
    const RgbImage first = run.x().screenshot(run.window());
    const int markerBefore = bandMarker(first, problem);
    ASSERT_GE(markerBefore, 0) << problem << ": " << run.savePng(first, "map");
    EXPECT_LT(markerBefore, 40) << "play has heard some 2 s of 60";
    std::this_thread::sleep_for(2500ms);
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"space"}));
    // Paused, the marker settles once its last move (at most two a second)
    // is drawn, on a busy machine too.
    std::this_thread::sleep_for(1200ms);
    const RgbImage later = run.x().screenshot(run.window());
    const int markerLater = bandMarker(later, problem);
    EXPECT_GT(markerLater, markerBefore) << problem << ": the marker did not move";

    ASSERT_TRUE(run.x().sendKeys(run.window(), {"s"}));
    ASSERT_TRUE(waitForOut(run, "saved ", 5s)) << run.out();
    const std::string out = run.out();
    const RgbImage saved = readPng(here / out.substr(6, out.find('\n') - 6));
    EXPECT_TRUE(saved.rgb == later.rgb)
        << "the saved picture is not the window as shown: "
        << display_testing::firstDifference(later, saved, 0, later.height) << ", " << run.savePng(later, "shown")
        << ", " << run.savePng(saved, "saved");

    ASSERT_TRUE(run.x().sendKeys(run.window(), {"space"}));
    ASSERT_TRUE(run.x().click(run.window(), kWidth * 3 / 4, 4));
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(quitsOnQ(run));

    // The zeros were heard as silence: the first sound is where the click
    // landed. Its bytes, back in the file's order, are found in the file.
    const std::string recording = run.recording();
    const size_t sound = recording.find_first_not_of('\0');
    ASSERT_NE(sound, std::string::npos) << "nothing after the click was heard";
    const std::string heard = toRecordingOrder(recording.substr(sound / 4 * 4, 64));
    const size_t landed = bytes.find(heard);
    ASSERT_NE(landed, std::string::npos);
    const size_t column = bytes.size() / kWidth, target = bytes.size() * 3 / 4;
    EXPECT_GE(landed, target);
    EXPECT_LT(landed, target + column) << "more than a column's bytes from where the column begins";
}

// --render with --map draws the band into the video's pictures, measured
// whole from the first picture on: zeros black, noise bright, the marker at
// the file's first byte.
TEST(ProgramMap, ARenderDrawsTheMapIntoItsPictures) {
    TempDir tree, here;
    const size_t half = 5 * 176400;
    const std::string file = tree / "zeros-then-noise", video = here / "mapped.mkv";
    writeFile(file, std::string(half, '\0') + writers_testing::bytesOf(writers_testing::randomBytes(half, 3)));
    RunSetup setup;
    setup.options = {"--render", video, "--seconds", "2", "--map"};
    ProgramRun run(file, setup);
    ASSERT_EQ(run.waitExit(60s), std::optional<int>(0)) << run.err();
    const std::string pictures = writers_testing::decodePictures(video);
    const size_t pictureBytes = size_t(kWidth) * kHeight * 3;
    ASSERT_GE(pictures.size(), pictureBytes);
    for (int x = 0; x < kWidth; ++x) {
        SCOPED_TRACE("column " + std::to_string(x));
        // The column's sample: 4 KiB from the 256-byte block that holds its
        // first byte; one that holds zeros and noise is left out.
        const size_t sample = size_t(x) * 2 * half / kWidth / 256 * 256;
        for (int y = 0; y < 8; ++y) {
            const auto* p = reinterpret_cast<const unsigned char*>(&pictures[(size_t(y) * kWidth + size_t(x)) * 3]);
            const int sum = p[0] + p[1] + p[2];
            if (x < 2) {
                EXPECT_EQ(sum, 3 * 255) << "the marker";
            } else if (sample + 4096 <= half) {
                EXPECT_EQ(sum, 0) << "zeros";
            } else if (sample >= half) {
                EXPECT_GT(sum, 500) << "noise";
            }
        }
    }
}

// A sparse file of 5 GiB whose numbered frames lie at nine tenths: the map
// shows them at once in their column, a click there plays them from their
// first frame, a seek goes on from there, and the title tells the place.
TEST(ProgramMap, ASparseFileLargerThanFourGiB) {
    TempDir tree;
    const std::string file = tree / "sparse";
    const uint64_t size = 5ull << 30, dataAt = size / 10 * 9;
    {
        const std::string frames = numberedFrames(0, 30 * kRate);
        const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
        ASSERT_EQ(pwrite(fd, frames.data(), frames.size(), off_t(dataAt)), ssize_t(frames.size()));
        close(fd);
    }
    RunSetup setup;
    setup.options = {"--map"};
    ProgramRun run(file, setup);
    ASSERT_NE(run.window(), 0u);
    std::this_thread::sleep_for(2s);
    const RgbImage band = run.x().screenshot(run.window());
    const unsigned char* data = band.at(432, 4);
    EXPECT_GT(data[0] + data[1] + data[2], 0) << "the numbered frames' column is black: " << run.savePng(band, "sparse");
    for (int x : {100, 300, 431, 433, 470}) {
        const unsigned char* hole = band.at(x, 4);
        EXPECT_EQ(hole[0] + hole[1] + hole[2], 0) << "column " << x << " of the hole";
    }
    ASSERT_TRUE(run.x().click(run.window(), 432, 3));
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"period"}));
    std::this_thread::sleep_for(1500ms);
    const std::string title = run.x().windowName(run.window());
    EXPECT_EQ(titleParts(title).progress.rfind("90% of 5.4 GB at 0x", 0), 0u) << title;
    EXPECT_EQ(title.substr(title.size() - std::min<size_t>(title.size(), 10)), ") - 1 file") << title;
    ASSERT_TRUE(quitsOnQ(run));

    const std::vector<HeardRun> runs = runsHeard(heardNumbers(run.recording()));
    ASSERT_EQ(runs.size(), 2u) << describe(runs);
    EXPECT_EQ(runs[0].first, 0) << "the click did not land on the column's first byte";
    EXPECT_TRUE(movedFromTheFrameHeard(runs[0].last, runs[1].first, kTenSeconds));
}

// The terminal's Page Down, Page Up and Home, as a terminal sends them,
// move as the window's keys do.
TEST(ProgramWithoutDisplay, TheTerminalsPageDownPageUpAndHomeMoveThroughTheFile) {
    TempDir tree;
    const std::string file = numberedFile(tree, 100);
    // The sound alone, so that the terminal shows only what the program says.
    TerminalRun run({"--display", "none", file});
    std::this_thread::sleep_for(4s);
    for (const char* key : {"\x1b[6~", "\x1b[5~", "\x1b[H"}) {
        run.type(key);
        std::this_thread::sleep_for(1500ms);
    }
    run.type("q");
    ASSERT_EQ(run.waitExit(3s), std::optional<int>(1));

    const std::vector<HeardRun> runs = runsHeard(heardNumbers(run.recording()));
    ASSERT_EQ(runs.size(), 4u) << describe(runs);
    EXPECT_TRUE(movedFromTheFrameHeard(runs[0].last, runs[1].first, kMinute)) << "Page Down";
    EXPECT_TRUE(movedFromTheFrameHeard(runs[1].last, runs[2].first, -kMinute)) << "Page Up";
    EXPECT_EQ(runs[3].first, 0) << "Home";
}

}  // namespace

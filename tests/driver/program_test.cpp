// The whole program, end to end: the real binary on trees built by the test,
// in a virtual X server, playing into a private sound server whose output is
// recorded and compared with the files' bytes.
#include "byte_stream.h"
#include "capture_check.h"
#include "display_test_support.h"
#include "plain_walk.h"
#include "program_run.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

using namespace testing_support;
using namespace program_testing;
using display_testing::filledPicture;
using namespace std::chrono_literals;

// ---- lists too short to play: the run ends at the first pick ----

TEST(ProgramShortLists, EndAtTheFirstPickWithoutOpeningAnything) {
    struct Row {
        const char* name;
        int files;
        std::string out;
    };
    // A folder alone plays without its first and last files: where those
    // are all it holds, a second line says so and names -a.
    const std::string leftOut = "a folder given alone plays without its first and last files, and this one holds ";
    const Row rows[] = {
        {"empty tree", 0, "last item reached\n"},
        {"one file", 1, "last item reached\n" + leftOut + "1 file: -a plays them too\n"},
        {"two files", 2, "last item reached\n" + leftOut + "2 files: -a plays them too\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir tree;
        for (int i = 0; i < row.files; ++i) writeFile(tree / ("f" + std::to_string(i)), patternedBytes(1000, i));
        const std::string trace = tree.path() + ".trace";
        // Without a display: one line says so, and the run ends before any
        // sound starts. A sound device is there: without one either the run
        // would end before it looked at the list.
        SoundServer sound;
        std::vector<std::string> env = sound.clientEnv();
        env.insert(env.end(), {"DISPLAY=", "SDL_VIDEODRIVER="});
        CommandResult run = runCommand({"strace", "-f", "-qq", "-e", "trace=open,openat", "-o", trace,
                                        kProgram, tree.path()},
                                       env, 20s);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, "No display: playing the sound only\n");
        std::string opened = traceOf(trace);
        unlink(trace.c_str());
        EXPECT_EQ(opened.find(tree.path() + "/"), std::string::npos) << "a listed file was opened";
        EXPECT_EQ(opened.find("end of list"), std::string::npos) << "the end-of-list text was opened";
    }
}

// ---- full runs: a window, a sound server, and the program playing a tree ----

TEST(Program, PlaysTheFilesBetweenTheFirstAndTheLastAndShowsTheirFirstFrame) {
    TempDir tree;
    const std::vector<std::string> order = makeFiles(tree, 8);
    const size_t sizes[] = {1000, 400000, 300, 1280, 0, 5000, 450044, 1000};
    for (size_t i = 0; i < order.size(); ++i) writeFile(order[i], patternedBytes(sizes[i], unsigned(i)));
    const std::string vanishing = order[5];
    const std::string stream = concatenatePlayed(order, vanishing);
    ASSERT_GT(stream.size(), kFrameBytes);
    ASSERT_LT(stream.size(), 2 * kFrameBytes) << "a second frame would replace the first";

    ProgramRun run(tree.path());
    ASSERT_NE(run.window(), 0u) << "no window titled Noisebox";
    // Play has begun once the title tells more than the name: the folder is
    // listed by then (its entries come in one go), and play reaches the
    // vanishing file only about a second of sound later.
    waitUntil([&] { return run.x().windowName(run.window()) != "Noisebox"; }, kPatience, 10ms);
    ASSERT_EQ(unlink(vanishing.c_str()), 0);

    WindowSize size = run.x().windowSize(run.window());
    EXPECT_EQ(size.width, kWidth);
    EXPECT_EQ(size.height, kHeight);
    RgbImage shot;
    double seen = waitForFrame(run, stream, 20s, &shot);
    EXPECT_GT(seen, 0) << "the first frame never appeared; last screenshot: " << run.savePng(shot, "first-frame");
    EXPECT_TRUE(stripHasYellowInk(shot)) << run.savePng(shot, "strip");

    EXPECT_EQ(run.waitExit(30s), std::optional<int>(1));
    // The file that went is told, and the next follows at once.
    EXPECT_EQ(run.err(), "noisebox: cannot open " + vanishing + ": No such file or directory\n");
    EXPECT_EQ(run.out(), "");
    CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
    EXPECT_TRUE(check.ok) << check.problem << " (heard " << check.streamBytesHeard << " of " << stream.size() << ")";
    EXPECT_EQ(check.oddSilenceRuns, 0u);
}

TEST(Program, ArrowResizesWhileSoundGoesOnAndQQuitsWithinASecond) {
    TempDir tree;
    const std::vector<std::string> order = makeFiles(tree, 3);
    const size_t sizes[] = {1000, 3000000, 1000};
    for (size_t i = 0; i < order.size(); ++i) writeFile(order[i], patternedBytes(sizes[i], unsigned(i)));
    const std::string stream = concatenatePlayed(order);

    ProgramRun run(tree.path());
    ASSERT_NE(run.window(), 0u);
    ASSERT_TRUE(waitUntilHeard(run, stream, 176400 / 2)) << "the sound never began";
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"Right"}));
    const WindowSize size = waitForSize(run, {kWidth + 16, kHeight});
    EXPECT_EQ(size.width, kWidth + 16);
    EXPECT_EQ(size.height, kHeight);
    // A second more of sound after the resize, and two in all, before q.
    const size_t heardAtResize = checkCapture(stream, run.recordedSoFar(), StreamEnd::Cut).streamBytesHeard;
    EXPECT_TRUE(waitUntilHeard(run, stream, std::max<size_t>(heardAtResize + 176400, 2 * 176400)));

    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1)) << "q did not end the program within a second";
    run.program().stop();
    CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::Cut);
    EXPECT_TRUE(check.ok) << check.problem;
    EXPECT_GT(check.streamBytesHeard, 176400u * 2) << "less than two seconds were played";
    EXPECT_EQ(check.silenceRuns, 0u) << "the sound broke off during play, first at stream byte "
                                     << check.firstSilenceAt << " for " << check.firstSilenceBytes << " bytes";
}

TEST(Program, WithoutASoundDeviceShowsFramesAtTheSoundCardsPaceAndObeysQ) {
    TempDir tree;
    const std::vector<std::string> order = makeFiles(tree, 3);
    const size_t sizes[] = {1000, 4 * kFrameBytes, 1000};
    for (size_t i = 0; i < order.size(); ++i) writeFile(order[i], patternedBytes(sizes[i], unsigned(i)));
    const std::string stream = concatenatePlayed(order);

    ProgramRun run(tree.path(), Sound::NoDevice);
    ASSERT_NE(run.window(), 0u);
    RgbImage shot;
    double first = waitForFrame(run, stream, 20s, &shot);
    ASSERT_GT(first, 0) << run.savePng(shot, "silent-first");
    double second = waitForFrame(run, stream.substr(kFrameBytes), 20s, &shot);
    ASSERT_GT(second, 0) << run.savePng(shot, "silent-second");
    // 460,800 bytes at 176,400 bytes a second: a frame every 2.6 s.
    EXPECT_GT(second - first, 2.0);
    EXPECT_LT(second - first, 4.0);

    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    EXPECT_NE(run.err().find("An error occured while using the portaudio stream\n"), std::string::npos) << run.err();
    EXPECT_NE(run.err().find("No sound"), std::string::npos) << run.err();
}

// The first pick reports each file it cannot play and tries the next; here
// the second file turns into a FIFO during the scan's head start.
TEST(Program, FirstPickReportsAFileItCannotPlayAndTriesTheNext) {
    TempDir tree;
    const std::vector<std::string> order = makeFiles(tree, 4);
    for (size_t i = 0; i < order.size(); ++i) writeFile(order[i], patternedBytes(20000, unsigned(i)));

    ProgramRun run(tree.path());
    // The walk starts as the window opens, and the first pick comes 500 ms
    // after: once the strip tells the four files found, they are listed and
    // not yet picked.
    ASSERT_NE(run.window(), 0u);
    ASSERT_TRUE(waitForStripOnBlack(run, "walking: 4 files found")) << "the walk was not told before the first pick";
    ASSERT_EQ(unlink(order[1].c_str()), 0);
    ASSERT_EQ(mkfifo(order[1].c_str(), 0644), 0);

    EXPECT_EQ(run.waitExit(30s), std::optional<int>(1));
    EXPECT_EQ(run.err(), "couldnt open file " + order[1] + ", trying again\n");
    EXPECT_EQ(run.out(), "");
    CaptureCheck check = checkCapture(readFile(order[2]), run.recording(), StreamEnd::PaddedTail);
    EXPECT_TRUE(check.ok) << check.problem;
}

TEST(Program, HostileTreeNeitherHangsNorCrashesAndPlaysEveryRegularFile) {
    TempDir tree;
    const std::string root = tree.path();
    // Names that are not UTF-8, and a path of about 4,000 bytes.
    writeFile(root + "/caf\xe9", patternedBytes(3000, 1));
    writeFile(root + "/\xff\xfe\x01name", patternedBytes(3000, 2));
    std::string deep = root;
    for (int i = 0; i < 15; ++i) {
        deep += "/" + std::string(250, char('a' + i));
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    deep += "/" + std::string(4000 - deep.size() - 1, 'z');
    ASSERT_EQ(deep.size(), 4000u);
    writeFile(deep, patternedBytes(3000, 3));
    writeFile(root + "/swapped", patternedBytes(3000, 4));
    writeFile(root + "/plain", patternedBytes(3000, 5));
    writeFile(root + "/zlast", patternedBytes(3000, 6));
    // Things that are not regular files: a FIFO, a socket, link loops.
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink(root.c_str(), (root + "/loop").c_str()), 0);
    ASSERT_EQ(symlink("self", (root + "/self").c_str()), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (root + "/sock").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(sock);

    const std::vector<std::string> order = plainWalk(root);
    ASSERT_EQ(order.size(), 6u);
    const std::string stream = concatenatePlayed(order, root + "/swapped");

    ProgramRun run(root);
    // After the scan has listed it (with the other regular files, before
    // the first pick), a FIFO takes the place of a listed file.
    ASSERT_NE(run.window(), 0u);
    ASSERT_TRUE(waitForStripOnBlack(run, "walking: 6 files found")) << "the walk was not told before the first pick";
    ASSERT_EQ(unlink((root + "/swapped").c_str()), 0);
    ASSERT_EQ(mkfifo((root + "/swapped").c_str(), 0644), 0);

    EXPECT_EQ(run.waitExit(30s), std::optional<int>(1));
    CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
    EXPECT_TRUE(check.ok) << check.problem << " (heard " << check.streamBytesHeard << " of " << stream.size() << ")";
}

// ---- a desktop where things go wrong: devices, walks, memory, keys ----

// The sound server dies in the middle of play, as when PulseAudio or PipeWire
// restarts: the pictures go on by the clock, one line says so, and when a
// server is back on the same socket the sound resumes where the stream is.
TEST(ProgramSoundOutput, LostThenBackWhilePicturesAndKeysGoOn) {
    LongTreeRun playing(40);
    ProgramRun& run = playing.run;
    const std::string& stream = playing.stream;
    ASSERT_TRUE(playing.started());
    // The smallest window: a new picture every quarter of a second.
    std::vector<std::string> keys = repeated("Left", 24);
    const std::vector<std::string> up = repeated("Up", 9);
    keys.insert(keys.end(), up.begin(), up.end());
    ASSERT_TRUE(run.x().sendKeys(run.window(), keys));
    ASSERT_EQ(waitForSize(run, {100, 100}).width, 100);
    ASSERT_TRUE(waitForSoundPast(run, run.recordedBytes())) << "no sound";

    run.sound().crash();
    const std::string lostPrefix = "Sound output lost: ", lostEnd = "; showing the pictures only\n";
    ASSERT_TRUE(waitForErr(run, lostEnd)) << run.err();
    const RgbImage before = run.x().screenshot(run.window());
    // A new picture every quarter of a second: twenty of them would have
    // come in the five seconds given.
    EXPECT_TRUE(waitUntil([&] { return run.x().screenshot(run.window()).rgb != before.rgb; }, 5s, 50ms))
        << "the pictures stopped with the sound";
    const std::string err = run.err();
    EXPECT_EQ(err.rfind(lostPrefix, 0), 0u) << err;
    ASSERT_GE(err.size(), lostEnd.size());
    EXPECT_EQ(err.substr(err.size() - lostEnd.size()), lostEnd) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "more than our one line: " << err;

    run.sound().restart();
    run.recordAgain("after-restart.raw");
    EXPECT_TRUE(waitForErr(run, "Sound output back\n")) << run.err();
    // More than a second heard from where the sound came back.
    EXPECT_TRUE(waitUntil(
        [&] {
            return checkCaptureFromSomePoint(stream, run.recordedSoFar(), StreamEnd::Cut).streamBytesHeard >
                   176400 + 176400 / 4;
        },
        kPatience, 100ms));
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    EXPECT_EQ(run.err(), err + "Sound output back\n");
    run.program().stop();
    CaptureCheck check = checkCaptureFromSomePoint(stream, run.recording(), StreamEnd::Cut);
    EXPECT_TRUE(check.ok) << check.problem;
    EXPECT_GT(check.streamBytesHeard, 176400u) << "less than a second was heard after the device came back";
}

// q (or Ctrl+C, or a plain kill) ends the run within a second whatever else
// is going on: a lost sound output, a walk stuck in a directory that never
// opens, no sound at all, a pause (when the program has nothing to do but
// wait for a key, and the signal may reach any of its threads).
TEST(ProgramEnds, WithinASecondInEveryState) {
    struct Row {
        const char* name;
        Sound sound;
        bool hangTheWalk;
        bool crashTheSoundServer;
        bool paused;
        const char* how;  // a key name, or "SIGINT" / "SIGTERM"
    };
    const Row rows[] = {
        {"sound output lost, q", Sound::Device, false, true, false, "q"},
        {"walk stuck in a directory, q", Sound::Device, true, false, false, "q"},
        {"walk stuck without sound, Ctrl+C", Sound::NoDevice, true, false, false, "SIGINT"},
        {"playing, a plain kill", Sound::Device, false, false, false, "SIGTERM"},
        {"paused, Ctrl+C", Sound::Device, false, false, true, "SIGINT"},
        {"paused without sound, a plain kill", Sound::NoDevice, false, false, true, "SIGTERM"},
        {"paused, q", Sound::Device, false, false, true, "q"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir tree;
        std::vector<std::string> env;
        std::string stream;
        if (row.hangTheWalk) {
            hangWalkAfter(tree, 3, 1000000);
            env = {"LD_PRELOAD=" + kFaultLibrary, "FAULT_HANG_DIRECTORY=hang-here"};
        } else {
            stream = makeLongTree(tree, 30);
        }
        ProgramRun run(tree.path(), row.sound, env);
        ASSERT_NE(run.window(), 0u);
        // Play is under way once the title tells how far it has read.
        std::string title;
        ASSERT_TRUE(waitForTitle(run, [](const std::string& t) { return t.find("% of ") != std::string::npos; }, title))
            << title;
        if (row.crashTheSoundServer) {
            run.sound().crash();
            ASSERT_TRUE(waitForErr(run, "Sound output lost"));
        }
        if (row.paused) {
            ASSERT_TRUE(run.x().sendKeys(run.window(), {"space"}));
            ASSERT_TRUE(waitForPauseShown(run, stream, {plainWalk(tree.path())[1]})) << "the pause never took effect";
        }
        const std::string how = row.how;
        if (how == "SIGINT" || how == "SIGTERM") ASSERT_EQ(kill(run.program().pid(), how == "SIGINT" ? SIGINT : SIGTERM), 0);
        else ASSERT_TRUE(run.x().sendKeys(run.window(), {how}));
        EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    }
}

// Two paths listed when the first pick comes, and the walk still going: the
// pick waits for a third instead of ending the run as if the tree were that
// small.
TEST(ProgramFirstPick, WaitsForAThirdPathWhileTheWalkGoesOn) {
    TempDir tree;
    const std::string slow = hangWalkAfter(tree, 2, 1000);
    writeFile(slow + "/found-late", patternedBytes(1000, 99));
    TempDir files;
    writeFile(files / "no-device.conf", kNoDeviceAlsaConf);
    CommandResult run = runCommand({kProgram, tree.path()},
                                   {"DISPLAY=", "SDL_VIDEODRIVER=dummy", "LD_PRELOAD=" + kFaultLibrary,
                                    "FAULT_HANG_DIRECTORY=hang-here", "FAULT_HANG_SECONDS=2",
                                    "ALSA_CONFIG_PATH=" + files / "no-device.conf"},
                                   30s);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "") << "the run ended at the first pick";
}

// Each queue's storage is one allocation at start-up; without it the program
// says which and ends, rather than waiting for room or frames that never come.
TEST(ProgramEnds, WhenAQueueCannotBeAllocated) {
    struct Row {
        const char* queue;
        size_t bytes;
        const char* message;
    };
    const Row rows[] = {
        // 0.73 s of stereo in the widest format the e key may choose, FLOAT_BE.
        {"audio", 256000, "Couldn't malloc enough space for the audio queue\n"},
        {"video", 2880000, "Couldn't malloc enough space for the video queue\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.queue);
        TempDir tree;
        makeLongTree(tree, 1);
        CommandResult run = runCommand({kProgram, tree.path()},
                                       {"DISPLAY=", "LD_PRELOAD=" + kFaultLibrary,
                                        "FAULT_MALLOC_FAILS=" + std::to_string(row.bytes)},
                                       10s);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, row.message);
        EXPECT_EQ(run.out, "");
    }
}

// The surface that a key's redraw takes the picture from cannot be made: one
// line says so, once, however long play goes on and however many keys
// redraw the window, and the pictures, the keys and q still work.
TEST(ProgramFrameSurface, MissingIsSaidOnceAndPlayGoesOn) {
    RunSetup withFault;
    withFault.extraEnv = {"LD_PRELOAD=" + kFaultLibrary, "FAULT_SURFACE_FAILS=1"};
    LongTreeRun playing(30, withFault);
    ProgramRun& run = playing.run;
    ASSERT_TRUE(playing.started());
    EXPECT_GT(waitForFrame(run, playing.stream, 10s), 0) << "no picture was shown";
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"x", "Right", "x", "Left", "x"}, 100ms));
    EXPECT_EQ(waitForSize(run, {kWidth, kHeight}).width, kWidth);
    // q comes after the last redraw in the same queue: once the run has
    // ended, every redraw has been taken.
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    EXPECT_EQ(run.err(), "BlitSurface is NULL \n");
    EXPECT_EQ(run.out(), "");
}

// Arrow presses while many small files fly by: every one acts, also when a
// press arrives while the window is still changing its size for the last
// (the presses read then wait in the X library's queue, where the loop must
// not sleep on them), and while paused, when the loop has nothing else to do.
// This guards the program's XSync override (x11_key_events.cpp): classic SDL
// 1.2 throws away every waiting X event, key presses included, each time it
// sets a video mode, and only the override keeps the presses. Built without
// it, the presses 12 ms apart end short of the size they ask for here. (SDL
// 1.2 over SDL2 does not call the override, nor lose these presses.)
TEST(ProgramKeys, FastArrowsAllActBecauseTheXSyncOverrideTakesEffect) {
    TempDir tree;
    for (int i = 0; i < 400; ++i) writeFile(tree / ("small" + std::to_string(i)), patternedBytes(1500 + 37 * i, unsigned(i)));
    std::vector<std::string> keys = repeated("Down", 8);
    for (const char* key : {"Right", "Right", "Right", "Right", "Right", "Right", "Up", "Up", "Up", "Left", "Down", "Down"})
        keys.push_back(key);
    ASSERT_EQ(keys.size(), 20u);
    const WindowSize want{480 + 5 * 16, 240 + 7 * 16};
    struct Row {
        std::chrono::milliseconds gap;
        bool paused;
    };
    const std::vector<std::string> order = plainWalk(tree.path());
    const std::string stream = concatenatePlayed(order);
    const std::vector<std::string> played(order.begin() + 1, order.end() - 1);
    for (const Row& row : {Row{100ms, false}, Row{100ms, false}, Row{100ms, false}, Row{12ms, false}, Row{12ms, false},
                           Row{12ms, true}, Row{12ms, true}}) {
        const std::chrono::milliseconds gap = row.gap;
        SCOPED_TRACE("presses " + std::to_string(gap.count()) + " ms apart" + (row.paused ? ", paused" : ""));
        ProgramRun run(tree.path());
        ASSERT_NE(run.window(), 0u);
        ASSERT_TRUE(waitForSoundPast(run, run.recordedBytes())) << "the sound never began";
        if (row.paused) {
            ASSERT_TRUE(run.x().sendKeys(run.window(), {"space"}));
            ASSERT_TRUE(waitForPauseShown(run, stream, played)) << "the pause never took effect";
        }
        ASSERT_TRUE(run.x().sendKeys(run.window(), keys, gap));
        WindowSize size = waitForSize(run, want, 2s);
        EXPECT_EQ(size.width, want.width);
        EXPECT_EQ(size.height, want.height);
        ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
        EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    }
}

// ---- the filename strip at other sizes ----

namespace {

// `count` pictures from `shoot`, 300 ms apart. Real time is the subject: the
// strip looked at again and again between two pictures.
std::vector<RgbImage> shotsOverASecond(const std::function<RgbImage()>& shoot, int count = 3) {
    std::vector<RgbImage> shots;
    for (int i = 0; i < count; ++i) {
        if (i > 0) std::this_thread::sleep_for(300ms);
        shots.push_back(shoot());
    }
    return shots;
}

}  // namespace

// Many small files fly by at a size other than the first: between whole
// frames the strip shows the current path over the picture's own rows, or
// over black where no picture lies, in a window and in fullscreen.
TEST(ProgramStrip, PathsNeverPileUpAtOtherSizesOrInFullscreen) {
    TempDir tree;
    for (int i = 0; i < 600; ++i) writeFile(tree / ("s" + std::to_string(i)), patternedBytes(6000, unsigned(i)));
    const std::vector<std::string> order = plainWalk(tree.path());
    const std::string stream = concatenatePlayed(order);
    const std::vector<std::string> played(order.begin() + 1, order.end() - 1);
    const int width = 576, height = 368;

    ProgramRun run(tree.path());
    ASSERT_NE(run.window(), 0u);
    std::vector<std::string> keys = repeated("Down", 8);
    const std::vector<std::string> right = repeated("Right", 6);
    keys.insert(keys.end(), right.begin(), right.end());
    ASSERT_TRUE(run.x().sendKeys(run.window(), keys, 100ms));
    ASSERT_EQ(waitForSize(run, {width, height}).width, width);

    // Right after the resize the frame surface's rows end above the strip,
    // once drawn at the new size.
    const RgbImage black = filledPicture(width, height, 0, 0, 0);
    auto window = [&] { return run.x().screenshot(run.window()); };
    auto drawn = [&](const std::function<RgbImage()>& shoot) {
        return waitUntil([&] {
            const RgbImage shot = shoot();
            return frameOffset(shot, stream) != std::string::npos || stripShowsOnePath(shot, black, played);
        });
    };
    ASSERT_TRUE(drawn(window)) << run.savePng(window(), "strip-not-drawn");
    for (const RgbImage& shot : shotsOverASecond(window)) {
        if (frameOffset(shot, stream) != std::string::npos) break;  // a new frame came early
        EXPECT_TRUE(stripShowsOnePath(shot, black, played)) << run.savePng(shot, "strip-on-black");
    }

    // Once a frame of the new size is up, the path lies over its own rows.
    size_t offset = std::string::npos;
    waitUntil([&] { return (offset = frameOffset(window(), stream)) != std::string::npos; }, kPatience, 100ms);
    ASSERT_NE(offset, std::string::npos) << "no frame of the new size appeared";
    const RgbImage frame = frameAt(stream, offset, width, height);
    for (const RgbImage& shot : shotsOverASecond(window)) {
        if (frameOffset(shot, stream) != offset) break;  // the next frame came
        EXPECT_TRUE(stripShowsOnePath(shot, frame, played)) << run.savePng(shot, "strip-on-frame");
    }

    // Fullscreen fills the test's 1024 x 768 screen; the first picture's
    // rows do not reach its strip.
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"f"}));
    ASSERT_TRUE(waitUntil([&] { return aWindowCoversTheScreen(run); })) << "no window covers the screen";
    const RgbImage blackScreen = filledPicture(1024, 768, 0, 0, 0);
    auto screen = [&] { return run.x().screenshotRoot(); };
    ASSERT_TRUE(waitUntil([&] {
        const RgbImage shot = screen();
        return frameOffset(shot, stream) != std::string::npos || stripShowsOnePath(shot, blackScreen, played);
    })) << run.savePng(screen(), "fullscreen-not-drawn");
    for (const RgbImage& shot : shotsOverASecond(screen)) {
        ASSERT_EQ(shot.width, 1024);
        if (frameOffset(shot, stream) != std::string::npos) break;
        EXPECT_TRUE(stripShowsOnePath(shot, blackScreen, played)) << run.savePng(shot, "strip-fullscreen");
    }
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
}

// The window of any size, end to end: resized from outside with the window
// system's own request (the test's X server has no window manager), f that
// fills the screen, --size up to the screen's size, fullscreen that the
// display refuses, and the file's name in the title in UTF-8. Each picture is
// checked pixel for pixel against the bytes it must show.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "display_test_support.h"
#include "program_run.h"

using namespace program_testing;
using namespace std::chrono_literals;
using display_testing::firstDifference;

namespace {

// Whether `shot` shows, above its strip, a whole picture of its own size:
// the stream's bytes from some place, in rows as wide as the shot. A window
// drawn again from the first picture's surface after a new size does not.
bool showsAPictureOfItsSize(const RgbImage& shot, const std::string& stream) {
    if (shot.width == 0 || shot.height <= kStripRows) return false;
    const size_t offset = frameOffset(shot, stream);
    if (offset == std::string::npos) return false;
    return firstDifference(frameAt(stream, offset, shot.width, shot.height), shot, 0, shot.height - kStripRows).empty();
}

// Polls until `shoot` shows a picture of `size` from the stream; the last
// shot goes to `shot`.
bool waitForAPictureOfSize(WindowSize size, const std::string& stream, const std::function<RgbImage()>& shoot,
                           RgbImage& shot) {
    return waitUntil(
        [&] {
            shot = shoot();
            return shot.width == size.width && shot.height == size.height && showsAPictureOfItsSize(shot, stream);
        },
        30s, 100ms);
}

bool quitsOnQ(ProgramRun& run) {
    return run.x().sendKeys(run.window(), {"q"}) && run.waitExit(10s) == std::optional<int>(1);
}

}  // namespace

// A size given from outside, as a window manager gives one when the mouse
// drags an edge, gives pictures of that size from the next picture on. A
// size below the least (1 x 1) is held at 100 x 100; of fifty sizes in a
// row, the last holds.
TEST(ProgramWindow, AResizeFromOutsideGivesPicturesOfTheNewSize) {
    LongTreeRun play(120);
    ASSERT_TRUE(play.started());
    ProgramRun& run = play.run;
    auto window = [&] { return run.x().screenshot(run.window()); };
    struct Step {
        const char* what;
        WindowSize asked, given;
    };
    const Step steps[] = {
        {"larger, of another shape", {320, 200}, {320, 200}},
        {"to 1 x 1", {1, 1}, {100, 100}},
        {"back", {256, 160}, {256, 160}},
    };
    RgbImage shot;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(run.x().resizeWindow(run.window(), step.asked));
        ASSERT_EQ(waitForSize(run, step.given).width, step.given.width);
        EXPECT_TRUE(waitForAPictureOfSize(step.given, play.stream, window, shot)) << run.savePng(shot, "resized");
    }

    for (int step = 1; step <= 50; ++step) ASSERT_TRUE(run.x().resizeWindow(run.window(), {100 + 4 * step, 100 + 2 * step}));
    const WindowSize last{300, 200};
    const WindowSize size = waitForSize(run, last);
    EXPECT_EQ(size.width, last.width);
    EXPECT_EQ(size.height, last.height);
    EXPECT_TRUE(waitForAPictureOfSize(last, play.stream, window, shot)) << run.savePng(shot, "after-fifty");
    EXPECT_TRUE(quitsOnQ(run));
    EXPECT_EQ(run.err(), "");
}

// f makes the pictures the screen's size (here a 400 x 300 screen) and f
// again gives the window back at its size, both with pictures of their own
// size; twenty presses within a second leave the window as it was, and play
// going on.
TEST(ProgramWindow, FFillsTheScreenWithPicturesOfItsSizeAndFAgainGivesTheWindowBack) {
    RunSetup setup({"--size", "200x120"});
    setup.screen = {400, 300};
    LongTreeRun play(120, setup);
    ASSERT_TRUE(play.started());
    ProgramRun& run = play.run;
    auto window = [&] { return run.x().screenshot(run.window()); };
    auto screen = [&] { return run.x().screenshotRoot(); };
    RgbImage shot;
    EXPECT_TRUE(waitForAPictureOfSize({200, 120}, play.stream, window, shot)) << run.savePng(shot, "window");

    ASSERT_TRUE(run.x().sendKeys(run.window(), {"f"}));
    EXPECT_TRUE(waitForAPictureOfSize({400, 300}, play.stream, screen, shot)) << run.savePng(shot, "fullscreen");

    ASSERT_TRUE(run.x().sendKeys(run.window(), {"f"}));
    EXPECT_EQ(waitForSize(run, {200, 120}).width, 200);
    EXPECT_TRUE(waitForAPictureOfSize({200, 120}, play.stream, window, shot)) << run.savePng(shot, "back");

    ASSERT_TRUE(run.x().sendKeys(run.window(), repeated("f", 20), 45ms));
    const WindowSize size = waitForSize(run, {200, 120});
    EXPECT_EQ(size.width, 200);
    EXPECT_EQ(size.height, 120);
    EXPECT_TRUE(waitForAPictureOfSize({200, 120}, play.stream, window, shot)) << run.savePng(shot, "after-twenty");
    EXPECT_TRUE(quitsOnQ(run));
    EXPECT_EQ(run.err(), "");
}

// Where the display refuses fullscreen, one line says so, and the window
// stays as it was with play going on.
TEST(ProgramWindow, FullscreenThatTheDisplayRefusesIsToldAndTheWindowStays) {
    RunSetup setup({"--size", "200x120"});
    setup.extraEnv = {"LD_PRELOAD=" + kFaultLibrary, "FAULT_FULLSCREEN_FAILS=1"};
    LongTreeRun play(120, setup);
    ASSERT_TRUE(play.started());
    ProgramRun& run = play.run;
    auto window = [&] { return run.x().screenshot(run.window()); };
    RgbImage shot;
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"f"}));
    EXPECT_TRUE(waitForErr(run, "noisebox: fullscreen refused: no fullscreen mode (a fault made for the test)\n", 10s))
        << run.err();
    EXPECT_TRUE(waitForAPictureOfSize({200, 120}, play.stream, window, shot)) << run.savePng(shot, "stays");
    EXPECT_TRUE(quitsOnQ(run));
    EXPECT_EQ(run.err(), "noisebox: fullscreen refused: no fullscreen mode (a fault made for the test)\n");
}

// --size gives a window of that size, or on a smaller screen the largest
// that fits, which the title tells. A file smaller than a picture, kept open
// at its end, shows its bytes in rows of the window's width.
TEST(ProgramWindow, SizeGivesThatWindowOrTheLargestThatFitsTheScreen) {
    struct Row {
        const char* size;
        WindowSize screen, window;
        const char* titleEnd;
    };
    const Row rows[] = {
        {"1280x720", {1920, 1080}, {1280, 720}, ") - 1 file"},
        {"7680x4320", {1920, 1080}, {1920, 1080}, ") - 1 file - window 1920x1080 (7680x4320 asked)"},
        {"2000x300", {1024, 768}, {1024, 300}, ") - 1 file - window 1024x300 (2000x300 asked)"},
    };
    TempDir tree;
    const std::string file = tree / "bytes";
    const std::string stream = patternedBytes(200000, 5);
    writeFile(file, stream);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        RunSetup setup({"--size", row.size, "--keep-open"});
        setup.screen = row.screen;
        ProgramRun run(file, setup);
        ASSERT_NE(run.window(), 0u);
        const WindowSize size = waitForSize(run, row.window);
        EXPECT_EQ(size.width, row.window.width);
        EXPECT_EQ(size.height, row.window.height);
        RgbImage shot;
        const RgbImage expected = frameAt(stream, 0, row.window.width, row.window.height);
        const bool shown = waitUntil(
            [&] {
                shot = run.x().screenshot(run.window());
                return shot.width == row.window.width &&
                       firstDifference(expected, shot, 0, row.window.height - kStripRows).empty();
            },
            30s, 100ms);
        EXPECT_TRUE(shown) << run.savePng(shot, std::string("size-") + row.size);
        std::string title;
        const std::string end = row.titleEnd;
        EXPECT_TRUE(waitUntil(
            [&] {
                title = run.x().windowName(run.window());
                return title.find("100% of") != std::string::npos && title.size() >= end.size() &&
                       title.compare(title.size() - end.size(), end.size(), end) == 0;
            },
            10s, 50ms))
            << title;
        EXPECT_TRUE(quitsOnQ(run));
        EXPECT_EQ(run.err(), "");
    }
}

// The title names the file of the picture on screen in UTF-8, which is how
// the window system takes it: a UTF-8 name as it is, and a name that is not
// UTF-8 (Latin-1 here) with U+FFFD for its bad byte.
TEST(ProgramWindow, TheTitleNamesTheFileInUtf8WhateverItsBytes) {
    struct Row {
        const char* what;
        std::string name, shown;
    };
    const Row rows[] = {
        {"UTF-8", "caf\u00e9 \u266b.bin", "caf\u00e9 \u266b.bin"},
        {"Latin-1", "caf\xe9.bin", "caf\ufffd.bin"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir tree;
        const std::string file = tree / row.name;
        writeFile(file, patternedBytes(300000, 9));
        ProgramRun run(file, RunSetup({"--keep-open"}));
        ASSERT_NE(run.window(), 0u);
        std::string title;
        EXPECT_TRUE(waitUntil(
            [&] {
                title = run.x().windowName(run.window());
                return titleParts(title).name == row.shown;
            },
            10s, 50ms))
            << title;
        EXPECT_EQ(titleParts(title).progress.find("% of 300.0 kB at 0x"), titleParts(title).progress.find('%'))
            << title;
        EXPECT_TRUE(quitsOnQ(run));
    }
}

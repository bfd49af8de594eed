// The display in a real window: a private Xvfb, and a client that opens the
// program's window, shows one known frame with a path and runs the key loop
// (display_window_client). The window is read back with screenshots and
// driven with real key presses.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display_test_support.h"
#include "process.h"
#include "temp_dir.h"
#include "wait_until.h"
#include "window_close_request.h"
#include "x_display.h"

using namespace testing_support;
using namespace std::chrono_literals;
using display_testing::drawExpectedText;
using display_testing::filledPicture;
using display_testing::firstDifference;
using display_testing::framePicture;
using display_testing::makeStream;

namespace {

const std::string kClient = DISPLAY_WINDOW_CLIENT;

constexpr int kWidth = 480;
constexpr int kHeight = 240;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;
// What the client's stream holds: the first frame and one more of the largest size.
constexpr size_t kStreamBytes = kFrameBytes + 1920000;
constexpr int kStripRows = 20;
constexpr uint32_t kSeed = 7;
const std::string kPath = "AB";

// What a window of width x height must show after a redraw from the frame
// surface: the frame's first 480 x 240 pixels at the top left, clipped, black
// beside and below them, the path centred in the bottom 20 rows.
RgbImage redrawnWindow(const std::vector<unsigned char>& stream, int width, int height) {
    RgbImage frame = framePicture(stream, 0, kWidth, kHeight);
    RgbImage picture = filledPicture(width, height, 0, 0, 0);
    const int columns = std::min(width, kWidth);
    for (int y = 0; y < std::min(height, kHeight); ++y)
        std::memcpy(&picture.rgb[static_cast<size_t>(y) * width * 3], frame.at(0, y), columns * 3);
    drawExpectedText(picture, height - kStripRows, kPath);
    return picture;
}

// "" when `shot` is `expected`: exactly above the strip, within 1 in the strip,
// where the alpha blend of opaque glyph pixels may land one step short.
std::string differenceFrom(const RgbImage& expected, const RgbImage& shot) {
    if (shot.width != expected.width || shot.height != expected.height)
        return "screenshot is " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
    const int stripTop = expected.height - kStripRows;
    std::string above = firstDifference(expected, shot, 0, stripTop);
    if (!above.empty()) return above;
    return firstDifference(expected, shot, stripTop, expected.height, 1);
}

// Pixels of the glyphs' yellow (255, 255, 0, or one step short of it after the
// alpha blend) in the bottom 20 rows.
int yellowInkInStrip(const RgbImage& shot) {
    int count = 0;
    for (int y = shot.height - kStripRows; y >= 0 && y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const unsigned char* p = shot.at(x, y);
            if (p[0] >= 254 && p[1] >= 254 && p[2] <= 1) ++count;
        }
    return count;
}

// One X server and one client window per test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        startClient();
    }

    void startClient() {
        ProcessOptions options;
        options.env = x.clientEnv();
        options.stdoutPath = files / "out";
        options.stderrPath = files / "err";
        client = std::make_unique<Process>(std::vector<std::string>{kClient, kPath, std::to_string(kSeed)}, options);
        window = x.findWindow("Noisebox");
        ASSERT_NE(window, 0u) << "no window titled Noisebox; client stderr: " << readFile(files / "err");
    }

    WindowSize waitForSize(int width, int height) {
        WindowSize size;
        waitUntil([&] {
            size = x.windowSize(window);
            return size.width == width && size.height == height;
        });
        return size;
    }

    // Polls screenshots until one shows `expected`; "" then, else the last
    // difference and where that screenshot was saved. `shoot` takes a
    // screenshot; by default, of the client's window.
    std::string waitForPicture(const RgbImage& expected, const std::string& name,
                               const std::function<RgbImage()>& shoot = nullptr) {
        RgbImage shot;
        std::string difference;
        const bool shown = waitUntil(
            [&] {
                shot = shoot ? shoot() : x.screenshot(window);
                difference = differenceFrom(expected, shot);
                return difference.empty();
            },
            kPatience, 50ms);
        if (shown) return "";
        return difference + "; screenshot in " + saveScreenshot(files, shot, name);
    }

    // Sends the key and expects the client to end on it, cleanly and without messages.
    void expectQuitOn(const std::string& key) {
        ASSERT_TRUE(x.sendKeys(window, {key}));
        EXPECT_EQ(client->waitFor(3s), std::optional<int>(0)) << key << " did not end the client";
        EXPECT_EQ(readFile(files / "err"), "");
    }

    TempDir files;
    XServer x;
    std::unique_ptr<Process> client;
    WindowId window = 0;
    const std::vector<unsigned char> stream = makeStream(kStreamBytes, kSeed);
};

TEST_F(WindowTest, ShowsTheQueuedFrameWithThePathInTheStrip) {
    WindowSize size = x.windowSize(window);
    EXPECT_EQ(size.width, kWidth);
    EXPECT_EQ(size.height, kHeight);

    RgbImage expected = redrawnWindow(stream, kWidth, kHeight);
    // The path must leave a mark: without its glyphs the strip would differ.
    ASSERT_NE("", differenceFrom(expected, framePicture(stream, 0, kWidth, kHeight)));
    EXPECT_EQ("", waitForPicture(expected, "first-frame"));
    RgbImage shot = x.screenshot(window);
    EXPECT_GT(yellowInkInStrip(shot), 20) << saveScreenshot(files, shot, "strip");

    expectQuitOn("q");
}

TEST_F(WindowTest, ArrowKeysResizeBySixteenPixelsAndRedrawFromTheFrameSurface) {
    ASSERT_EQ("", waitForPicture(redrawnWindow(stream, kWidth, kHeight), "before-arrows"));
    struct Step {
        const char* key;
        int width, height;
    };
    const Step steps[] = {{"Right", 496, 240}, {"Up", 496, 224}, {"Down", 496, 240}, {"Left", 480, 240}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        ASSERT_TRUE(x.sendKeys(window, {step.key}));
        WindowSize size = waitForSize(step.width, step.height);
        ASSERT_EQ(size.width, step.width);
        ASSERT_EQ(size.height, step.height);
        EXPECT_EQ("", waitForPicture(redrawnWindow(stream, step.width, step.height),
                                     std::string("after-") + step.key));
    }
    expectQuitOn("shift+q");
}

// Fullscreen fills the screen: a mode of the screen's size (the test's X
// server's 1024 x 768), redrawn from the frame surface at its top left. It
// is read from the root window, as classic SDL 1.2 draws fullscreen in a
// window of its own. f again gives the window back at its size.
TEST_F(WindowTest, FTwiceFillsTheScreenAndGivesTheWindowBack) {
    const RgbImage expected = redrawnWindow(stream, kWidth, kHeight);
    ASSERT_EQ("", waitForPicture(expected, "before-f"));
    ASSERT_TRUE(x.sendKeys(window, {"f"}));
    EXPECT_EQ("", waitForPicture(redrawnWindow(stream, 1024, 768), "fullscreen", [this] { return x.screenshotRoot(); }));

    ASSERT_TRUE(x.sendKeys(window, {"f"}));
    WindowSize size = waitForSize(kWidth, kHeight);
    EXPECT_EQ(size.width, kWidth);
    EXPECT_EQ(size.height, kHeight);
    EXPECT_EQ("", waitForPicture(redrawnWindow(stream, kWidth, kHeight), "after-f-twice"));
    expectQuitOn("q");
}

// The window resized from outside, as a window manager does when the mouse
// drags its edge, takes that size and is redrawn at it as the arrow keys
// redraw it; a size below the least (1 x 1) is held at 100 x 100, and of
// fifty sizes one after another the last one holds.
TEST_F(WindowTest, AResizeFromOutsideGivesTheWindowThatSize) {
    ASSERT_EQ("", waitForPicture(redrawnWindow(stream, kWidth, kHeight), "before-resize"));
    struct Step {
        const char* what;
        WindowSize asked, given;
    };
    const Step steps[] = {
        {"larger", {640, 400}, {640, 400}},
        {"to 1 x 1", {1, 1}, {100, 100}},
        {"smaller than it was", {300, 200}, {300, 200}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(x.resizeWindow(window, step.asked));
        WindowSize size = waitForSize(step.given.width, step.given.height);
        ASSERT_EQ(size.width, step.given.width);
        ASSERT_EQ(size.height, step.given.height);
        EXPECT_EQ("", waitForPicture(redrawnWindow(stream, step.given.width, step.given.height),
                                     std::string("resized-") + std::to_string(step.given.width)));
    }
    for (int step = 1; step <= 50; ++step) ASSERT_TRUE(x.resizeWindow(window, {300 + 5 * step, 200 + 2 * step}));
    WindowSize size = waitForSize(550, 300);
    EXPECT_EQ(size.width, 550);
    EXPECT_EQ(size.height, 300);
    EXPECT_EQ("", waitForPicture(redrawnWindow(stream, 550, 300), "after-fifty"));
    expectQuitOn("q");
}

// A window manager's close request (the window's close button) reaches the
// client as SDL's quit event, which ends it as q does.
TEST_F(WindowTest, CloseRequestEndsTheClientAsQDoes) {
    ASSERT_EQ("", waitForPicture(redrawnWindow(stream, kWidth, kHeight), "before-close"));
    ASSERT_TRUE(sendCloseRequest(x.display(), window));
    EXPECT_EQ(client->waitFor(3s), std::optional<int>(0)) << "the close request did not end the client";
    EXPECT_EQ(readFile(files / "err"), "");
}

// After a resize the next frame is the next frameBytes of the stream at the
// new size. Between frames only the strip goes to the window, and the path is
// drawn over that frame's own rows, which are put back under it each time.
TEST_F(WindowTest, NextFrameHasTheNewSizeAndBetweenFramesOnlyTheStripIsPushed) {
    ASSERT_EQ("", waitForPicture(redrawnWindow(stream, kWidth, kHeight), "before-second-frame"));
    ASSERT_TRUE(x.sendKeys(window, {"Right"}));
    ASSERT_EQ(waitForSize(kWidth + 16, kHeight).width, kWidth + 16);
    ASSERT_EQ(kill(client->pid(), SIGUSR1), 0);

    const int width = kWidth + 16, stripTop = kHeight - kStripRows;
    RgbImage expected = framePicture(stream, kFrameBytes, width, kHeight);
    drawExpectedText(expected, stripTop, kPath);
    EXPECT_EQ("", waitForPicture(expected, "second-frame"));
    expectQuitOn("q");
}

}  // namespace

// Frame presentation and keys under SDL's dummy video driver. Pictures are
// read back from the display surface and compared with the bytes the test
// queued; key presses are pushed into SDL's event queue.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "data_video.h"
#include "display_test_support.h"
#include "frame_surface.h"
#include "key_table.h"
#include "map_band.h"
#include "picture_layout.h"
#include "picture_style.h"
#include "presentation.h"
#include "temp_dir.h"

namespace {

using display_testing::cropWidth;
using display_testing::drawExpectedText;
using display_testing::filledPicture;
using display_testing::firstDifference;
using display_testing::framePicture;
using display_testing::makeStream;
using display_testing::readSurface;
using display_testing::RgbImage;

constexpr int kWidth = 480;
constexpr int kHeight = 240;
constexpr uint32_t kFrameBytes = 460800;
constexpr int kStripTop = kHeight - 20;

// A window opened as the program opens it, with the frame surface the main
// loop makes over the pixel buffer, cleared to black, and the path "AB".
class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        video.Init(kWidth, kHeight, 32);
        ASSERT_NE(video.Screen(), nullptr);
        frameSurface = CreateFrameSurface(video.Pixels(), kWidth, kHeight, 32);
        ASSERT_NE(frameSurface, nullptr);
        SDL_FillRect(frameSurface, nullptr, 0);
        video.setFilename("AB");
        dropPendingEvents();
    }
    void TearDown() override {
        SDL_FreeSurface(frameSurface);
        SDL_Quit();
    }

    void dropPendingEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }
    int pendingEvents() { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_ALLEVENTS); }

    void queue(const std::vector<unsigned char>& bytes, size_t offset, size_t length) {
        ASSERT_EQ(video.FifoWrite(bytes.data() + offset, static_cast<unsigned int>(length)),
                  static_cast<int>(length));
    }
    void pushKey(SDLKey key, SDLMod modifiers = KMOD_NONE, Uint8 type = SDL_KEYDOWN) {
        SDL_Event event{};
        event.type = type;
        event.key.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.mod = modifiers;
        ASSERT_EQ(SDL_PushEvent(&event), 0);
    }
    // Paints the screen so that a test can tell whether anything was drawn.
    void paintScreen(Uint8 r, Uint8 g, Uint8 b) {
        SDL_FillRect(video.Screen(), nullptr, SDL_MapRGB(video.Screen()->format, r, g, b));
    }
    // The frame at `offset` of the stream with the path written over its strip.
    RgbImage expectedWindow(const std::vector<unsigned char>& stream, size_t offset, const std::string& path) {
        RgbImage picture = framePicture(stream, offset, kWidth, kHeight);
        drawExpectedText(picture, kStripTop, path);
        return picture;
    }

    // "" when the display surface shows `expected`: exactly above the strip;
    // within 1 in the strip, where SDL's alpha blend of opaque glyph pixels
    // may land one step short of the glyph's colour.
    std::string differenceFromScreen(const RgbImage& expected, int columns = -1) {
        RgbImage actual = readSurface(video.Screen());
        RgbImage wanted = expected;
        if (columns > 0) {
            actual = cropWidth(actual, columns);
            wanted = cropWidth(expected, columns);
        }
        const int stripTop = wanted.height - 20;
        std::string above = firstDifference(wanted, actual, 0, stripTop);
        if (!above.empty()) return above;
        return firstDifference(wanted, actual, stripTop, wanted.height, 1);
    }

    DataVideo video;
    SDL_Surface* frameSurface = nullptr;
    KeyRequests requests;
};

// ---- frames ----

struct QueueRow {
    const char* name;
    size_t queued;
    std::vector<size_t> usedAfterEachCall;
    // Index of the frame the window must show; -1: none yet, so the rows above
    // the strip keep what was there and the strip shows the black frame surface.
    std::vector<int> frameShownAfterEachCall;
};

TEST_F(PresentationTest, ShowsOneWholeFramePerCallAndOnlyWholeFrames) {
    const QueueRow rows[] = {
        {"one byte short of a frame", kFrameBytes - 1, {kFrameBytes - 1, kFrameBytes - 1}, {-1, -1}},
        {"exactly one frame", kFrameBytes, {0, 0}, {0, 0}},
        {"two and a half frames", kFrameBytes * 5 / 2, {kFrameBytes * 3 / 2, kFrameBytes / 2, kFrameBytes / 2}, {0, 1, 1}},
    };
    std::vector<unsigned char> stream = makeStream(kFrameBytes * 3, 11);
    for (const QueueRow& row : rows) {
        SCOPED_TRACE(row.name);
        unsigned int length = video.UsedSpace();
        std::vector<unsigned char> drain(length);
        video.FifoRead(drain.data(), length);
        SDL_FillRect(frameSurface, nullptr, 0);
        paintScreen(0, 0, 255);
        queue(stream, 0, row.queued);
        for (size_t call = 0; call < row.usedAfterEachCall.size(); ++call) {
            SCOPED_TRACE("call " + std::to_string(call + 1));
            UpdateVideo(&video, frameSurface);
            EXPECT_EQ(video.UsedSpace(), row.usedAfterEachCall[call]);
            int frame = row.frameShownAfterEachCall[call];
            RgbImage expected = frame >= 0 ? framePicture(stream, frame * kFrameBytes, kWidth, kHeight)
                                           : filledPicture(kWidth, kHeight, 0, 0, 255);
            if (frame < 0) std::memset(&expected.rgb[size_t(kStripTop) * kWidth * 3], 0, size_t(kWidth) * 20 * 3);
            drawExpectedText(expected, kStripTop, "AB");
            EXPECT_EQ("", differenceFromScreen(expected));
        }
    }
}

TEST_F(PresentationTest, PixelBytesAreRedGreenBlueIgnored) {
    struct ColourRow {
        const char* name;
        unsigned char bytes[4];
        unsigned char r, g, b;
    };
    const ColourRow rows[] = {
        {"FF 00 00 00 is red", {0xFF, 0x00, 0x00, 0x00}, 255, 0, 0},
        {"FF 00 00 FF is red", {0xFF, 0x00, 0x00, 0xFF}, 255, 0, 0},
        {"00 FF 00 7F is green", {0x00, 0xFF, 0x00, 0x7F}, 0, 255, 0},
        {"00 00 FF 01 is blue", {0x00, 0x00, 0xFF, 0x01}, 0, 0, 255},
        {"12 34 56 FF", {0x12, 0x34, 0x56, 0xFF}, 0x12, 0x34, 0x56},
    };
    for (const ColourRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<unsigned char> frame(kFrameBytes);
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = row.bytes[i % 4];
        queue(frame, 0, frame.size());
        UpdateVideo(&video, frameSurface);
        EXPECT_EQ("", firstDifference(filledPicture(kWidth, kHeight, row.r, row.g, row.b),
                                      readSurface(video.Screen()), 0, kStripTop));
    }
}

TEST_F(PresentationTest, RowsAreWidthTimesFourBytesTopRowFirst) {
    std::vector<unsigned char> frame(kFrameBytes, 0);
    const unsigned char rowOneColumnZero[] = {0x12, 0x34, 0x56, 0x78};
    const unsigned char rowZeroLastColumn[] = {0x9A, 0xBC, 0xDE, 0xF0};
    std::memcpy(&frame[1920], rowOneColumnZero, 4);
    std::memcpy(&frame[1916], rowZeroLastColumn, 4);
    queue(frame, 0, frame.size());
    UpdateVideo(&video, frameSurface);
    RgbImage expected = filledPicture(kWidth, kHeight, 0, 0, 0);
    std::memcpy(&expected.rgb[(1 * kWidth + 0) * 3], rowOneColumnZero, 3);
    std::memcpy(&expected.rgb[(0 * kWidth + 479) * 3], rowZeroLastColumn, 3);
    EXPECT_EQ("", firstDifference(expected, readSurface(video.Screen()), 0, kStripTop));
}

TEST_F(PresentationTest, StripShowsTheCurrentPathWithoutTheOldOne) {
    std::vector<unsigned char> stream = makeStream(kFrameBytes + 100, 5);
    ASSERT_NE("", firstDifference(framePicture(stream, 0, kWidth, kHeight), expectedWindow(stream, 0, "AB"),
                                  kStripTop, kHeight, 1))
        << "the path's glyphs must show in the strip";
    queue(stream, 0, kFrameBytes);
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ("", differenceFromScreen(expectedWindow(stream, 0, "AB")));

    // Less than a frame queued: only the strip is redrawn, from the frame surface.
    video.setFilename("A");
    queue(stream, kFrameBytes, 100);
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ(video.UsedSpace(), 100u);
    EXPECT_EQ("", differenceFromScreen(expectedWindow(stream, 0, "A")));
}

// A stored path may be far wider than the window (up to 1,023 bytes, some of
// them without glyphs): it is clipped to the strip, and nothing above the
// strip or outside the window is touched.
TEST_F(PresentationTest, PathWiderThanTheWindowStaysInTheStrip) {
    std::string path;
    while (path.size() < 5000) path += "/dir\xff\x01";
    video.setFilename(path.c_str());
    std::vector<unsigned char> stream = makeStream(kFrameBytes, 19);
    queue(stream, 0, kFrameBytes);
    UpdateVideo(&video, frameSurface);
    RgbImage frame = framePicture(stream, 0, kWidth, kHeight);
    RgbImage shown = readSurface(video.Screen());
    EXPECT_EQ("", firstDifference(frame, shown, 0, kStripTop));
    EXPECT_NE("", firstDifference(frame, shown, kStripTop, kHeight)) << "the path left no mark";

    pushKey(SDLK_x);
    EXPECT_EQ(DoEvents(&video, frameSurface, requests), 1);
    UpdateFilename(&video, frameSurface);
    EXPECT_EQ("", firstDifference(frame, readSurface(video.Screen()), 0, kStripTop));
}

// The driver says once that the frame surface could not be made; the
// presentation goes on without it, cycle after cycle, without a word: the
// path is still drawn, over black, and a key still acts.
TEST_F(PresentationTest, MissingFrameSurfaceCostsNoLineAndThePathIsStillDrawn) {
    paintScreen(0, 0, 0);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (int cycle = 0; cycle < 5; ++cycle) {
        video.setFilename(cycle % 2 ? "AB" : "CD");
        UpdateFilename(&video, nullptr);
        UpdateVideo(&video, nullptr);
    }
    pushKey(SDLK_x);
    EXPECT_EQ(DoEvents(&video, nullptr, requests), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    RgbImage expected = filledPicture(kWidth, kHeight, 0, 0, 0);
    drawExpectedText(expected, kStripTop, "CD");
    EXPECT_EQ("", differenceFromScreen(expected));
}

// ---- the help panel ----

// Over a picture in a window of the first size, h shows every row of the key
// table, each with its short text, in two columns above the strip; h again
// puts the picture back as it was.
TEST_F(PresentationTest, HelpShowsEveryKeyRowInTwoColumnsAtTheFirstSizeAndHidesAgain) {
    for (const KeyRow& row : kKeyRows) EXPECT_NE(row.panel, nullptr) << row.name << " has no text for the help panel";
    const RgbImage panel = display_testing::expectedHelpPanel();
    ASSERT_LE(panel.width, kWidth) << "the key table is wider than the window";
    ASSERT_LE(panel.height, kStripTop) << "the key table's last rows would be cut off by the strip";

    std::vector<unsigned char> stream = makeStream(kFrameBytes, 23);
    queue(stream, 0, kFrameBytes);
    UpdateVideo(&video, frameSurface);
    const RgbImage picture = expectedWindow(stream, 0, "AB");
    ASSERT_EQ("", differenceFromScreen(picture));
    RgbImage withPanel = picture;
    for (int y = 0; y < panel.height; ++y)
        std::copy_n(panel.at(0, y), size_t(panel.width) * 3, &withPanel.rgb[size_t(y) * kWidth * 3]);

    pushKey(SDLK_h);
    EXPECT_EQ(DoEvents(&video, frameSurface, requests), 1);
    EXPECT_EQ("", differenceFromScreen(withPanel));
    pushKey(SDLK_h);
    EXPECT_EQ(DoEvents(&video, frameSurface, requests), 1);
    EXPECT_EQ("", differenceFromScreen(picture));
}

// ---- keys ----

TEST_F(PresentationTest, QQuitsWithOrWithoutModifiers) {
    const SDLMod modifierRows[] = {KMOD_NONE, KMOD_LSHIFT, static_cast<SDLMod>(KMOD_RSHIFT | KMOD_CAPS)};
    for (SDLMod modifiers : modifierRows) {
        SCOPED_TRACE("modifiers " + std::to_string(modifiers));
        DataVideo window;  // quit is for good: a record of its own for each row
        ASSERT_TRUE(window.Init(kWidth, kHeight, 32));
        pushKey(SDLK_q, modifiers);
        EXPECT_EQ(DoEvents(&window, frameSurface, requests), 1);
        EXPECT_EQ(window.shouldQuit(), 1);
        EXPECT_EQ(window.Width(), kWidth);
        EXPECT_EQ(window.Height(), kHeight);
    }
}

struct ArrowRow {
    const char* name;
    SDLKey key;
    int presses;
    int fromWidth, fromHeight;
    int width, height;
};

// From 480 x 240, or from near the largest size (an 8K screen's; the dummy
// driver has no screen to keep to).
TEST_F(PresentationTest, ArrowsStepSixteenPixelsWithinTheLimits) {
    const ArrowRow rows[] = {
        {"Right x20", SDLK_RIGHT, 20, kWidth, kHeight, 800, 240},
        {"Right x1 to the widest", SDLK_RIGHT, 1, 7664, kHeight, 7680, 240},
        {"Right x2 at the widest", SDLK_RIGHT, 2, 7664, kHeight, 7680, 240},
        {"Left x23", SDLK_LEFT, 23, kWidth, kHeight, 112, 240},
        {"Left x24", SDLK_LEFT, 24, kWidth, kHeight, 100, 240},
        {"Left x25", SDLK_LEFT, 25, kWidth, kHeight, 100, 240},
        {"Down x23", SDLK_DOWN, 23, kWidth, kHeight, 480, 608},
        {"Down x1 to the tallest", SDLK_DOWN, 1, kWidth, 4304, 480, 4320},
        {"Down x2 at the tallest", SDLK_DOWN, 2, kWidth, 4304, 480, 4320},
        {"Up x8", SDLK_UP, 8, kWidth, kHeight, 480, 112},
        {"Up x9", SDLK_UP, 9, kWidth, kHeight, 480, 100},
    };
    for (const ArrowRow& row : rows) {
        SCOPED_TRACE(row.name);
        video.ReInit(row.fromWidth, row.fromHeight);
        dropPendingEvents();
        for (int press = 0; press < row.presses; ++press) {
            pushKey(row.key);
            DoEvents(&video, frameSurface, requests);
        }
        EXPECT_EQ(video.Width(), row.width);
        EXPECT_EQ(video.Height(), row.height);
        EXPECT_EQ(video.FrameBytes(), static_cast<uint32_t>(row.width * row.height * 4));
        ASSERT_NE(video.Screen(), nullptr);
        EXPECT_EQ(video.Screen()->w, row.width);
        EXPECT_EQ(video.Screen()->h, row.height);
        EXPECT_EQ(video.shouldQuit(), 0);
    }
}

TEST_F(PresentationTest, PressAtALimitStillSetsTheModeAndRedraws) {
    video.ReInit(100, kHeight);
    paintScreen(255, 255, 255);
    // SDL stamps the display surface's format with a new version on every mode set.
    const unsigned int formatVersionBefore = video.Screen()->format_version;
    pushKey(SDLK_LEFT);
    EXPECT_EQ(DoEvents(&video, frameSurface, requests), 1);
    EXPECT_EQ(video.Width(), 100);
    ASSERT_NE(video.Screen(), nullptr);
    EXPECT_NE(video.Screen()->format_version, formatVersionBefore);
    // The frame surface is black: the white paint is gone.
    RgbImage expected = filledPicture(100, kHeight, 0, 0, 0);
    drawExpectedText(expected, kStripTop, "AB");
    EXPECT_EQ("", differenceFromScreen(expected));
}

TEST_F(PresentationTest, FTwiceReturnsToAWindowOfTheSameSize) {
    pushKey(SDLK_f);
    DoEvents(&video, frameSurface, requests);
    EXPECT_EQ(video.Fullscreen(), 1);
    ASSERT_NE(video.Screen(), nullptr);
    EXPECT_NE(video.Screen()->flags & SDL_FULLSCREEN, 0u);
    pushKey(SDLK_f);
    DoEvents(&video, frameSurface, requests);
    EXPECT_EQ(video.Fullscreen(), 0);
    ASSERT_NE(video.Screen(), nullptr);
    EXPECT_EQ(video.Screen()->flags & SDL_FULLSCREEN, 0u);
    EXPECT_EQ(video.Screen()->w, kWidth);
    EXPECT_EQ(video.Screen()->h, kHeight);
    EXPECT_EQ(video.Width(), kWidth);
    EXPECT_EQ(video.Height(), kHeight);
}

TEST_F(PresentationTest, AnyKeyPressRedrawsTheWholeWindowFromTheFrameSurface) {
    std::vector<unsigned char> stream = makeStream(kFrameBytes, 9);
    queue(stream, 0, kFrameBytes);
    UpdateVideo(&video, frameSurface);
    paintScreen(0, 0, 255);
    pushKey(SDLK_x);
    EXPECT_EQ(DoEvents(&video, frameSurface, requests), 1);
    EXPECT_EQ(video.Width(), kWidth);
    EXPECT_EQ(video.shouldQuit(), 0);
    EXPECT_EQ("", differenceFromScreen(expectedWindow(stream, 0, "AB")));
}

// The keys of a player leave the picture as it is: they only ask the main
// loop for something (pause, the next file, a saved picture), and each press
// asks once.
TEST_F(PresentationTest, PlayerKeysAskTheMainLoopAndLeaveThePicture) {
    struct Row {
        const char* name;
        SDLKey key;
        int paused, next, save;
    };
    const Row rows[] = {
        {"space pauses", SDLK_SPACE, 1, 0, 0},
        {"p pauses", SDLK_p, 1, 0, 0},
        {"n asks for the next file", SDLK_n, 0, 1, 0},
        {"s asks for the picture to be saved", SDLK_s, 0, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        requests = KeyRequests{};
        video.SetPaused(false);
        paintScreen(0, 0, 255);
        pushKey(row.key);
        EXPECT_EQ(DoEvents(&video, frameSurface, requests), 1);
        EXPECT_EQ(requests.paused, bool(row.paused));
        EXPECT_EQ(video.Paused(), bool(row.paused)) << "the strip's pause marker";
        EXPECT_EQ(requests.next, row.next);
        EXPECT_EQ(requests.save, row.save);
        EXPECT_EQ(video.shouldQuit(), 0);
        EXPECT_EQ("", differenceFromScreen(filledPicture(kWidth, kHeight, 0, 0, 255))) << "the picture changed";
    }
    requests = KeyRequests{};
    requests.paused = true;
    video.SetPaused(true);
    pushKey(SDLK_p);
    pushKey(SDLK_n);
    pushKey(SDLK_n);
    EXPECT_EQ(DoAllEvents(&video, frameSurface, requests), 3);
    EXPECT_FALSE(requests.paused) << "p again plays on";
    EXPECT_FALSE(video.Paused());
    EXPECT_EQ(requests.next, 2) << "each press of n asks once";
}

// While paused, no frame is taken: the picture holds and the strip marks it.
TEST_F(PresentationTest, WhilePausedThePictureHoldsAndTheStripSaysSo) {
    std::vector<unsigned char> stream = makeStream(2 * kFrameBytes, 23);
    queue(stream, 0, 2 * kFrameBytes);
    UpdateVideo(&video, frameSurface);
    video.SetPaused(true);
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ(video.UsedSpace(), kFrameBytes) << "a frame was taken while paused";
    RgbImage expected = framePicture(stream, 0, kWidth, kHeight);
    drawExpectedText(expected, kStripTop, "|| AB");
    EXPECT_EQ("", differenceFromScreen(expected));
    video.SetPaused(false);
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ("", differenceFromScreen(expectedWindow(stream, kFrameBytes, "AB")));
}

// After a resize the redraw shows the first 480 x 240 pixels of the buffer as
// 480-pixel rows at the top left (what lies right of them is whatever the new
// mode started with).
TEST_F(PresentationTest, RedrawAfterAResizeUsesTheFirstModesGeometry) {
    std::vector<unsigned char> stream = makeStream(kFrameBytes, 13);
    queue(stream, 0, kFrameBytes);
    UpdateVideo(&video, frameSurface);
    pushKey(SDLK_RIGHT);
    DoEvents(&video, frameSurface, requests);
    ASSERT_EQ(video.Screen()->w, 496);
    RgbImage expected = filledPicture(496, kHeight, 0, 0, 0);
    RgbImage frame = framePicture(stream, 0, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) std::memcpy(&expected.rgb[y * 496 * 3], frame.at(0, y), kWidth * 3);
    drawExpectedText(expected, kStripTop, "AB");
    EXPECT_EQ("", differenceFromScreen(expected, kWidth));

    // The next frame is frameBytes of the new size, taken where the last one ended.
    EXPECT_EQ(video.FrameBytes(), 496u * 240 * 4);
    std::vector<unsigned char> next = makeStream(496 * 240 * 4, 17);
    queue(next, 0, next.size());
    UpdateVideo(&video, frameSurface);
    RgbImage nextExpected = framePicture(next, 0, 496, kHeight);
    drawExpectedText(nextExpected, kStripTop, "AB");
    EXPECT_EQ("", differenceFromScreen(nextExpected));
}

TEST_F(PresentationTest, OtherEventsAreTakenAndChangeNothing) {
    struct EventRow {
        const char* name;
        Uint8 type;
    };
    const EventRow rows[] = {{"key release", SDL_KEYUP},
                             {"mouse motion", SDL_MOUSEMOTION},
                             {"focus change", SDL_ACTIVEEVENT}};
    for (const EventRow& row : rows) {
        SCOPED_TRACE(row.name);
        paintScreen(0, 128, 0);
        SDL_Event event{};
        event.type = row.type;
        if (row.type == SDL_KEYUP) {
            event.key.type = SDL_KEYUP;
            event.key.keysym.sym = SDLK_q;
        }
        ASSERT_EQ(SDL_PushEvent(&event), 0);
        EXPECT_EQ(DoEvents(&video, frameSurface, requests), 0);
        EXPECT_EQ(pendingEvents(), 0);
        EXPECT_EQ(video.shouldQuit(), 0);
        EXPECT_EQ(video.Width(), kWidth);
        EXPECT_EQ(video.Height(), kHeight);
        EXPECT_EQ("", differenceFromScreen(filledPicture(kWidth, kHeight, 0, 128, 0)));
    }
    // No event at all: nothing drawn either.
    EXPECT_EQ(DoEvents(&video, frameSurface, requests), 0);
    EXPECT_EQ("", differenceFromScreen(filledPicture(kWidth, kHeight, 0, 128, 0)));
}

TEST_F(PresentationTest, OneEventPerCall) {
    pushKey(SDLK_RIGHT);
    pushKey(SDLK_RIGHT);
    DoEvents(&video, frameSurface, requests);
    EXPECT_EQ(video.Width(), 496);
    EXPECT_EQ(pendingEvents(), 1);
    DoEvents(&video, frameSurface, requests);
    EXPECT_EQ(video.Width(), 512);
}

// ---- picture styles ----

// The window as a picture of `style` at `offset` of the stream must show it,
// with the path over the strip.
RgbImage expectedStyled(const std::string& style, const std::vector<unsigned char>& stream, size_t offset,
                        int width = kWidth, int height = kHeight) {
    RgbImage picture = display_testing::styledPicture(style, stream.data(), offset, width, height);
    drawExpectedText(picture, height - 20, "AB");
    return picture;
}

TEST_F(PresentationTest, EachStyleBuildsItsPictureFromTheQueuedBytes) {
    struct Row {
        PictureStyle style;
        const char* name;
        uint32_t frameBytes;
    };
    const Row rows[] = {
        {PictureStyle::Rgb, "rgb", 345600},   {PictureStyle::Gray, "gray", 115200}, {PictureStyle::Class, "class", 115200},
        {PictureStyle::Bits, "bits", 14400}, {PictureStyle::Pairs, "pairs", 115200}};
    const std::vector<unsigned char> stream = display_testing::byteClassRuns(2 * 345600);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        video.FlushQueue();
        video.SetStyle(row.style);
        EXPECT_EQ(video.FrameBytes(), row.frameBytes);
        queue(stream, 0, row.frameBytes - 1);
        EXPECT_FALSE(video.PictureReady());
        queue(stream, row.frameBytes - 1, row.frameBytes + 1);
        UpdateVideo(&video, frameSurface);
        EXPECT_EQ("", differenceFromScreen(expectedStyled(row.name, stream, 0)));
        UpdateVideo(&video, frameSurface);
        EXPECT_EQ("", differenceFromScreen(expectedStyled(row.name, stream, row.frameBytes)));
        EXPECT_EQ(video.UsedSpace(), 0u);
    }
}

// The levels of a picture's bytes are those of the blocks that hold them,
// counted from each file's start; a picture whose last block goes on past it
// waits until that block is whole, and the next picture begins with the rest
// of it.
TEST_F(PresentationTest, EntropyColoursEachBlockAndAPictureWaitsForItsLastBlock) {
    // A file of 100 bytes, then one whose blocks of 256 are each of one kind:
    // zeros, a few values, random bytes, text.
    const std::vector<unsigned char> first = makeStream(100, 3);
    const std::vector<unsigned char> random = makeStream(2 * kFrameBytes, 29);
    const std::vector<unsigned char> text = display_testing::byteClassRuns(256 * 7);
    std::vector<unsigned char> second;
    for (size_t block = 0; second.size() < 2 * 115200; ++block) {
        const size_t at = second.size();
        switch (block % 4) {
            case 0: second.insert(second.end(), 256, 0); break;
            case 1: for (int i = 0; i < 256; ++i) second.push_back(static_cast<unsigned char>(i % 5)); break;
            case 2: second.insert(second.end(), random.begin() + at, random.begin() + at + 256); break;
            default: second.insert(second.end(), text.begin() + (at % 1536), text.begin() + (at % 1536) + 256); break;
        }
    }
    std::vector<unsigned char> stream = first;
    stream.insert(stream.end(), second.begin(), second.end());
    stream.resize(2 * 115200);  // the second file ends with the second picture, in a short block
    // The expected picture, from the test's own levels, block by block.
    auto expectedAt = [&](size_t offset) {
        RgbImage picture = filledPicture(kWidth, kHeight, 0, 0, 0);
        for (size_t pixel = 0; pixel < size_t(kWidth) * kHeight; ++pixel) {
            const size_t at = offset + pixel;
            const size_t blockStart = at < 100 ? 0 : 100 + (at - 100) / 256 * 256;
            const size_t blockEnd = at < 100 ? 100 : std::min(blockStart + 256, stream.size());
            display_testing::rampColour(display_testing::entropyLevel(&stream[blockStart], blockEnd - blockStart),
                                        &picture.rgb[pixel * 3]);
        }
        drawExpectedText(picture, kStripTop, "AB");
        return picture;
    };

    video.SetStyle(PictureStyle::Entropy);
    queue(stream, 0, 100);
    video.EndOfFile();
    queue(stream, 100, 115200 - 100);
    EXPECT_EQ(video.UsedSpace(), 115200u);
    EXPECT_FALSE(video.PictureReady()) << "the block that holds the picture's last byte is not whole yet";
    paintScreen(0, 0, 255);
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ(video.UsedSpace(), 115200u) << "a picture was taken before its last block was whole";
    queue(stream, 115200, 115200);
    ASSERT_TRUE(video.PictureReady());
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ("", differenceFromScreen(expectedAt(0)));
    video.EndOfFile();
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ("", differenceFromScreen(expectedAt(115200))) << "the straddling block goes on in the next picture";
}

// v steps through the styles; the picture on screen stays, and the next one,
// in the new style, begins with the byte after the last one shown. Resizing
// in a style gives a picture of the new size in that style.
TEST_F(PresentationTest, VSwitchesTheStyleFromTheNextPictureWithoutLosingAByte) {
    const std::vector<unsigned char> stream = display_testing::byteClassRuns(4 * kFrameBytes);
    queue(stream, 0, 3 * kFrameBytes);
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ("", differenceFromScreen(expectedStyled("rgbx", stream, 0)));
    size_t shownEnd = kFrameBytes;
    struct Step {
        const char* name;
        uint32_t frameBytes;
    };
    for (const Step& step : {Step{"rgb", 345600}, Step{"gray", 115200}, Step{"class", 115200}}) {
        SCOPED_TRACE(step.name);
        const RgbImage before = readSurface(video.Screen());
        pushKey(SDLK_v);
        EXPECT_EQ(DoEvents(&video, frameSurface, requests), 1);
        EXPECT_STREQ(StyleRow(video.Style()).name, step.name);
        EXPECT_EQ(video.FrameBytes(), step.frameBytes);
        EXPECT_EQ("", firstDifference(before, readSurface(video.Screen()), 0, kHeight)) << "v redrew the picture";
        UpdateVideo(&video, frameSurface);
        EXPECT_EQ("", differenceFromScreen(expectedStyled(step.name, stream, shownEnd)));
        shownEnd += step.frameBytes;
    }
    pushKey(SDLK_RIGHT);
    DoEvents(&video, frameSurface, requests);
    ASSERT_EQ(video.FrameBytes(), 496u * kHeight);
    queue(stream, 3 * kFrameBytes, 496 * kHeight);
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ("", differenceFromScreen(expectedStyled("class", stream, shownEnd, 496, kHeight)));
    for (const char* name : {"entropy", "bits", "pairs", "rgbx"}) {
        pushKey(SDLK_v);
        DoEvents(&video, frameSurface, requests);
        EXPECT_STREQ(StyleRow(video.Style()).name, name);
    }
    EXPECT_EQ(video.FrameBytes(), 496u * kHeight * 4);
}

// ---- picture layouts ----

// "" when the screen, width x height, shows the pixels numbered from `first`
// along a curve: each number once (but where the path "AB" covers them), each
// a neighbour of the one before, a run of 256 within a small box.
std::string curveProblem(SDL_Surface* screen, uint32_t first) {
    const RgbImage shot = readSurface(screen);
    const display_testing::NumberedPicture read =
        display_testing::readNumberedPicture(shot, first, display_testing::textCover(shot.width, shot.height, "AB"));
    if (!read.problem.empty()) return read.problem;
    const display_testing::OrderCheck check = display_testing::checkOrder(read.order, shot.width, shot.height);
    if (!check.problem.empty()) return check.problem;
    const int box = display_testing::runBoxAt95thPercentile(read.order, 256);
    return box <= 40 ? "" : "runs of 256 spread over " + std::to_string(box) + " pixels";
}

std::vector<unsigned char> numberedStream(size_t pixels) {
    const std::string bytes = display_testing::numberedPixels(0, pixels);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// l switches the layout; the picture on screen stays, and the next one,
// along the curve, begins with the byte after the last one shown and takes
// as many bytes as in rows. A resize makes the curve of the new size, and a
// second l goes back to rows.
TEST_F(PresentationTest, LSwitchesTheLayoutFromTheNextPictureWithoutLosingAByte) {
    constexpr size_t kWideBytes = 496 * kHeight * 4;
    const std::vector<unsigned char> stream = numberedStream((3 * kFrameBytes + 2 * kWideBytes) / 4);
    queue(stream, 0, 3 * kFrameBytes);
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ("", differenceFromScreen(expectedWindow(stream, 0, "AB")));
    const RgbImage before = readSurface(video.Screen());
    pushKey(SDLK_l);
    EXPECT_EQ(DoEvents(&video, frameSurface, requests), 1);
    EXPECT_EQ(video.Layout(), PictureLayout::Hilbert);
    EXPECT_EQ(video.FrameBytes(), kFrameBytes) << "the layout changed the pace";
    EXPECT_EQ("", firstDifference(before, readSurface(video.Screen()), 0, kHeight)) << "l redrew the picture";
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ("", curveProblem(video.Screen(), kWidth * kHeight));

    pushKey(SDLK_RIGHT);
    DoEvents(&video, frameSurface, requests);
    queue(stream, 3 * kFrameBytes, 2 * kWideBytes);
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ("", curveProblem(video.Screen(), 2 * kWidth * kHeight)) << "after the resize";

    pushKey(SDLK_l);
    DoEvents(&video, frameSurface, requests);
    EXPECT_EQ(video.Layout(), PictureLayout::Rows);
    UpdateVideo(&video, frameSurface);
    RgbImage inRows = framePicture(stream, 2 * kFrameBytes + kWideBytes, 496, kHeight);
    drawExpectedText(inRows, kStripTop, "AB");
    EXPECT_EQ("", differenceFromScreen(inRows));
}

// ---- partial pictures ----

// The partial picture of the first `count` bytes of `stream` in `style`: the
// style's picture of those bytes followed by zeros, the path over the strip.
RgbImage expectedPartial(const std::string& style, const std::vector<unsigned char>& stream, size_t count,
                         size_t pictureBytes) {
    std::vector<unsigned char> padded(stream.begin(), stream.begin() + long(count));
    padded.resize(pictureBytes, 0);
    return expectedStyled(style, padded, 0);
}

// While no whole picture is queued, the part of it that is can be shown:
// the bytes there are in the present style, the rest black, a pixel whose
// bytes are only partly there with the rest of them zero. Its bytes stay
// queued: the whole picture, once they have all come, begins with them.
TEST_F(PresentationTest, APartialPictureShowsTheBytesThereAreAndTheWholeOneBeginsWithThem) {
    struct Row {
        PictureStyle style;
        const char* name;
        size_t count;
    };
    const Row rows[] = {
        {PictureStyle::Rgbx, "rgbx", 1},     {PictureStyle::Rgbx, "rgbx", 200000},
        {PictureStyle::Rgbx, "rgbx", 460799}, {PictureStyle::Rgb, "rgb", 1000},
        {PictureStyle::Rgb, "rgb", 1001},    {PictureStyle::Gray, "gray", 5000},
        {PictureStyle::Class, "class", 70001},
    };
    const std::vector<unsigned char> stream = display_testing::byteClassRuns(kFrameBytes);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(row.count) + " bytes");
        video.FlushQueue();
        video.SetStyle(row.style);
        const uint64_t start = video.QueueStart();
        EXPECT_FALSE(video.PartialPictureWaiting()) << "nothing queued";
        queue(stream, 0, row.count);
        ASSERT_TRUE(video.PartialPictureWaiting());
        paintScreen(0, 0, 255);
        EXPECT_EQ(video.BuildPartialPicture(), row.count);
        PutPictureOnScreen(&video);
        EXPECT_EQ("", differenceFromScreen(expectedPartial(row.name, stream, row.count, video.FrameBytes())));
        EXPECT_EQ(video.UsedSpace(), row.count) << "the partial picture took its bytes";
        EXPECT_EQ(video.ShownStart(), start);
        EXPECT_EQ(video.ShownBytes(), row.count);
        EXPECT_FALSE(video.PartialPictureWaiting()) << "the same bytes are shown already";
        queue(stream, row.count, 1);
        EXPECT_TRUE(video.PartialPictureWaiting() || video.PictureReady()) << "a byte more is to be shown";
        queue(stream, row.count + 1, video.FrameBytes() - row.count - 1);
        ASSERT_TRUE(video.PictureReady());
        EXPECT_FALSE(video.PartialPictureWaiting());
        UpdateVideo(&video, frameSurface);
        EXPECT_EQ("", differenceFromScreen(expectedStyled(row.name, stream, 0)));
        EXPECT_EQ(video.ShownStart(), start) << "the whole picture begins where the partial one did";
        EXPECT_EQ(video.UsedSpace(), 0u);
    }
}

// In the entropy style a partial picture shows the bytes whose blocks are
// whole, in their blocks' levels; those of the block still being filled
// wait, black, until it is whole (256 bytes, or its file's end).
TEST_F(PresentationTest, APartialEntropyPictureShowsTheLevelsKnown) {
    const std::vector<unsigned char> first = makeStream(100, 3);
    const std::vector<unsigned char> text = display_testing::byteClassRuns(300);
    std::vector<unsigned char> stream = first;
    stream.insert(stream.end(), text.begin(), text.end());
    // The levels of the first `known` bytes, block by block, the rest black.
    auto expectedKnown = [&](size_t known) {
        RgbImage picture = filledPicture(kWidth, kHeight, 0, 0, 0);
        for (size_t at = 0; at < known; ++at) {
            const size_t blockStart = at < 100 ? 0 : 100 + (at - 100) / 256 * 256;
            const size_t blockEnd = at < 100 ? 100 : std::min(blockStart + 256, stream.size());
            display_testing::rampColour(display_testing::entropyLevel(&stream[blockStart], blockEnd - blockStart),
                                        &picture.rgb[at * 3]);
        }
        drawExpectedText(picture, kStripTop, "AB");
        return picture;
    };
    video.SetStyle(PictureStyle::Entropy);
    queue(stream, 0, 100);
    video.EndOfFile();
    queue(stream, 100, 300);
    ASSERT_TRUE(video.PartialPictureWaiting());
    EXPECT_EQ(video.BuildPartialPicture(), 356u) << "the first file and one whole block of the second";
    PutPictureOnScreen(&video);
    EXPECT_EQ("", differenceFromScreen(expectedKnown(356)));
    EXPECT_FALSE(video.PartialPictureWaiting());
    video.EndOfFile();
    ASSERT_TRUE(video.PartialPictureWaiting()) << "the last block is whole at the file's end";
    EXPECT_EQ(video.BuildPartialPicture(), 400u);
    PutPictureOnScreen(&video);
    EXPECT_EQ("", differenceFromScreen(expectedKnown(400)));
    EXPECT_EQ(video.UsedSpace(), 400u);

    // Built from more than a picture's bytes, it is the whole picture as it
    // will be taken: a block that goes on past the picture measured whole.
    const std::vector<unsigned char> more = makeStream(2 * 115200, 41);
    queue(more, 0, more.size());
    video.EndOfFile();
    ASSERT_TRUE(video.PictureReady());
    EXPECT_EQ(video.BuildPartialPicture(), 115200u);
    PutPictureOnScreen(&video);
    const RgbImage built = readSurface(video.Screen());
    paintScreen(0, 0, 255);
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ("", firstDifference(readSurface(video.Screen()), built, 0, kHeight));
}

// Along the curve, a partial picture's pixels are where the whole picture's
// first pixels are: the whole picture of numbered pixels, but black from
// the first number it does not have on.
TEST_F(PresentationTest, APartialPictureAlongTheCurvePutsItsPixelsWhereTheWholeOnesGo) {
    const std::vector<unsigned char> stream = numberedStream(kFrameBytes / 4);
    video.SetLayout(PictureLayout::Hilbert);
    const uint32_t count = 5000 * 4 + 2;  // a last pixel of two bytes of three
    queue(stream, 0, count);
    video.BuildPartialPicture();
    PutPictureOnScreen(&video);
    const RgbImage partial = readSurface(video.Screen());
    queue(stream, count, kFrameBytes - count);
    UpdateVideo(&video, frameSurface);
    RgbImage expected = readSurface(video.Screen());
    for (int y = 0; y < kStripTop; ++y)
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* pixel = &expected.rgb[(size_t(y) * kWidth + x) * 3];
            const uint32_t number = uint32_t(pixel[0]) << 16 | uint32_t(pixel[1]) << 8 | pixel[2];
            if (number > 5000) pixel[0] = pixel[1] = pixel[2] = 0;
            if (number == 5000) pixel[2] = 0;  // its blue byte has not come
        }
    EXPECT_EQ("", firstDifference(expected, partial, 0, kStripTop));
}

// One picture a call: when more than eight whole pictures would still wait,
// the bytes come faster than the pictures can be shown, and the oldest are
// passed over.
TEST_F(PresentationTest, PicturesThatFallBehindThePaceArePassedOver) {
    video.SetStyle(PictureStyle::Gray);
    video.ReInit(100, 100);
    const uint32_t pictureBytes = 10000;
    ASSERT_EQ(video.FrameBytes(), pictureBytes);
    const std::vector<unsigned char> stream = makeStream(12 * pictureBytes, 31);
    queue(stream, 0, 9 * pictureBytes);
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ(video.UsedSpace(), 8 * pictureBytes) << "eight waiting is not falling behind";
    queue(stream, 9 * pictureBytes, 3 * pictureBytes);
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ(video.UsedSpace(), 8 * pictureBytes) << "of eleven, two are passed over and eight wait";
    EXPECT_EQ("", differenceFromScreen(expectedStyled("gray", stream, 3 * pictureBytes, 100, 100)));
}

// ---- no display surface ----

// After a failed mode change there is nothing to draw on: frames are still
// taken from the queue and keys still act, and the next good mode draws again.
TEST_F(PresentationTest, WithoutADisplaySurfaceNothingIsDrawnAndKeysStillAct) {
    std::vector<unsigned char> stream = makeStream(kFrameBytes * 2, 21);
    queue(stream, 0, kFrameBytes + 10);
    video.DrawInto(nullptr);
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ(video.UsedSpace(), 10u);
    UpdateVideo(&video, frameSurface);
    UpdateFilename(&video, frameSurface);
    UpdateFilename(&video, nullptr);
    EXPECT_EQ(DoEvents(&video, frameSurface, requests), 0);

    pushKey(SDLK_RIGHT);
    EXPECT_EQ(DoEvents(&video, frameSurface, requests), 1);
    ASSERT_NE(video.Screen(), nullptr);
    EXPECT_EQ(video.Width(), 496);
    RgbImage expected = filledPicture(496, kHeight, 0, 0, 0);
    RgbImage frame = framePicture(stream, 0, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) std::memcpy(&expected.rgb[y * 496 * 3], frame.at(0, y), kWidth * 3);
    drawExpectedText(expected, kStripTop, "AB");
    EXPECT_EQ("", differenceFromScreen(expected, kWidth));

    video.DrawInto(nullptr);
    pushKey(SDLK_q);
    EXPECT_EQ(DoEvents(&video, frameSurface, requests), 1);
    EXPECT_EQ(video.shouldQuit(), 1);
}

// ---- moves and the map band ----

// The seek keys and b ask the main loop for a move, in the order pressed,
// each press once; a left click on the band asks to play from its column.
// A click below the band, another button, or a click while the band is
// hidden asks for nothing. None of them draws.
TEST_F(PresentationTest, SeekKeysAndClicksOnTheBandAskForMovesInOrder) {
    using Kind = MoveRequest::Kind;
    auto pushClick = [](int x, int y, Uint8 button) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = button;
        event.button.state = SDL_PRESSED;
        event.button.x = Uint16(x);
        event.button.y = Uint16(y);
        ASSERT_EQ(SDL_PushEvent(&event), 0);
    };
    paintScreen(0, 0, 255);
    for (SDLKey key : {SDLK_PERIOD, SDLK_COMMA, SDLK_PAGEDOWN, SDLK_PAGEUP, SDLK_HOME, SDLK_b, SDLK_PERIOD})
        pushKey(key);
    pushClick(360, 4, SDL_BUTTON_LEFT);  // the band is hidden
    EXPECT_EQ(DoAllEvents(&video, frameSurface, requests), 7);
    video.SetMapShown(true);
    pushClick(360, 4, SDL_BUTTON_LEFT);
    pushClick(0, 0, SDL_BUTTON_LEFT);
    pushClick(479, 7, SDL_BUTTON_LEFT);
    pushClick(200, 8, SDL_BUTTON_LEFT);   // below the band
    pushClick(200, 3, SDL_BUTTON_RIGHT);  // another button
    EXPECT_EQ(DoAllEvents(&video, frameSurface, requests), 0);
    const std::vector<std::tuple<Kind, int64_t, int64_t>> expected = {
        {Kind::BySeconds, 10, 0}, {Kind::BySeconds, -10, 0}, {Kind::BySeconds, 60, 0},   {Kind::BySeconds, -60, 0},
        {Kind::ToStart, 0, 0},    {Kind::PreviousFile, 0, 0}, {Kind::BySeconds, 10, 0},  {Kind::ToColumn, 360, kWidth},
        {Kind::ToColumn, 0, kWidth}, {Kind::ToColumn, 479, kWidth},
    };
    std::vector<std::tuple<Kind, int64_t, int64_t>> asked;
    for (const MoveRequest& move : requests.moves) asked.emplace_back(move.kind, move.amount, move.of);
    EXPECT_EQ(asked, expected);
    EXPECT_EQ("", differenceFromScreen(filledPicture(kWidth, kHeight, 0, 0, 255))) << "a move key drew";
}

// The band over the picture: each column in the entropy ramp's colour of its
// measured level (grey while not measured for this width), the marker two
// white columns where play is heard; the picture's own rows come back when
// t hides it, and the help panel sits below it while it is shown.
TEST_F(PresentationTest, MapBandShowsTheMeasuredColumnsAndWherePlayIsOverThePicture) {
    testing_support::TempDir dir;
    std::vector<unsigned char> bytes(2000000, 0);
    const std::vector<unsigned char> noise = makeStream(1200000, 31);
    std::copy(noise.begin(), noise.end(), bytes.begin() + 800000);
    testing_support::writeFile(dir / "file", std::string(bytes.begin(), bytes.end()));
    const int fd = open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    // The band as it must look: `levels` from the sampler (which its own
    // test checks), the marker at `markerColumn`.
    auto expectedBand = [&](RgbImage picture, int markerColumn, bool measured) {
        for (int x = 0; x < kWidth; ++x) {
            unsigned char rgb[3] = {64, 64, 64};
            if (measured) display_testing::rampColour(video.Map().Level(x), rgb);
            if (x == markerColumn || x == markerColumn + 1) rgb[0] = rgb[1] = rgb[2] = 255;
            for (int y = 0; y < 8; ++y) std::copy_n(rgb, 3, picture.at(x, y));
        }
        return picture;
    };
    const std::vector<unsigned char> stream = makeStream(2 * kFrameBytes, 37);
    queue(stream, 0, kFrameBytes);
    video.SetMapShown(true);
    video.SetMapPlace(bytes.size(), 1500000);  // three quarters: column 360
    video.Map().Measure(fd, bytes.size(), 1, 100);  // measured for another width: grey
    ASSERT_TRUE(video.Map().WaitUntilComplete(std::chrono::seconds(60)));
    UpdateVideo(&video, frameSurface);
    const RgbImage picture = expectedWindow(stream, 0, "AB");
    EXPECT_EQ("", differenceFromScreen(expectedBand(picture, 360, false))) << "not measured for this width";

    video.Map().Measure(fd, bytes.size(), 1, kWidth);
    ASSERT_TRUE(video.Map().WaitUntilComplete(std::chrono::seconds(60)));
    EXPECT_EQ(video.Map().Level(10), 0) << "zeros";
    EXPECT_GE(video.Map().Level(400), 200) << "noise";
    EXPECT_TRUE(MapBandOutOfDate(&video));
    UpdateMapBand(&video);
    EXPECT_EQ("", differenceFromScreen(expectedBand(picture, 360, true)));
    EXPECT_FALSE(MapBandOutOfDate(&video));
    video.SetMapPlace(bytes.size(), bytes.size());  // the end: the marker stays within the window
    SDL_Delay(kMapMarkerStepMs);     // the marker moves at most this often
    EXPECT_TRUE(UpdateMapBand(&video));
    EXPECT_EQ("", differenceFromScreen(expectedBand(picture, kWidth - 2, true)));

    pushKey(SDLK_t);
    EXPECT_EQ(DoEvents(&video, frameSurface, requests), 1);
    EXPECT_FALSE(video.MapShown());
    EXPECT_EQ("", differenceFromScreen(picture)) << "hiding the band put the picture back";

    // Shown again, with the help panel below it.
    pushKey(SDLK_h);
    pushKey(SDLK_t);
    EXPECT_EQ(DoAllEvents(&video, frameSurface, requests), 2);
    const RgbImage panel = display_testing::expectedHelpPanel();
    RgbImage withBoth = expectedBand(picture, kWidth - 2, true);
    // Below the band the panel is cut at the strip's top when it is taller
    // than the room left.
    const int panelRows = std::min(panel.height, kHeight - 20 - 8);
    for (int y = 0; y < panelRows; ++y)
        std::copy_n(panel.at(0, y), size_t(panel.width) * 3, withBoth.at(0, y + 8));
    EXPECT_EQ("", differenceFromScreen(withBoth));
    queue(stream, kFrameBytes, kFrameBytes);
    UpdateVideo(&video, frameSurface);  // the next picture: both drawn over it again
    RgbImage next = expectedBand(expectedWindow(stream, kFrameBytes, "AB"), kWidth - 2, true);
    for (int y = 0; y < panelRows; ++y) std::copy_n(panel.at(0, y), size_t(panel.width) * 3, next.at(0, y + 8));
    EXPECT_EQ("", differenceFromScreen(next));
    pushKey(SDLK_t);
    pushKey(SDLK_h);
    EXPECT_EQ(DoAllEvents(&video, frameSurface, requests), 2);
    EXPECT_EQ("", differenceFromScreen(expectedWindow(stream, kFrameBytes, "AB"))) << "both hidden";
    close(fd);
}

// SDL's video could not start at all: every call must come back without drawing.
TEST(PresentationWithoutVideo, NothingCrashesWhenVideoNeverStarted) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    DataVideo video;
    testing::internal::CaptureStderr();
    video.Init(480, 240, 32);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(video.Screen(), nullptr);
    video.setFilename("/some/path");
    SDL_Surface* frameSurface = CreateFrameSurface(video.Pixels(), 480, 240, 32);
    std::vector<unsigned char> stream = makeStream(kFrameBytes, 1);
    ASSERT_EQ(video.FifoWrite(stream.data(), kFrameBytes), static_cast<int>(kFrameBytes));
    UpdateVideo(&video, frameSurface);
    EXPECT_EQ(video.UsedSpace(), 0u);
    UpdateFilename(&video, frameSurface);
    KeyRequests requests;
    EXPECT_EQ(DoEvents(&video, frameSurface, requests), 0);
    SDL_FreeSurface(frameSurface);
    SDL_Quit();
}

}  // namespace

// The display record under SDL's dummy video driver: defaults, the clamps of
// Init and ReInit, fullscreen flags, the video queue and the stored path.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "child.h"
#include "data_video.h"
#include "display_test_support.h"
#include "font.h"
#include "font_image.h"
#include "process.h"
#include "temp_dir.h"

namespace {

class DataVideoTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(DataVideoTest, ConstructorDefaultsAndFontBeforeAnyVideo) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    DataVideo video;
    EXPECT_EQ(video.Width(), 800);
    EXPECT_EQ(video.Height(), 600);
    EXPECT_EQ(video.Depth(), 32);
    EXPECT_EQ(video.FrameBytes(), 1920000u);
    EXPECT_EQ(video.shouldQuit(), 0);
    EXPECT_EQ(video.Fullscreen(), 0);
    EXPECT_EQ(video.VideoFlags(), uint32_t(SDL_RESIZABLE));
    EXPECT_EQ(video.FreeSpace(), 2880000u);
    EXPECT_EQ(video.UsedSpace(), 0u);
    ASSERT_NE(video.Pixels(), nullptr);
    // The whole buffer is usable: a largest frame can be written into it.
    std::memset(video.Pixels(), 0xAB, 1920000);

    ASSERT_NE(video.FontSurface(), nullptr);
    EXPECT_EQ(video.FontSurface()->w, 1135);
    EXPECT_EQ(video.FontSurface()->h, 15);
    EXPECT_EQ(video.FontSurface()->pitch, 4540);
    EXPECT_EQ(video.FontSurface()->pixels, static_cast<const void*>(FONT_pixel_data));
    EXPECT_EQ(InternalFont.surface, video.FontSurface());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "installing the font must not need the video";
}

// Whatever the machine's byte order, the font surface must read the image's
// bytes as red, green, blue, alpha.
TEST_F(DataVideoTest, FontSurfaceReadsImageBytesInOrder) {
    DataVideo video;
    SDL_Surface* font = video.FontSurface();
    ASSERT_NE(font, nullptr);
    int checked = 0;
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 1135; ++x) {
            const unsigned char* bytes = &FONT_pixel_data[(y * 1135 + x) * 4];
            Uint32 value = *reinterpret_cast<const Uint32*>(bytes);
            Uint8 r, g, b, a;
            SDL_GetRGBA(value, font->format, &r, &g, &b, &a);
            if (r != bytes[0] || g != bytes[1] || b != bytes[2] || a != bytes[3]) {
                ADD_FAILURE() << "pixel (" << x << "," << y << ")";
                return;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 1135 * 15);
}

struct InitRow {
    int w, h, depth;
    int width, height, expectedDepth;
    uint32_t frameBytes;
};

TEST_F(DataVideoTest, InitClampsAndOpensTitledWindow) {
    const InitRow rows[] = {
        {480, 240, 32, 480, 240, 32, 460800},
        {50, 1000, 8, 100, 1000, 16, 200000},
        {801, 99, 33, 801, 100, 32, 320400},
        {800, 600, 24, 800, 600, 24, 1440000},
        {7681, 4321, 16, 7680, 4320, 16, 66355200},
        {-5, -5, -5, 100, 100, 16, 20000},
    };
    for (const InitRow& row : rows) {
        SCOPED_TRACE("Init(" + std::to_string(row.w) + "," + std::to_string(row.h) + "," +
                     std::to_string(row.depth) + ")");
        DataVideo video;
        video.Init(row.w, row.h, row.depth);
        EXPECT_EQ(video.Width(), row.width);
        EXPECT_EQ(video.Height(), row.height);
        EXPECT_EQ(video.Depth(), row.expectedDepth);
        EXPECT_EQ(video.FrameBytes(), row.frameBytes);
        ASSERT_NE(video.Screen(), nullptr);
        EXPECT_EQ(video.Screen()->w, row.width);
        EXPECT_EQ(video.Screen()->h, row.height);
        EXPECT_EQ(video.Screen(), SDL_GetVideoSurface());
        EXPECT_NE(video.VideoFlags() & SDL_RESIZABLE, 0u) << "the window can be resized with the mouse";
        char* title = nullptr;
        char* icon = nullptr;
        SDL_WM_GetCaption(&title, &icon);
        EXPECT_STREQ(title, "Noisebox");
        EXPECT_STREQ(icon, "Noisebox");
        SDL_Quit();
    }
}

// A picture takes width x height x the style's bits a pixel / 8 of the
// stream (bits an eighth of gray's); rgbx takes the mode's depth, as it
// always has. The layout changes nothing
// of it: the pictures keep the same pace in rows and along the curve.
TEST_F(DataVideoTest, FrameBytesFollowTheStyleAndTheSizeInEveryLayout) {
    struct Row {
        PictureStyle style;
        const char* name;
        uint32_t at480x240, at800x600, at100x100;
    };
    const Row rows[] = {
        {PictureStyle::Rgbx, "rgbx", 460800, 1920000, 40000},   {PictureStyle::Rgb, "rgb", 345600, 1440000, 30000},
        {PictureStyle::Gray, "gray", 115200, 480000, 10000},    {PictureStyle::Class, "class", 115200, 480000, 10000},
        {PictureStyle::Entropy, "entropy", 115200, 480000, 10000}, {PictureStyle::Bits, "bits", 14400, 60000, 1250},
        {PictureStyle::Pairs, "pairs", 115200, 480000, 10000},
    };
    for (const Row& row : rows)
        for (const PictureLayoutRow& layout : kPictureLayoutRows) {
            SCOPED_TRACE(std::string(row.name) + " in " + layout.name);
            DataVideo video;
            video.SetStyle(row.style);
            video.SetLayout(layout.layout);
            video.Init(480, 240, 32);
            EXPECT_EQ(video.FrameBytes(), row.at480x240);
            video.ReInit(800, 600);
            EXPECT_EQ(video.FrameBytes(), row.at800x600);
            video.ReInit(100, 100);
            EXPECT_EQ(video.FrameBytes(), row.at100x100);
            SDL_Quit();
        }
}

// A video that does not start is reported in one line and left alone: a
// later mode change must not start it either (SDL 1.2's SDL_SetVideoMode
// would, with any driver it finds), so only the size changes.
TEST_F(DataVideoTest, VideoThatDoesNotStartIsReportedAndNotStartedByLaterModes) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    DataVideo video;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(video.Init(480, 240, 32));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(video.Screen(), nullptr);
    EXPECT_EQ(err.rfind("Unable to init SDL: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(video.Width(), 480);
    EXPECT_EQ(video.FrameBytes(), 460800u);

    unsetenv("SDL_VIDEODRIVER");  // SDL left to choose would find a driver
    testing::internal::CaptureStderr();
    video.ReInit(9000, 300);
    video.ToggleFullscreen();
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "a mode change started the video";
    EXPECT_EQ(video.Screen(), nullptr);
    EXPECT_EQ(video.Width(), 7680);
    EXPECT_EQ(video.Height(), 300);
    EXPECT_EQ(video.FrameBytes(), 9216000u);
}

// Which driver SDL's video is asked for: the user's, else X11 alone, and none
// without a DISPLAY. Left to choose, this SDL would take a driver that draws
// on the terminal (libcaca) where X11 fails; so an X server that does not
// answer must leave the video down. Each row runs in a child of its own, as
// SDL's drivers may write to the terminal.
TEST(DataVideoDriver, AsksForTheUsersDriverElseX11AloneAndNoneWithoutADisplay) {
    struct Row {
        const char* name;
        const char* display;  // null: unset
        const char* driver;   // null: unset
        bool opens;
        bool reportsFailure;
    };
    const Row rows[] = {
        {"no DISPLAY: nothing is tried, nothing said", nullptr, nullptr, false, false},
        {"an empty DISPLAY", "", nullptr, false, false},
        {"an X server that does not answer: X11 alone is tried", ":1789", nullptr, false, true},
        {"the user's driver, without a DISPLAY", nullptr, "dummy", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing_support::ChildResult result = testing_support::runInChild([&] {
            if (row.display) setenv("DISPLAY", row.display, 1);
            else unsetenv("DISPLAY");
            if (row.driver) setenv("SDL_VIDEODRIVER", row.driver, 1);
            else unsetenv("SDL_VIDEODRIVER");
            DataVideo video;
            const bool opened = video.Init(480, 240, 32);
            const bool videoUp = SDL_WasInit(SDL_INIT_VIDEO) != 0;
            const char* driverAfter = std::getenv("SDL_VIDEODRIVER");
            std::fprintf(stderr, "driver after: %s\n", driverAfter ? driverAfter : "(unset)");
            return (opened ? 1 : 0) | (videoUp ? 2 : 0) | (opened == (video.Screen() != nullptr) ? 0 : 4);
        });
        EXPECT_EQ(result.status, row.opens ? 3 : 0) << result.err;
        EXPECT_EQ(result.out, "");
        const std::string driverLine = std::string("driver after: ") + (row.driver ? row.driver : "(unset)") + "\n";
        const std::string failure = "Unable to init SDL: ";
        EXPECT_EQ(result.err.rfind(failure, 0) == 0, row.reportsFailure) << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - std::min(result.err.size(), driverLine.size())), driverLine)
            << "the environment was not left as found: " << result.err;
        if (!row.reportsFailure) {
            EXPECT_EQ(result.err, driverLine);
        }
    }
}

struct ReInitRow {
    int w, h;
    int width, height;
    uint32_t frameBytes;
};

TEST_F(DataVideoTest, ReInitClampsKeepsDepthAndSetsTheMode) {
    const ReInitRow rows[] = {
        {84, 240, 100, 240, 96000},
        {816, 608, 816, 608, 1984512},
        {8000, 100, 7680, 100, 3072000},
        {496, 99, 496, 100, 198400},
        {480, 240, 480, 240, 460800},
    };
    DataVideo video;
    video.Init(480, 240, 32);
    for (const ReInitRow& row : rows) {
        SCOPED_TRACE("ReInit(" + std::to_string(row.w) + "," + std::to_string(row.h) + ")");
        video.ReInit(row.w, row.h);
        EXPECT_EQ(video.Width(), row.width);
        EXPECT_EQ(video.Height(), row.height);
        EXPECT_EQ(video.Depth(), 32);
        EXPECT_EQ(video.FrameBytes(), row.frameBytes);
        ASSERT_NE(video.Screen(), nullptr);
        EXPECT_EQ(video.Screen()->w, row.width);
        EXPECT_EQ(video.Screen()->h, row.height);
    }
}

TEST_F(DataVideoTest, ReInitAtTheSameSizeSetsTheModeAgainAndKeepsQueueAndPixels) {
    DataVideo video;
    video.Init(480, 240, 32);
    ASSERT_NE(video.Screen(), nullptr);
    // SDL stamps the display surface's format with a new version on every mode set.
    const unsigned int formatVersionBefore = video.Screen()->format_version;
    std::vector<unsigned char> chunk(1000, 0x5A);
    ASSERT_EQ(video.FifoWrite(chunk.data(), 1000), 1000);
    std::memset(video.Pixels(), 0x33, 4096);
    unsigned char* pixelsBefore = video.Pixels();

    video.ReInit(480, 240);

    ASSERT_NE(video.Screen(), nullptr);
    EXPECT_NE(video.Screen()->format_version, formatVersionBefore);
    EXPECT_EQ(video.UsedSpace(), 1000u);
    EXPECT_EQ(video.Pixels(), pixelsBefore);
    EXPECT_EQ(video.Pixels()[4095], 0x33);
    char* title = nullptr;
    SDL_WM_GetCaption(&title, nullptr);
    EXPECT_STREQ(title, "Noisebox");
}

// SDL's dummy driver knows no screen size: fullscreen then takes the
// window's. The arrow keys in fullscreen change the size the window comes
// back to, not the screen's; a resize from outside does nothing there. In a
// window the last size asked from outside is taken, within the range.
TEST_F(DataVideoTest, ToggleFullscreenFlipsTheFlagsAndComesBackToTheWindowsSize) {
    struct Step {
        const char* what;
        void (*act)(DataVideo& video);
        int fullscreen;
        uint32_t videoFlags;
        int width, height, windowWidth;
    };
    const uint32_t windowed = SDL_RESIZABLE | SDL_ANYFORMAT, full = SDL_FULLSCREEN | SDL_ANYFORMAT;
    const Step steps[] = {
        {"f", [](DataVideo& video) { video.ToggleFullscreen(); }, 1, full, 480, 240, 480},
        {"Right in fullscreen", [](DataVideo& video) { video.ReInit(video.WindowWidth() + 16, 240); }, 1, full, 480,
         240, 496},
        {"a resize in fullscreen",
         [](DataVideo& video) {
             video.AskSize(300, 200);
             EXPECT_FALSE(video.SizeAsked());
         },
         1, full, 480, 240, 496},
        {"f again", [](DataVideo& video) { video.ToggleFullscreen(); }, 0, windowed, 496, 240, 496},
        {"two resizes: the last holds",
         [](DataVideo& video) {
             video.AskSize(640, 400);
             video.AskSize(300, 200);
             EXPECT_TRUE(video.TakeAskedSize());
             EXPECT_FALSE(video.SizeAsked());
         },
         0, windowed, 300, 200, 300},
        {"a resize to the size it has",
         [](DataVideo& video) {
             video.AskSize(300, 200);
             EXPECT_FALSE(video.TakeAskedSize());
         },
         0, windowed, 300, 200, 300},
        {"a resize to 1 x 1",
         [](DataVideo& video) {
             video.AskSize(1, 1);
             EXPECT_TRUE(video.TakeAskedSize());
         },
         0, windowed, 100, 100, 100},
        {"f once more", [](DataVideo& video) { video.ToggleFullscreen(); }, 1, full, 100, 100, 100},
    };
    DataVideo video;
    video.Init(480, 240, 32);
    EXPECT_EQ(video.ScreenWidth(), 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(video);
        EXPECT_EQ(video.Fullscreen(), step.fullscreen);
        EXPECT_EQ(video.VideoFlags(), step.videoFlags);
        EXPECT_EQ(video.Width(), step.width);
        EXPECT_EQ(video.Height(), step.height);
        EXPECT_EQ(video.WindowWidth(), step.windowWidth);
        ASSERT_NE(video.Screen(), nullptr);
        EXPECT_EQ(video.Screen()->w, step.width);
        EXPECT_EQ(video.Screen()->h, step.height);
        EXPECT_EQ((video.Screen()->flags & SDL_FULLSCREEN) != 0, step.fullscreen == 1);
    }
}

// The queue and the buffers a picture is built through are sized for the
// first size and grow with a larger one, keeping what the queue holds: a
// whole picture of the new size fits beside the sound's bytes, and is the
// stream's bytes; in the hilbert layout too. A smaller size keeps the room.
TEST_F(DataVideoTest, StorageGrowsWithTheSizeKeepingWhatIsQueued) {
    const uint32_t soundBytes = 100000, fullHd = 1920 * 1080 * 4;
    const std::vector<unsigned char> stream = display_testing::makeStream(2 * fullHd, 11);
    DataVideo video;
    ASSERT_FALSE(video.SizeQueue(soundBytes).has_value());
    EXPECT_EQ(video.QueueCapacity(), soundBytes + 800u * 600 * 4 + 256);
    ASSERT_EQ(video.FifoWrite(stream.data(), 50000), 50000);

    video.ReInit(1920, 1080);
    EXPECT_EQ(video.Width(), 1920);
    EXPECT_EQ(video.FrameBytes(), fullHd);
    EXPECT_EQ(video.QueueCapacity(), soundBytes + fullHd + 256);
    EXPECT_EQ(video.UsedSpace(), 50000u);
    ASSERT_EQ(video.FifoWrite(stream.data() + 50000, fullHd + soundBytes - 50000), int(fullHd + soundBytes - 50000));
    ASSERT_TRUE(video.PictureReady());
    EXPECT_EQ(video.FifoRead(), fullHd);
    EXPECT_EQ(0, std::memcmp(video.Pixels(), stream.data(), fullHd));

    video.SetLayout(PictureLayout::Hilbert);
    video.ReInit(1024, 1024);
    video.FlushQueue();
    ASSERT_EQ(video.FifoWrite(stream.data(), 1024 * 1024 * 4), 1024 * 1024 * 4);
    EXPECT_EQ(video.FifoRead(), 1024u * 1024 * 4);
    // The n-th pixel at the curve's n-th place, over the whole picture.
    std::vector<uint32_t> places(1024 * 1024);
    WriteHilbertCurve(1024, 1024, places.data());
    size_t misplaced = 0;
    for (size_t pixel = 0; pixel < places.size(); ++pixel)
        misplaced += std::memcmp(video.Pixels() + size_t(places[pixel]) * 4, stream.data() + pixel * 4, 3) != 0;
    EXPECT_EQ(misplaced, 0u);

    video.ReInit(480, 240);
    EXPECT_EQ(video.QueueCapacity(), soundBytes + fullHd + 256);
}

TEST_F(DataVideoTest, QuitIsSticky) {
    DataVideo video;
    EXPECT_EQ(video.shouldQuit(), 0);
    video.Quit();
    EXPECT_EQ(video.shouldQuit(), 1);
    video.Quit();
    EXPECT_EQ(video.shouldQuit(), 1);
}

TEST_F(DataVideoTest, QueueRefusesWhatDoesNotFitAndGivesBytesBackInOrder) {
    DataVideo video;
    std::vector<unsigned char> stream = display_testing::makeStream(2880000, 7);
    ASSERT_EQ(video.FifoWrite(stream.data(), 2879990), 2879990);
    EXPECT_EQ(video.FifoWrite(stream.data() + 2879990, 11), -1);
    EXPECT_EQ(video.UsedSpace(), 2879990u);
    EXPECT_EQ(video.FreeSpace(), 10u);
    ASSERT_EQ(video.FifoWrite(stream.data() + 2879990, 10), 10);
    EXPECT_EQ(video.FreeSpace(), 0u);

    // One frame at the default 800 x 600 x 32 into the pixel buffer.
    EXPECT_EQ(video.FifoRead(), 1920000u);
    EXPECT_EQ(0, std::memcmp(video.Pixels(), stream.data(), 1920000));
    std::vector<unsigned char> rest(1000000);
    unsigned int length = 1000000;
    EXPECT_EQ(video.FifoRead(rest.data(), length), 960000u);
    EXPECT_EQ(length, 960000u);
    EXPECT_EQ(0, std::memcmp(rest.data(), stream.data() + 1920000, 960000));
    EXPECT_EQ(video.UsedSpace(), 0u);
}

TEST_F(DataVideoTest, FrameReadOfAShortQueueDeliversWhatIsThere) {
    DataVideo video;
    std::vector<unsigned char> stream = display_testing::makeStream(100, 3);
    ASSERT_EQ(video.FifoWrite(stream.data(), 100), 100);
    EXPECT_EQ(video.FifoRead(), 100u);
    EXPECT_EQ(0, std::memcmp(video.Pixels(), stream.data(), 100));
    EXPECT_EQ(video.FifoRead(), 0u);
}

// The queue is sized for the sound it is to keep up with: what the sound
// holds, a whole picture of the largest size and the entropy style's last
// block; what was queued goes, and the stream's places go on.
TEST_F(DataVideoTest, SizeQueueMakesRoomForTheSoundBesidesTheLargestPicture) {
    DataVideo video;
    std::vector<unsigned char> stream = display_testing::makeStream(3000, 5);
    ASSERT_EQ(video.FifoWrite(stream.data(), 3000), 3000);
    ASSERT_EQ(video.SizeQueue(9000000), std::nullopt);
    EXPECT_EQ(video.QueueCapacity(), 9000000u + 1920000u + 256u);
    EXPECT_EQ(video.UsedSpace(), 0u);
    EXPECT_EQ(video.FreeSpace(), video.QueueCapacity());
    EXPECT_EQ(video.QueueStart(), 3000u);
    // The whole capacity takes bytes, and gives them back in order.
    std::vector<unsigned char> large = display_testing::makeStream(video.QueueCapacity(), 6);
    ASSERT_EQ(video.FifoWrite(large.data(), unsigned(large.size())), int(large.size()));
    EXPECT_EQ(video.FifoRead(), 1920000u);
    EXPECT_EQ(0, std::memcmp(video.Pixels(), large.data(), 1920000));
    EXPECT_EQ(video.ShownStart(), 3000u);
    EXPECT_EQ(video.QueueStart(), 3000u + 1920000u);
    // Sized again to the same capacity: only what was queued goes.
    ASSERT_EQ(video.SizeQueue(9000000), std::nullopt);
    EXPECT_EQ(video.UsedSpace(), 0u);
    EXPECT_EQ(video.QueueStart(), 3000u + large.size());
    EXPECT_EQ(video.SizeQueue(UINT32_MAX - 1000), std::optional<Message>(Message::NoVideoQueue))
        << "a queue past what a count of bytes holds";
}

// Every byte written has its place in the stream, discarded ones included:
// the queue's oldest, and the first byte of the picture taken, with its
// count. StartStreamAt puts the next byte at another place.
TEST_F(DataVideoTest, StreamPlacesOfTheQueueAndOfThePictureShown) {
    DataVideo video;
    video.ReInit(100, 100);
    const uint32_t picture = 100 * 100 * 4;
    std::vector<unsigned char> stream = display_testing::makeStream(3 * picture, 9);
    EXPECT_EQ(video.QueueStart(), 0u);
    EXPECT_EQ(video.ShownStart(), 0u);
    EXPECT_EQ(video.ShownBytes(), 0u) << "before any picture";
    ASSERT_EQ(video.FifoWrite(stream.data(), 2 * picture + 10), int(2 * picture + 10));
    video.SkipPicture();
    EXPECT_EQ(video.QueueStart(), picture);
    EXPECT_EQ(video.ShownBytes(), 0u) << "a picture passed over is not shown";
    video.FifoRead();
    EXPECT_EQ(video.ShownStart(), picture);
    EXPECT_EQ(video.ShownBytes(), picture);
    EXPECT_EQ(video.BuildPartialPicture(), 10u);
    EXPECT_EQ(video.ShownStart(), 2u * picture);
    EXPECT_EQ(video.ShownBytes(), 10u);
    video.FlushQueue();
    EXPECT_EQ(video.QueueStart(), 2u * picture + 10);
    EXPECT_EQ(video.ShownStart(), 2u * picture) << "the picture on screen stays";
    video.StartStreamAt(5000000);
    ASSERT_EQ(video.FifoWrite(stream.data(), picture), int(picture));
    video.FifoRead();
    EXPECT_EQ(video.ShownStart(), 5000000u);
    EXPECT_EQ(video.QueueStart(), 5000000u + picture);
}

// The path is the strip's (filename_strip_test.cpp); the record forwards it.
TEST_F(DataVideoTest, NullFilenameIsStoredAsEmpty) {
    DataVideo video;
    video.setFilename("/x");
    video.setFilename(nullptr);
    EXPECT_STREQ(video.getFilename(), "");
}

// Without the video queue or the pixel buffer nothing could be shown, and
// every frame would wait forever or be read into a null pointer: the record
// tells which is missing (the client says it, as the driver does, and ends
// with status 1) and stops making the rest.
TEST(DataVideoMemory, MissingQueueOrPixelBufferIsReportedAndEndsWithStatusOne) {
    struct Row {
        const char* name;
        unsigned long long headroom;
        int status;
        const char* out;
        const char* err;
    };
    const Row rows[] = {
        // The 2,880,000-byte queue still fits, the 132,710,400-byte buffer
        // for the largest picture does not.
        {"room for the queue only", 3500000, 1, "", "Couldn't malloc enough space\n"},
        // Then the entropy levels beside the queue (2,880,000 bytes), and for
        // the first size the input a picture is built from, its rows and the
        // hilbert layout's curve (1,920,000 bytes each).
        {"room for the queue and the pixels, not the levels", 137000000, 1, "",
         "Couldn't malloc enough space for the video queue\n"},
        {"room for all but a picture's input", 139500000, 1, "", "Couldn't malloc enough space\n"},
        {"room for all but the curve", 143300000, 1, "", "Couldn't malloc enough space\n"},
        {"room for neither: the queue, allocated first, fails", 1000000, 1, "",
         "Couldn't malloc enough space for the video queue\n"},
        {"room for both", 200000000, 0, "constructed\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing_support::TempDir files;
        testing_support::ProcessOptions options;
        options.env = {"ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0"};
        options.stdoutPath = files / "out";
        options.stderrPath = files / "err";
        testing_support::Process client({PIXEL_BUFFER_LIMIT_CLIENT, std::to_string(row.headroom)}, options);
        EXPECT_EQ(client.waitFor(std::chrono::seconds(20)), std::optional<int>(row.status));
        EXPECT_EQ(testing_support::readFile(files / "out"), row.out);
        EXPECT_EQ(testing_support::readFile(files / "err"), row.err);
    }
}

}  // namespace

// ---- rows of a set width ----

// A picture in rows of a set width takes the rows that fit the picture area
// (the window less the strip and, while shown, the band; in the terminal,
// which gives them rows of their own, all of it) at the largest whole zoom,
// in the style's bytes a pixel; a width the area has no room for is drawn
// as wide as the area; the hilbert layout has no rows.
TEST_F(DataVideoTest, RowsOfASetWidthTakeTheRowsThatFitTheArea) {
    struct Row {
        const char* what;
        PictureStyle style;
        int asked;
        int windowWidth, windowHeight;
        bool band, covers;
        RowFit fit;
        uint32_t frameBytes;
    };
    const Row rows[] = {
        {"101 in gray, 480 x 240", PictureStyle::Gray, 101, 480, 240, false, true, {101, 4, 55}, 101 * 55},
        {"101 in rgb", PictureStyle::Rgb, 101, 480, 240, false, true, {101, 4, 55}, 101 * 55 * 3},
        {"101 in rgbx", PictureStyle::Rgbx, 101, 480, 240, false, true, {101, 4, 55}, 101 * 55 * 4},
        {"101 in entropy", PictureStyle::Entropy, 101, 480, 240, false, true, {101, 4, 55}, 101 * 55},
        {"with the band", PictureStyle::Gray, 101, 480, 240, true, true, {101, 4, 53}, 101 * 53},
        {"in the terminal", PictureStyle::Gray, 101, 480, 240, true, false, {101, 4, 60}, 101 * 60},
        {"wider than the area", PictureStyle::Gray, 300, 200, 240, false, true, {200, 1, 220}, 200 * 220},
        {"one pixel", PictureStyle::Gray, 1, 480, 240, false, true, {1, 220, 1}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DataVideo video;
        video.SetStyle(row.style);
        video.SetMapShown(row.band);
        video.SetCoversPicture(row.covers);
        video.SetRowWidth(RowWidthMode::Set, row.asked);
        video.Init(row.windowWidth, row.windowHeight, 32);
        EXPECT_TRUE(video.RowsShown());
        EXPECT_EQ(video.Rows().rowPixels, row.fit.rowPixels);
        EXPECT_EQ(video.Rows().zoom, row.fit.zoom);
        EXPECT_EQ(video.Rows().rows, row.fit.rows);
        EXPECT_EQ(video.FrameBytes(), row.frameBytes);
        video.SetLayout(PictureLayout::Hilbert);
        EXPECT_FALSE(video.RowsShown());
        EXPECT_EQ(video.FrameBytes(), uint32_t(video.InputBytes(size_t(row.windowWidth * row.windowHeight))));
        video.SetRowWidth(RowWidthMode::Window);
        video.SetLayout(PictureLayout::Rows);
        EXPECT_EQ(video.FrameBytes(), uint32_t(video.InputBytes(size_t(row.windowWidth * row.windowHeight))))
            << "as wide as the window, the pictures fill it as ever";
        SDL_Quit();
    }
}

namespace {

// The gray pixel at (x, y) of the pixel buffer of a window `width` wide.
int grayAt(const DataVideo& video, int x, int y) {
    const unsigned char* pixel = video.Pixels() + (size_t(y) * size_t(video.Width()) + size_t(x)) * 4;
    return pixel[0] == pixel[1] && pixel[1] == pixel[2] ? pixel[0] : -1;
}

// Where the picture's rows put each of the bytes drawn: byte n at row n /
// rowPixels, column n % rowPixels, a square of zoom pixels from the area's
// top; every other pixel black. Returns a description of the first pixel
// that differs.
std::string rowsDifference(const DataVideo& video, const std::vector<unsigned char>& bytes, int rowPixels, int zoom,
                           int top) {
    for (int y = 0; y < video.Height(); ++y)
        for (int x = 0; x < video.Width(); ++x) {
            const int row = (y - top) / zoom, column = x / zoom;
            const size_t n = size_t(row) * size_t(rowPixels) + size_t(column);
            const bool drawn = y >= top && column < rowPixels && n < bytes.size();
            const int expected = drawn ? bytes[n] : 0;
            if (grayAt(video, x, y) != expected)
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       std::to_string(grayAt(video, x, y)) + ", not " + std::to_string(expected);
        }
    return "";
}

}  // namespace

// Each byte is a square of the zoom's side, from the area's top left, the
// rest of the window black; drawn again in other rows, the same bytes.
TEST_F(DataVideoTest, RowsAreZoomedFromTheAreasTopLeftAndDrawnAgainInNewRows) {
    DataVideo video;
    video.SetStyle(PictureStyle::Gray);
    video.SetRowWidth(RowWidthMode::Set, 101);
    video.Init(480, 240, 32);
    std::vector<unsigned char> stream = display_testing::makeStream(101 * 55, 9);
    for (unsigned char& byte : stream) byte = static_cast<unsigned char>(byte | 1);  // none black
    ASSERT_EQ(video.FifoWrite(stream.data(), unsigned(stream.size())), int(stream.size()));
    ASSERT_TRUE(video.PictureReady());
    EXPECT_EQ(video.FifoRead(), 101u * 55u);
    EXPECT_FALSE(video.PictureStale());
    EXPECT_EQ("", rowsDifference(video, stream, 101, 4, 0));

    video.SetRowWidth(RowWidthMode::Set, 50);  // zoom 9, 24 rows: 1,200 of the bytes
    EXPECT_TRUE(video.PictureStale());
    ASSERT_TRUE(video.DrawPictureAgain());
    EXPECT_FALSE(video.PictureStale());
    EXPECT_EQ("", rowsDifference(video, std::vector<unsigned char>(stream.begin(), stream.begin() + 50 * 24), 50, 9, 0));
    video.SetMapShown(true);  // below the band: zoom 9, 23 rows
    ASSERT_TRUE(video.DrawPictureAgain());
    EXPECT_EQ("", rowsDifference(video, std::vector<unsigned char>(stream.begin(), stream.begin() + 50 * 23), 50, 9, 8));
    // At zoom 1 each row is copied whole; rows as wide as the window are
    // built where they lie, over what the last picture left.
    video.SetRowWidth(RowWidthMode::Set, 300);
    ASSERT_TRUE(video.DrawPictureAgain());
    EXPECT_EQ("", rowsDifference(video, stream, 300, 1, 8));
    video.SetRowWidth(RowWidthMode::Set, 480);
    ASSERT_TRUE(video.DrawPictureAgain());
    EXPECT_EQ("", rowsDifference(video, stream, 480, 1, 8));
    video.SetMapShown(false);
    ASSERT_TRUE(video.DrawPictureAgain());
    EXPECT_EQ("", rowsDifference(video, stream, 480, 1, 0));

    video.SetRowWidth(RowWidthMode::Window);  // as wide as the window again, under the strip
    ASSERT_TRUE(video.DrawPictureAgain());
    EXPECT_EQ("", rowsDifference(video, stream, 480, 1, 0)) << "all the bytes, the rest black";
}

// With the width found in each file, a picture ends where the next file
// starts, the next picture begins with that file's first byte in its own
// width, and waits for that width to be found.
TEST_F(DataVideoTest, FoundWidthsHoldFromTheFirstByteOfTheirFile) {
    DataVideo video;
    video.SetStyle(PictureStyle::Gray);
    video.SetRowWidth(RowWidthMode::Auto);
    video.Init(480, 240, 32);
    EXPECT_EQ(video.Rows().rowPixels, 480) << "nothing found yet: the area's width";

    video.MarkFileStart();
    video.SetFoundRecord(303);  // 303 pixels, zoom 1, 220 rows
    EXPECT_EQ(video.FrameBytes(), 303u * 220u);
    std::vector<unsigned char> first = display_testing::makeStream(70000, 4);
    ASSERT_EQ(video.FifoWrite(first.data(), 70000), 70000);
    video.EndOfFile();
    video.MarkFileStart();
    std::vector<unsigned char> second = display_testing::makeStream(10000, 5);
    ASSERT_EQ(video.FifoWrite(second.data(), 10000), 10000);

    EXPECT_EQ(video.PicturesQueued(), 2u) << "a whole picture and the one cut short where the next file starts";
    EXPECT_EQ(video.FifoRead(), 303u * 220u);
    EXPECT_FALSE(video.RowWidthAwaited());
    EXPECT_EQ(video.FifoRead(), 70000u - 303u * 220u);
    EXPECT_TRUE(video.RowWidthAwaited());
    EXPECT_FALSE(video.PictureReady()) << "the next file's width is still to be found";

    video.SetFoundRecord(12);  // 72 pixels in gray: zoom 6, 36 rows
    EXPECT_FALSE(video.RowWidthAwaited());
    EXPECT_EQ(video.Rows().rowPixels, 72);
    EXPECT_EQ(video.FrameBytes(), 72u * 36u);
    EXPECT_EQ(video.PicturesQueued(), 10000u / (72u * 36u));
    EXPECT_EQ(video.FifoRead(), 72u * 36u);
    EXPECT_EQ("", rowsDifference(video, std::vector<unsigned char>(second.begin(), second.begin() + 72 * 36), 72, 6, 0));

    video.SetFoundRecord(0);  // none found for the file being read: the area's width
    EXPECT_EQ(video.Rows().rowPixels, 480);
}

// Dropping the queue (a move, the next file) keeps the widths of what is
// read next: a width already found holds at once.
TEST_F(DataVideoTest, FlushKeepsTheWidthOfTheFileReadNext) {
    DataVideo video;
    video.SetStyle(PictureStyle::Gray);
    video.SetRowWidth(RowWidthMode::Auto);
    video.Init(480, 240, 32);
    std::vector<unsigned char> bytes = display_testing::makeStream(5000, 6);
    ASSERT_EQ(video.FifoWrite(bytes.data(), 5000), 5000);
    video.MarkFileStart();
    video.SetFoundRecord(303);
    ASSERT_EQ(video.FifoWrite(bytes.data(), 5000), 5000);
    EXPECT_EQ(video.Rows().rowPixels, 480);
    video.FlushQueue();
    EXPECT_EQ(video.Rows().rowPixels, 303);
    EXPECT_FALSE(video.RowWidthAwaited());
}

// The window's mode as numbers: sizes asked kept to the range and the
// screen, the depth's range, the fullscreen size and flags, and a size asked
// from outside, the last of several, taken once and ignored in fullscreen.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "window_mode.h"

namespace {

// One size asked: the screen made known (0 for none), the size asked, the size the mode keeps as
// asked, and the size that fits.
struct AskRow {
    const char* name;
    int screenWidth, screenHeight;
    int w, h;
    int askedWidth, askedHeight;
    int fitWidth, fitHeight;
};

TEST(WindowModeTest, SizesAskedAreKeptToTheRangeAndTheScreen) {
    // The kept size is held only to the range, from 100 by 100 up to 7680 by 4320. The fit is also
    // cut to the screen: 2000 by 1000 on a 1024 by 768 screen is kept as asked, but fits as 1024
    // by 768. Even a screen of 80 by 60 fits no less than 100 by 100.
    const AskRow rows[] = {
        {"no screen, within the range", 0, 0, 640, 480, 640, 480, 640, 480},
        {"no screen, below the range", 0, 0, 1, 99, 100, 100, 100, 100},
        {"no screen, above the range", 0, 0, 9000, 5000, 7680, 4320, 7680, 4320},
        {"within the screen", 1024, 768, 640, 480, 640, 480, 640, 480},
        {"exactly the screen", 1024, 768, 1024, 768, 1024, 768, 1024, 768},
        {"larger than the screen", 1024, 768, 2000, 1000, 2000, 1000, 1024, 768},
        {"above the range, on a screen", 1024, 768, 9000, 9000, 7680, 4320, 1024, 768},
        {"a screen below the range", 80, 60, 640, 480, 640, 480, 100, 100},
    };
    for (const AskRow& row : rows) {
        SCOPED_TRACE(row.name);
        WindowMode mode;
        // A screen width of 0 stands for no screen, so KnowScreenSize is never called for those
        // rows.
        if (row.screenWidth > 0) mode.KnowScreenSize(row.screenWidth, row.screenHeight);
        int fitWidth = 0, fitHeight = 0;
        mode.Ask(row.w, row.h, fitWidth, fitHeight);
        EXPECT_EQ(mode.AskedWidth(), row.askedWidth);
        EXPECT_EQ(mode.AskedHeight(), row.askedHeight);
        EXPECT_EQ(fitWidth, row.fitWidth);
        EXPECT_EQ(fitHeight, row.fitHeight);
        // A fresh mode's pictures and window stay 800 wide whatever is asked.
        EXPECT_EQ(mode.Width(), 800) << "asking leaves the pictures' size";
        EXPECT_EQ(mode.WindowWidth(), 800);
    }
}

TEST(WindowModeTest, DepthIsKeptWithinItsRange) {
    // Each pair is the depth set and the depth kept: 8 rises to 16, 64 falls to 32, and 16, 24 and
    // 32 pass unchanged. One mode serves every row, so each SetDepth replaces the last.
    const int rows[][2] = {{8, 16}, {16, 16}, {24, 24}, {32, 32}, {64, 32}};
    WindowMode mode;
    for (const auto& row : rows) {
        SCOPED_TRACE("depth " + std::to_string(row[0]));
        mode.SetDepth(row[0]);
        EXPECT_EQ(mode.Depth(), row[1]);
    }
}

struct FullscreenRow {
    const char* name;
    int screenWidth, screenHeight;
    int width, height;
    int fullWidth, fullHeight;
};

TEST(WindowModeTest, FullscreenTakesTheScreensSizeOrKeepsThePictures) {
    // With no screen known the pictures' size is used. A screen of 9000 by 5000 is cut to the top
    // of the range.
    const FullscreenRow rows[] = {
        {"a known screen", 1920, 1080, 640, 480, 1920, 1080},
        {"no screen known", 0, 0, 640, 480, 640, 480},
        {"a screen beyond the range", 9000, 5000, 640, 480, 7680, 4320},
    };
    for (const FullscreenRow& row : rows) {
        SCOPED_TRACE(row.name);
        WindowMode mode;
        if (row.screenWidth > 0) mode.KnowScreenSize(row.screenWidth, row.screenHeight);
        mode.SetSize(row.width, row.height);
        int w = 0, h = 0;
        mode.FullscreenSize(w, h);
        EXPECT_EQ(w, row.fullWidth);
        EXPECT_EQ(h, row.fullHeight);
    }
}

TEST(WindowModeTest, FlagsFollowFullscreen) {
    WindowMode mode;
    EXPECT_EQ(mode.Fullscreen(), 0);
    // The flags of a fresh mode and of a mode that has left fullscreen differ: SDL_ANYFORMAT is
    // added once fullscreen is set and stays after it is cleared.
    EXPECT_EQ(mode.Flags(), uint32_t(SDL_RESIZABLE)) << "the first window's flags";
    mode.SetFullscreen(true);
    EXPECT_EQ(mode.Fullscreen(), 1);
    EXPECT_EQ(mode.Flags(), uint32_t(SDL_FULLSCREEN | SDL_ANYFORMAT));
    mode.SetFullscreen(false);
    EXPECT_EQ(mode.Fullscreen(), 0);
    EXPECT_EQ(mode.Flags(), uint32_t(SDL_RESIZABLE | SDL_ANYFORMAT));
}

TEST(WindowModeTest, SizeAskedFromOutsideIsTheLastAndIsTakenOnce) {
    WindowMode mode;
    int w = 0, h = 0;
    EXPECT_FALSE(mode.TakeAskedFromOutside(w, h)) << "nothing asked yet";
    mode.AskFromOutside(640, 400);
    // The second ask replaces the first.
    mode.AskFromOutside(300, 200);
    EXPECT_TRUE(mode.SizeAsked());
    ASSERT_TRUE(mode.TakeAskedFromOutside(w, h));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    // Taking the size clears the pending ask.
    EXPECT_FALSE(mode.SizeAsked());
    EXPECT_FALSE(mode.TakeAskedFromOutside(w, h)) << "taken once";

    mode.AskFromOutside(500, 500);
    // Forgetting drops a pending ask without taking it.
    mode.ForgetAskedFromOutside();
    EXPECT_FALSE(mode.TakeAskedFromOutside(w, h)) << "forgotten";

    mode.SetFullscreen(true);
    // In fullscreen an ask from outside is not kept at all.
    mode.AskFromOutside(500, 500);
    EXPECT_FALSE(mode.SizeAsked()) << "a resize from outside means nothing in fullscreen";
}

}  // namespace

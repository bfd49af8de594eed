// Rows of a set width end to end on the real program: a raw RGB file of
// records (101 pixels a row, each column its own colour) lines its columns
// up when the rows are a whole record (found with --width auto in gray, asked
// with --width 101 in rgb, or reached with ] from --width 100), and does not
// at the window's width; random bytes found no width and fill the window's;
// a render holds the same rows.
#include "byte_stream.h"
#include "display_test_support.h"
#include "program_run.h"
#include "writers_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace program_testing;
using namespace std::chrono_literals;

namespace {

constexpr int kRecordPixels = 101;

// 101 pixels a row, each column its own colour, for `rows` rows.
std::string recordFile(int rows) {
    std::mt19937 random(29);
    std::string row;
    for (int x = 0; x < kRecordPixels * 3; ++x) row += char(random() % 200 + 40);  // none black
    std::string bytes;
    for (int y = 0; y < rows; ++y) bytes += row;
    return bytes;
}

// The share of the columns [0, columns) that are at least 90 % one colour
// over the rows [0, rows).
double uniformColumns(const RgbImage& shot, int columns, int rows) {
    int uniform = 0;
    for (int x = 0; x < columns; ++x) {
        std::map<uint32_t, int> counts;
        int most = 0;
        for (int y = 0; y < rows; ++y) {
            const unsigned char* pixel = shot.at(x, y);
            most = std::max(most, ++counts[uint32_t(pixel[0]) << 16 | uint32_t(pixel[1]) << 8 | pixel[2]]);
        }
        if (most * 10 >= rows * 9) ++uniform;
    }
    return double(uniform) / columns;
}

bool isBlack(const unsigned char* pixel) { return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0; }

// Polls until the title holds `text` and the window shows a picture (its
// top left pixel lit); the last screenshot in `shot`.
bool waitForRows(ProgramRun& run, const std::string& text, RgbImage& shot, std::string& title) {
    return waitUntil(
        [&] {
            title = run.x().windowName(run.window());
            if (title.find(text) == std::string::npos) return false;
            shot = run.x().screenshot(run.window());
            return shot.width == kWidth && !isBlack(shot.at(0, 0));
        },
        20s, 50ms);
}

}  // namespace

// Each way to the rows of a record: the drawn part (its width at the zoom
// that fits 480 x 220) has every column one colour, the rest of the window
// black; at the window's width, fewer than half are.
TEST(ProgramWidth, RowsOfARecordLineItsColumnsUp) {
    struct Row {
        const char* what;
        std::vector<std::string> options;
        std::vector<std::string> keys;
        const char* title;
        int drawnWidth;  // 0: the window's width, no rows set
    };
    const Row rows[] = {
        {"found in gray", {"--style", "gray", "--width", "auto"}, {}, "width 303 auto", 303},
        {"asked in rgb", {"--style", "rgb", "--width", "101"}, {}, "width 101", 404},
        {"] from 100 in rgb", {"--style", "rgb", "--width", "100"}, {"bracketright"}, "width 101", 404},
        {"the window's width in gray", {"--style", "gray"}, {}, "Noisebox \u2014 ", 0},
    };
    TempDir tree;
    const std::string file = tree / "records.rgb";
    writeFile(file, recordFile(4000));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RunSetup setup(row.options);
        setup.options.push_back("--volume");
        setup.options.push_back("0");
        ProgramRun run(file, setup);
        ASSERT_NE(run.window(), 0u);
        RgbImage shot;
        std::string title;
        if (!row.keys.empty()) {
            ASSERT_TRUE(waitForRows(run, "width 100", shot, title)) << title;
            ASSERT_TRUE(run.x().sendKeys(run.window(), row.keys));
        }
        ASSERT_TRUE(waitForRows(run, row.title, shot, title)) << title;
        if (row.drawnWidth == 0) {
            EXPECT_LT(uniformColumns(shot, kWidth, kHeight - kStripRows), 0.5) << run.savePng(shot, "window-width");
        } else {
            // Drawn again once the key has come to rest: polled until it has.
            const bool lined = waitUntil(
                [&] {
                    shot = run.x().screenshot(run.window());
                    return uniformColumns(shot, row.drawnWidth, kHeight - kStripRows) == 1.0;
                },
                5s, 50ms);
            EXPECT_TRUE(lined) << run.savePng(shot, "rows");
            for (int y = 0; y < kHeight - kStripRows; ++y)
                EXPECT_TRUE(isBlack(shot.at(row.drawnWidth, y))) << "right of the rows, row " << y;
        }
        ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
        EXPECT_EQ(run.waitExit(10s), std::optional<int>(1));
    }
}

// Fifty presses of ] as fast as the keyboard sends them: every one counts;
// { halves the width; w goes to the window's width, and again to the width
// found in what is queued of the file.
TEST(ProgramWidth, EveryPressCounts) {
    TempDir tree;
    const std::string file = tree / "records.rgb";
    writeFile(file, recordFile(4000));
    ProgramRun run(file, RunSetup({"--style", "gray", "--width", "100", "--volume", "0"}));
    ASSERT_NE(run.window(), 0u);
    RgbImage shot;
    std::string title;
    ASSERT_TRUE(waitForRows(run, "width 100", shot, title)) << title;
    ASSERT_TRUE(run.x().sendKeys(run.window(), std::vector<std::string>(50, "bracketright"), 5ms));
    EXPECT_TRUE(waitForRows(run, "width 150", shot, title)) << title;
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"braceleft"}));
    EXPECT_TRUE(waitForRows(run, "width 75", shot, title)) << title;
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"w"}));
    EXPECT_TRUE(waitForTitle(
        run,
        [](const std::string& t) { return !titleParts(t).progress.empty() && t.find("width") == std::string::npos; },
        title))
        << title;
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"w"}));
    EXPECT_TRUE(waitForRows(run, "width 303 auto", shot, title)) << title;
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(10s), std::optional<int>(1));
}

// Random bytes have no record: the rows are the window's width.
TEST(ProgramWidth, RandomBytesFillTheWindowsWidth) {
    TempDir tree;
    const std::string file = tree / "random.bin";
    writeFile(file, patternedBytes(800000, 31));
    ProgramRun run(file, RunSetup({"--style", "gray", "--width", "auto", "--volume", "0"}));
    ASSERT_NE(run.window(), 0u);
    RgbImage shot;
    std::string title;
    ASSERT_TRUE(waitForRows(run, "width 480 auto", shot, title)) << title;
    int lit = 0;
    for (int y = 0; y < kHeight - kStripRows; ++y) lit += !isBlack(shot.at(kWidth - 1, y));
    EXPECT_GT(lit, (kHeight - kStripRows) * 9 / 10) << run.savePng(shot, "random");
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(10s), std::optional<int>(1));
}

// A render draws the rows as the window does.
TEST(ProgramWidth, ARenderHoldsTheRows) {
    TempDir tree, here;
    const std::string file = tree / "records.rgb";
    writeFile(file, recordFile(4000));
    const std::string path = here / "render.mkv";
    ProgramRun render(file, RunSetup({"--render", path, "--seconds", "2", "--style", "rgb", "--width", "auto"}));
    ASSERT_EQ(render.waitExit(60s), std::optional<int>(0)) << render.err();
    const std::string decoded = writers_testing::decodePictures(path);
    const size_t pictureBytes = size_t(kWidth) * kHeight * 3;
    ASSERT_GE(decoded.size(), 2 * pictureBytes) << "fewer than two pictures";
    const RgbImage second{kWidth, kHeight, std::vector<unsigned char>(decoded.begin() + long(pictureBytes),
                                                                      decoded.begin() + long(2 * pictureBytes))};
    EXPECT_EQ(uniformColumns(second, 404, kHeight - kStripRows), 1.0) << render.savePng(second, "rendered");
    EXPECT_TRUE(isBlack(second.at(404, 0)));
}

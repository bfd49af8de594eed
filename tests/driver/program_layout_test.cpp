// Picture layouts end to end on the real program, with a file whose pixels
// number themselves (pixel p is red p >> 16, green p >> 8, blue p): in the
// hilbert layout the window's first picture holds every number of that
// picture once, each a neighbour of the one before, a run of 256 in a small
// box, the s key saves it as it stands, and a render's .mkv holds the same
// pixels; the l key switches the layout from the next picture on without
// losing a byte. The sound is the bytes, exactly, in either layout.
#include "byte_stream.h"
#include "capture_check.h"
#include "display_test_support.h"
#include "program_run.h"
#include "writers_test_support.h"

#include <gtest/gtest.h>


using namespace program_testing;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kPicturePixels = uint32_t(kWidth) * kHeight;

// A tree whose one played file is `pixels` numbered pixels; returns its path.
std::string makeNumberedTree(const TempDir& tree, size_t pixels) {
    const std::vector<std::string> order = makeFiles(tree, 3);
    writeFile(order[0], patternedBytes(1000, 1));
    writeFile(order[1], display_testing::numberedPixels(0, pixels));
    writeFile(order[2], patternedBytes(1000, 2));
    return order[1];
}

// "" when `shot` shows the pixels numbered from `first` along the curve:
// every number once but where the strip's text covers it, each a neighbour
// of the one before, a run of 256 within 40 pixels a side at the 95th
// percentile; else what is wrong.
std::string curveProblem(const RgbImage& shot, uint32_t first, const std::vector<bool>& covered) {
    const display_testing::NumberedPicture read = display_testing::readNumberedPicture(shot, first, covered);
    if (!read.problem.empty()) return read.problem;
    const display_testing::OrderCheck check = display_testing::checkOrder(read.order, shot.width, shot.height);
    if (!check.problem.empty()) return check.problem;
    const int box = display_testing::runBoxAt95thPercentile(read.order, 256);
    return box <= 40 ? "" : "runs of 256 spread over " + std::to_string(box) + " pixels";
}

// Whether `shot` shows the pixels numbered from `first` in rows, but where
// the strip's text covers them.
bool showsRowsFrom(const RgbImage& shot, uint32_t first, const std::vector<bool>& covered) {
    const display_testing::NumberedPicture read = display_testing::readNumberedPicture(shot, first, covered);
    if (!read.problem.empty()) return false;
    const std::vector<display_testing::Place> rows = display_testing::rowsOrder(shot.width, shot.height);
    for (size_t n = 0; n < rows.size(); ++n)
        if (read.order[n].seen() && (read.order[n].x != rows[n].x || read.order[n].y != rows[n].y)) return false;
    return true;
}

// Polls the window until it shows the numbers from `first` along the curve;
// "" then, else the last shot's problem at the deadline.
std::string waitForCurve(ProgramRun& run, uint32_t first, const std::vector<bool>& covered,
                         std::chrono::seconds timeout, RgbImage& shot) {
    std::string problem;
    waitUntil(
        [&] {
            shot = run.x().screenshot(run.window());
            problem = curveProblem(shot, first, covered);
            return problem.empty();
        },
        timeout, 50ms);
    return problem;
}

bool titleEndsWith(ProgramRun& run, const std::string& end) { return endsWith(run.x().windowName(run.window()), end); }

}  // namespace

// The first picture in rgbx along the curve at 480 x 240, checked on the
// screen, and s saves it as it stands; then a render of the same tree into
// .mkv in the same layout, whose
// second picture (the first is black, before a whole picture has been read)
// decodes to the window's picture, pixel for pixel, the strip's path within
// one step.
TEST(ProgramLayout, HilbertPictureHoldsEachNumberOnceAlongTheCurveAndARenderHoldsTheSame) {
    TempDir tree;
    // A picture and a half: the first picture stays until the end.
    const std::string played = makeNumberedTree(tree, kPicturePixels * 3 / 2);
    const std::string stream = display_testing::numberedPixels(0, kPicturePixels * 3 / 2);
    const std::vector<bool> covered = display_testing::textCover(kWidth, kHeight, played);

    RgbImage shown;
    {
        TempDir here;
        ProgramRun run(tree.path(), Sound::Device, {}, here.path(), {"--layout", "hilbert"});
        ASSERT_NE(run.window(), 0u);
        ASSERT_EQ(waitForCurve(run, 0, covered, 15s, shown), "") << run.savePng(shown, "hilbert-first");
        EXPECT_TRUE(titleEndsWith(run, " - hilbert")) << run.x().windowName(run.window());
        ASSERT_TRUE(run.x().sendKeys(run.window(), {"s"}));
        waitForOut(run, "\n");
        const std::string out = run.out();
        ASSERT_EQ(out.rfind("saved ", 0), 0u) << out;
        EXPECT_TRUE(readPng(here / out.substr(6, out.find('\n') - 6)).rgb == shown.rgb)
            << "the saved picture is not the window's";
        EXPECT_EQ(run.waitExit(30s), std::optional<int>(1));
        EXPECT_EQ(run.err(), "");
        const CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
        EXPECT_TRUE(check.ok) << check.problem;
    }

    TempDir here;
    const std::string path = here / "render.mkv";
    ProgramRun render(tree.path(), RunSetup({"--render", path, "--seconds", "3", "--layout", "hilbert"}));
    ASSERT_EQ(render.waitExit(60s), std::optional<int>(0)) << render.err();
    const std::string decoded = writers_testing::decodePictures(path);
    const size_t pictureBytes = size_t(kPicturePixels) * 3;
    ASSERT_GE(decoded.size(), 2 * pictureBytes) << "fewer than two pictures";
    const RgbImage rendered{kWidth, kHeight, std::vector<unsigned char>(decoded.begin() + long(pictureBytes),
                                                                        decoded.begin() + long(2 * pictureBytes))};
    EXPECT_EQ(display_testing::firstDifference(shown, rendered, 0, kHeight - kStripRows), "")
        << render.savePng(rendered, "rendered");
    // The window blends the path's opaque glyph pixels onto the picture, which
    // may land one step short of the glyph's colour.
    EXPECT_EQ(display_testing::firstDifference(shown, rendered, kHeight - kStripRows, kHeight, 1), "")
        << render.savePng(rendered, "rendered");
}

// Pictures in rows, then l: the next picture is along the curve and begins
// with the pixel after the last one shown, the title says hilbert; l again:
// the next is in rows once more, and the title no longer says it. A picture
// taken in the cycle of the press, before the key was read, is still in the
// layout before: then the one after it is in the new layout.
TEST(ProgramLayout, LSwitchesFromTheNextPictureWithoutLosingAByte) {
    TempDir tree;
    const std::string played = makeNumberedTree(tree, kPicturePixels * 6);
    const std::string stream = display_testing::numberedPixels(0, kPicturePixels * 6);
    const std::vector<bool> covered = display_testing::textCover(kWidth, kHeight, played);
    ProgramRun run(tree.path());
    ASSERT_NE(run.window(), 0u);
    RgbImage shot;
    ASSERT_GT(waitForFrame(run, stream, 10s, &shot), 0) << run.savePng(shot, "rows-first");
    uint32_t next = kPicturePixels;  // the number the next picture begins with
    bool alongTheCurve = false;
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press == 0 ? "to hilbert" : "back to rows");
        ASSERT_TRUE(run.x().sendKeys(run.window(), {"l"}));
        bool seen = false;
        for (int tries = 0; tries < 2 && !seen; ++tries) {
            waitUntil(
                [&] {
                    shot = run.x().screenshot(run.window());
                    const bool curve = curveProblem(shot, next, covered).empty();
                    const bool rows = !curve && showsRowsFrom(shot, next, covered);
                    seen = alongTheCurve ? rows : curve;
                    if (seen) return true;
                    if (!(alongTheCurve ? curve : rows)) return false;
                    next += kPicturePixels;
                    return true;
                },
                6s, 50ms);
        }
        ASSERT_TRUE(seen) << "no picture in the new layout from pixel " << next << ": "
                          << run.savePng(shot, "after-l-" + std::to_string(press));
        alongTheCurve = !alongTheCurve;
        EXPECT_EQ(titleEndsWith(run, " - hilbert"), alongTheCurve) << run.x().windowName(run.window());
        next += kPicturePixels;
    }
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
    const CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::Cut);
    EXPECT_TRUE(check.ok) << check.problem;
}

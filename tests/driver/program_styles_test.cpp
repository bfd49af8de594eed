// Picture styles end to end on the real program: each style's first picture
// against the test's own model of the bytes, the entropy style on zeros,
// random bytes and text, bits in the window and in a saved picture, pairs in
// a render's pictures, and the v key stepping through the styles; the sound
// is recorded in every style and must be the bytes, exactly.
#include "byte_stream.h"
#include "capture_check.h"
#include "display_test_support.h"
#include "program_run.h"
#include "writers_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace program_testing;
using namespace std::chrono_literals;

namespace {

const unsigned char* bytesOf(const std::string& stream) { return reinterpret_cast<const unsigned char*>(stream.data()); }

// True when `shot` is `picture` above the strip, pixel for pixel.
bool showsAboveTheStrip(const RgbImage& shot, const RgbImage& picture) {
    if (shot.width != picture.width || shot.height != picture.height) return false;
    const size_t rowBytes = size_t(picture.width) * 3;
    return std::equal(picture.rgb.begin(), picture.rgb.begin() + long(rowBytes * (picture.height - kStripRows)),
                      shot.rgb.begin());
}

// Polls the window until it shows `picture` above the strip; false at the deadline.
bool waitForPicture(ProgramRun& run, const RgbImage& picture, std::chrono::seconds timeout, RgbImage& shot) {
    return waitUntil(
        [&] {
            shot = run.x().screenshot(run.window());
            return showsAboveTheStrip(shot, picture);
        },
        timeout, 50ms);
}

size_t bytesAPixel(const std::string& style) { return style == "rgbx" ? 4 : style == "rgb" ? 3 : 1; }

// `length` bytes of a pattern repeated.
std::string patternRepeated(const std::string& pattern, size_t length) {
    std::string bytes;
    while (bytes.size() < length) bytes += pattern;
    bytes.resize(length);
    return bytes;
}

// Row y of a picture as 1 (white) and 0 (black); '?' for any other colour.
std::string rowBits(const RgbImage& picture, int y) {
    std::string bits;
    for (int x = 0; x < picture.width; ++x) {
        const unsigned char* rgb = picture.at(x, y);
        bits += rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255 ? '1' : rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0 ? '0' : '?';
    }
    return bits;
}

// Text as files hold it: sentences, line by line.
std::string textBytes(size_t length) {
    const char* const sentences[] = {
        "The scanner walks the tree depth first and lists every regular file.\n",
        "Each file is read in pieces and handed to the sound and the pictures.\n",
        "A byte of zero is black; printable text is blue, control bytes green.\n",
        "Compressed data looks like noise, and sounds like it too.\n",
    };
    std::string text;
    for (size_t i = 0; text.size() < length; ++i) text += sentences[(i * 7 + i / 3) % 4];
    text.resize(length);
    return text;
}

}  // namespace

// A file of runs of each byte class: the first whole picture is the style's
// picture of the stream's first bytes, exactly, and the sound is the stream.
TEST(ProgramStyles, FirstPictureIsTheStylesPictureOfTheBytesAndTheSoundIsExact) {
    struct Row {
        const char* style;
        int width, height;
    };
    // Sizes at which the first picture shows for at least two seconds.
    for (const Row& row : {Row{"rgb", 480, 240}, Row{"gray", 800, 600}, Row{"class", 800, 600}}) {
        SCOPED_TRACE(row.style);
        const size_t pictureBytes = size_t(row.width) * row.height * bytesAPixel(row.style);
        TempDir tree;
        const std::vector<std::string> order = makeFiles(tree, 3);
        const std::vector<unsigned char> runs = display_testing::byteClassRuns(pictureBytes * 8 / 5);
        writeFile(order[0], patternedBytes(1000, 1));
        writeFile(order[1], std::string(runs.begin(), runs.end()));
        writeFile(order[2], patternedBytes(1000, 2));
        const std::string stream = concatenatePlayed(order);

        ProgramRun run(tree.path(), Sound::Device, {}, "",
                       {"--style", row.style, "--size", std::to_string(row.width) + "x" + std::to_string(row.height)});
        ASSERT_NE(run.window(), 0u);
        const RgbImage first = display_testing::styledPicture(row.style, bytesOf(stream), 0, row.width, row.height);
        RgbImage shot;
        EXPECT_TRUE(waitForPicture(run, first, 15s, shot)) << run.savePng(shot, std::string(row.style) + "-first");
        EXPECT_EQ(run.waitExit(30s), std::optional<int>(1));
        EXPECT_EQ(run.err(), "");
        CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
        EXPECT_TRUE(check.ok) << check.problem << " (heard " << check.streamBytesHeard << " of " << stream.size() << ")";
    }
}

// A file of zeros and then random bytes, followed by a text file: the zeros'
// rows are black, and every pixel of the random rows is brighter than any of
// the text's. The whole picture is the test's own model: the entropy of each
// block of 256 bytes from its file's start, on the ramp.
TEST(ProgramStyles, EntropyShowsZerosBlackAndRandomBytesBrighterThanText) {
    constexpr int kWide = 800, kHigh = 600;
    constexpr size_t kBandBytes = 96 * kWide;  // 96 rows, 300 whole blocks
    TempDir tree;
    const std::vector<std::string> order = makeFiles(tree, 4);
    writeFile(order[0], patternedBytes(1000, 1));
    // 100 bytes more than whole blocks: the text file's blocks start where it does.
    writeFile(order[1], std::string(kBandBytes, '\0') + patternedBytes(kBandBytes + 100, 9));
    writeFile(order[2], textBytes(600000));
    writeFile(order[3], patternedBytes(1000, 2));
    const std::string stream = concatenatePlayed(order);

    RgbImage model = display_testing::filledPicture(kWide, kHigh, 0, 0, 0);
    const size_t fileStarts[] = {0, 2 * kBandBytes + 100, stream.size()};
    for (size_t file = 0; file + 1 < 3; ++file)
        for (size_t block = fileStarts[file]; block < fileStarts[file + 1] && block < size_t(kWide) * kHigh; block += 256) {
            const size_t length = std::min<size_t>(256, fileStarts[file + 1] - block);
            unsigned char rgb[3];
            display_testing::rampColour(display_testing::entropyLevel(bytesOf(stream) + block, length), rgb);
            for (size_t pixel = block; pixel < block + length && pixel < size_t(kWide) * kHigh; ++pixel)
                std::copy(rgb, rgb + 3, &model.rgb[pixel * 3]);
        }

    ProgramRun run(tree.path(), Sound::Device, {}, "", {"--style", "entropy", "--size", "800x600"});
    ASSERT_NE(run.window(), 0u);
    RgbImage shot;
    EXPECT_TRUE(waitForPicture(run, model, 15s, shot)) << run.savePng(shot, "entropy-first");
    ASSERT_EQ(shot.width, kWide);
    // Luma, in thousandths.
    auto brightness = [&](int x, int y) { return 299 * shot.at(x, y)[0] + 587 * shot.at(x, y)[1] + 114 * shot.at(x, y)[2]; };
    int zerosBrightest = 0, randomDarkest = 1000 * 255, textBrightest = 0;
    for (int y = 0; y < kHigh - kStripRows; ++y)
        for (int x = 0; x < kWide; ++x) {
            if (y < 96) zerosBrightest = std::max(zerosBrightest, brightness(x, y));
            else if (y < 192) randomDarkest = std::min(randomDarkest, brightness(x, y));
            else if (y > 192) textBrightest = std::max(textBrightest, brightness(x, y));
        }
    EXPECT_EQ(zerosBrightest, 0) << "the zeros' rows are not black";
    EXPECT_GT(randomDarkest, textBrightest) << "random bytes are not brighter than text";

    EXPECT_EQ(run.waitExit(30s), std::optional<int>(1));
    CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
    EXPECT_TRUE(check.ok) << check.problem;
}

// Three presses of v: rgb, gray, class, each named at the end of the title
// and each the style of the next picture, which begins with the byte after
// the last one shown. Paused, s saves the picture in its style. The sound
// goes on unchanged throughout.
TEST(ProgramStyles, VStepsThroughTheStylesInOrderFromTheNextPicture) {
    TempDir here;
    LongTreeRun playing(30, inFolder(here.path()));
    ProgramRun& run = playing.run;
    const std::string& stream = playing.stream;
    ASSERT_TRUE(playing.started());
    RgbImage shot;
    ASSERT_GT(waitForFrame(run, stream, 10s, &shot), 0) << run.savePng(shot, "rgbx-first");
    std::string shownStyle = "rgbx";
    size_t nextOffset = kFrameBytes;  // where the next picture begins
    for (const std::string style : {"rgb", "gray", "class"}) {
        SCOPED_TRACE(style);
        ASSERT_TRUE(run.x().sendKeys(run.window(), {"v"}));
        std::string title;
        EXPECT_TRUE(waitForTitle(run, [&](const std::string& t) { return endsWith(t, " - " + style); }, title))
            << "title: " << title;
        // A picture taken in the same cycle as the press, before the key was
        // read, is still in the old style: then the next one is in the new.
        bool seen = false;
        for (int tries = 0; tries < 2 && !seen; ++tries) {
            const RgbImage inNewStyle = display_testing::styledPicture(style, bytesOf(stream), nextOffset, kWidth, kHeight);
            const RgbImage inOldStyle =
                display_testing::styledPicture(shownStyle, bytesOf(stream), nextOffset, kWidth, kHeight);
            waitUntil(
                [&] {
                    shot = run.x().screenshot(run.window());
                    seen = showsAboveTheStrip(shot, inNewStyle);
                    if (seen) return true;
                    if (!showsAboveTheStrip(shot, inOldStyle)) return false;
                    nextOffset += kWidth * kHeight * bytesAPixel(shownStyle);
                    return true;
                },
                6s, 50ms);
        }
        ASSERT_TRUE(seen) << "no picture in " << style << " from stream byte " << nextOffset << ": "
                          << run.savePng(shot, style + "-next");
        shownStyle = style;
        nextOffset += kWidth * kHeight * bytesAPixel(style);
    }

    // The picture holds once the device has played out what it held.
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"space"}));
    ASSERT_TRUE(waitUntilFallenSilent(run)) << "the sound did not stop";
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"s"}));
    waitForOut(run, "\n");
    const std::string out = run.out();
    ASSERT_EQ(out.rfind("saved ", 0), 0u) << out;
    const RgbImage saved = readPng(here / out.substr(6, out.find('\n') - 6));
    const RgbImage window = run.x().screenshot(run.window());
    EXPECT_TRUE(saved.rgb == window.rgb) << "the saved picture is not the window";
    const size_t shownAt = nextOffset - kWidth * kHeight;
    EXPECT_TRUE(showsAboveTheStrip(saved, display_testing::styledPicture("class", bytesOf(stream), shownAt, kWidth,
                                                                          kHeight)))
        << "the saved picture is not the class picture: " << run.savePng(saved, "saved");

    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
    CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::Cut);
    EXPECT_TRUE(check.ok) << check.problem;
    EXPECT_GT(check.streamBytesHeard, 176400u * 4) << "less than four seconds were played";
}

// bits on F0 0F repeated: every row of the window above the strip reads 1111
// 0000 0000 1111 from the left (480 pixels, 60 bytes a row), the title names
// the style, and s saves the window as it shows.
TEST(ProgramStyles, BitsShowEachByteMostSignificantBitFirstInEveryRow) {
    TempDir tree, here;
    const std::vector<std::string> order = makeFiles(tree, 3);
    writeFile(order[0], patternedBytes(1000, 1));
    writeFile(order[1], patternRepeated("\xF0\x0F", 30 * 176400));
    writeFile(order[2], patternedBytes(1000, 2));
    RunSetup setup = inFolder(here.path());
    setup.options = {"--style", "bits"};
    ProgramRun run(tree.path(), setup);
    ASSERT_NE(run.window(), 0u);
    const std::string expected = patternRepeated("1111000000001111", kWidth);
    RgbImage shot;
    std::string wrongRow;
    const bool shown = waitUntil(
        [&] {
            shot = run.x().screenshot(run.window());
            wrongRow.clear();
            for (int y = 0; y < kHeight - kStripRows && wrongRow.empty(); ++y)
                if (rowBits(shot, y) != expected) wrongRow = "row " + std::to_string(y) + ": " + rowBits(shot, y);
            return wrongRow.empty();
        },
        15s, 50ms);
    EXPECT_TRUE(shown) << wrongRow << " " << run.savePng(shot, "bits");
    std::string title;
    EXPECT_TRUE(waitForTitle(run, [](const std::string& t) { return endsWith(t, " - bits"); }, title))
        << "title: " << title;

    // Every picture of the file is the same, and so is the strip: the window
    // holds still without a pause.
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"s"}));
    waitForOut(run, "\n", 5s);
    const std::string out = run.out();
    ASSERT_EQ(out.rfind("saved ", 0), 0u) << out;
    const RgbImage saved = readPng(here / out.substr(6, out.find('\n') - 6));
    EXPECT_TRUE(saved.rgb == run.x().screenshot(run.window()).rgb) << "the saved picture is not the window";
    EXPECT_EQ(rowBits(saved, 0), expected);
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(2s), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
}

// pairs on 0x10 0x20 0x30 repeated, rendered at 800 x 600: once its bytes
// are read, a picture is the plot in a square of 600 at the left, the three
// pairs' points (16, 32), (32, 48) and (48, 16) of 256 white, cells of 2 or
// 3 pixels, and all else black; (32, 16), the pair the other way round, is
// dark. The whole picture is the test's own model, the path in the strip.
TEST(ProgramStyles, PairsLightThePointOfEachByteAndTheNextInARendersPictures) {
    constexpr int kWide = 800, kHigh = 600;
    TempDir tree, here;
    const std::vector<std::string> order = makeFiles(tree, 3);
    writeFile(order[0], patternedBytes(1000, 1));
    const std::string stream = patternRepeated("\x10\x20\x30", 10 * 176400);
    writeFile(order[1], stream);
    writeFile(order[2], patternedBytes(1000, 2));
    const std::string path = here / "pairs.mkv";
    ProgramRun run(tree.path(), RunSetup{{"--render", path, "--seconds", "4", "--style", "pairs", "--size", "800x600"}});
    ASSERT_EQ(run.waitExit(60s), std::optional<int>(0)) << run.err();
    const std::string decoded = writers_testing::decodePictures(path);
    const size_t pictureBytes = size_t(kWide) * kHigh * 3;
    // The model of the first picture: the plot of its 480,000 bytes (every
    // picture's, the pattern being three bytes long), the path over the strip.
    RgbImage model = display_testing::styledPicture("pairs", bytesOf(stream), 0, kWide, kHigh);
    display_testing::drawExpectedText(model, kHigh - kStripRows, order[1]);
    RgbImage plot{kWide, kHigh, {}};
    for (size_t at = 0; at + pictureBytes <= decoded.size() && plot.rgb.empty(); at += pictureBytes) {
        RgbImage picture{kWide, kHigh, std::vector<unsigned char>(decoded.begin() + long(at), decoded.begin() + long(at + pictureBytes))};
        const RgbImage black = display_testing::filledPicture(kWide, kHigh, 0, 0, 0);
        if (display_testing::firstDifference(black, picture, 0, kHigh - kStripRows) != "") plot = picture;
    }
    ASSERT_FALSE(plot.rgb.empty()) << "no picture but black in " << decoded.size() / pictureBytes << " pictures";
    auto white = [&](int first, int second) {
        const unsigned char* rgb = plot.at((first * kHigh + 255) / 256, (second * kHigh + 255) / 256);
        return rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255;
    };
    EXPECT_TRUE(white(16, 32) && white(32, 48) && white(48, 16)) << run.savePng(plot, "pairs");
    const unsigned char* otherWay = plot.at((32 * kHigh + 255) / 256, (16 * kHigh + 255) / 256);
    EXPECT_EQ(otherWay[0] + otherWay[1] + otherWay[2], 0) << "(32, 16) is lit";
    EXPECT_EQ(display_testing::firstDifference(model, plot, 0, kHigh), "") << run.savePng(plot, "pairs");
}

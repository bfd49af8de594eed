// Every byte in a picture, end to end on the real program. The reading gives
// the pictures what it gives the sound, at every format and rate, so that a
// render holds every picture, each beginning one picture's bytes after the
// one before; the bytes that make no whole picture (a file smaller than
// one, the last part of a run, what has come of a stream that pauses) are
// shown as a partial picture, the rest black, which is completed from the
// same byte as more comes; the strip and the title tell the file of the
// picture shown and where in it the picture begins; and --keep-open keeps
// the last picture, in the window or the terminal, after the end until q.
#include "byte_stream.h"
#include "capture_check.h"
#include "display_test_support.h"
#include "program_run.h"
#include "writers_test_support.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <set>
#include <thread>

using namespace program_testing;
using namespace std::chrono_literals;
using Step = StreamFeeder::Step;

namespace {

constexpr size_t kBytesPerSecond = 176400;  // 16-bit stereo at 44100 Hz

std::string bytesOf(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

const unsigned char* dataOf(const std::string& bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

// `bytes` followed by zeros up to a whole 480 x 240 picture of rgbx: the
// picture a partial one must look like.
std::string paddedToAPicture(std::string bytes) {
    if (bytes.size() < kFrameBytes) bytes.resize(kFrameBytes, '\0');
    return bytes;
}

// The `index`th of the pictures decoded one after another, of width x height.
RgbImage decodedPicture(const std::string& decoded, size_t index, int width, int height) {
    const size_t bytes = size_t(width) * size_t(height) * 3;
    return RgbImage{width, height,
                    std::vector<unsigned char>(decoded.begin() + long(index * bytes),
                                               decoded.begin() + long((index + 1) * bytes))};
}

bool blackAboveTheStrip(const RgbImage& picture) {
    for (int y = 0; y < picture.height - kStripRows; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char* pixel = picture.at(x, y);
            if (pixel[0] || pixel[1] || pixel[2]) return false;
        }
    return true;
}

// The window as it must show the picture of the stream's bytes from `offset`
// (black where they end), with `path` in the strip.
RgbImage windowShowing(const std::string& stream, size_t offset, const std::string& path) {
    RgbImage picture = frameAt(stream, offset, kWidth, kHeight);
    display_testing::drawExpectedText(picture, kHeight - kStripRows, path);
    return picture;
}

// What the title says of the picture's file: its size as written, and the
// place it gives in hex and in decimal; empty when it says no such thing.
struct TitlePlace {
    std::string size;
    uint64_t hex = 0, decimal = 0;
    bool read = false;
};

// Reads "Noisebox — NAME — P% of SIZE at 0xHEX (DECIMAL) - FILES".
TitlePlace placeInTitle(const std::string& title) {
    TitlePlace place;
    const std::string progress = titleParts(title).progress;
    const size_t of = progress.find("% of "), at = progress.find(" at 0x");
    if (of == std::string::npos || at == std::string::npos || at < of) return place;
    place.size = progress.substr(of + 5, at - of - 5);
    place.read =
        std::sscanf(progress.c_str() + at, " at 0x%" SCNx64 " (%" SCNu64 ")", &place.hex, &place.decimal) == 2;
    return place;
}

}  // namespace

// Random bytes rendered at the highest byte rate the program takes (8-byte
// floats, 8 channels, 192000 Hz: 12.3 MB a second, 26 pictures of 480 x 240
// in rgbx) and at the lowest (U8 mono at 8000 Hz, in gray at 100 x 100):
// after the black picture the strip alone may make, every picture in the
// file is the style's picture of the bytes one picture after the one before,
// from the stream's first byte on, none passed over; as many as the sound's
// bytes make.
TEST(ProgramPictures, ARenderHoldsEveryPictureOneAfterAnotherAtTheHighestAndLowestByteRates) {
    struct Row {
        const char* name;
        std::vector<std::string> sound;
        const char* style;
        int width, height;
        size_t bytesPerPixel;
        double seconds;
        size_t bytesPerSecond;
    };
    const Row rows[] = {
        {"FLOAT64_LE, 8 channels, 192000 Hz", {"-f", "FLOAT64_LE", "-c", "8", "-r", "192000"}, "rgbx", 480, 240, 4, 2,
         192000 * 8 * 8},
        {"U8 mono at 8000 Hz", {"-f", "U8", "-c", "1", "-r", "8000"}, "gray", 100, 100, 1, 20, 8000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t pictureBytes = size_t(row.width) * size_t(row.height) * row.bytesPerPixel;
        const size_t heard = size_t(row.seconds * double(row.bytesPerSecond));
        // The reading keeps 0.73 s queued ahead of the sound: a second more is plenty.
        const std::string stream = bytesOf(display_testing::makeStream(heard + row.bytesPerSecond, 77));
        TempDir tree, here;
        const std::string file = tree / "bytes", path = here / "render.mkv";
        writeFile(file, stream);
        std::vector<std::string> options = row.sound;
        for (const std::string& option :
             {std::string("--render"), path, std::string("--seconds"), std::to_string(int(row.seconds)),
              std::string("--style"), std::string(row.style), std::string("--size"),
              std::to_string(row.width) + "x" + std::to_string(row.height)})
            options.push_back(option);
        ProgramRun render(file, RunSetup(options));
        ASSERT_EQ(render.waitExit(120s), std::optional<int>(0)) << render.err();

        const std::string decoded = writers_testing::decodePictures(path);
        const size_t count = decoded.size() / (size_t(row.width) * size_t(row.height) * 3);
        ASSERT_GT(count, 0u);
        size_t index = blackAboveTheStrip(decodedPicture(decoded, 0, row.width, row.height)) ? 1 : 0;
        size_t shown = 0;
        for (; index < count; ++index, ++shown) {
            const RgbImage picture = decodedPicture(decoded, index, row.width, row.height);
            // Matroska repeats the last picture at the end of the sound.
            if (index + 1 == count && index > 0 && picture.rgb == decodedPicture(decoded, index - 1, row.width, row.height).rgb)
                break;
            const RgbImage expected =
                display_testing::styledPicture(row.style, dataOf(stream), shown * pictureBytes, row.width, row.height);
            const std::string difference =
                display_testing::firstDifference(expected, picture, 0, row.height - kStripRows);
            ASSERT_EQ(difference, "") << "picture " << index << " is not the one after the last: "
                                      << render.savePng(picture, "picture-" + std::to_string(index));
        }
        std::printf("%s: %zu pictures one after another\n", row.name, shown);
        EXPECT_GE(shown, heard / pictureBytes) << "fewer pictures than the sound's bytes make";
    }
}

// A file of 200,000 bytes, less than half a picture: with --keep-open the
// window shows its pixels, the rest black, its path in the strip and the
// title at its start, and goes on showing them once the sound has ended
// (the program has closed its sound stream) until q. A render of it ends
// with that picture, and so does one of a file of one byte.
TEST(ProgramPictures, AFileSmallerThanAPictureIsShownKeptOpenUntilQAndEndsARender) {
    TempDir tree;
    const std::string file = tree / "small", stream = display_testing::numberedPixels(0, 50000);
    writeFile(file, stream);
    const std::string picture = paddedToAPicture(stream);
    {
        ProgramRun run(file, RunSetup({"--keep-open"}));
        ASSERT_NE(run.window(), 0u);
        RgbImage shot;
        ASSERT_GT(waitForFrame(run, picture, 15s, &shot), 0) << run.savePng(shot, "small");
        EXPECT_TRUE(stripShowsOnePath(shot, frameAt(picture, 0, kWidth, kHeight), {file})) << run.savePng(shot, "strip");
        const bool soundEnded = waitUntil(
            [&] {
                for (const ServerStream& played : run.sound().streams())
                    if (played.pid == long(run.program().pid())) return false;
                return true;
            },
            15s, 100ms);
        ASSERT_TRUE(soundEnded) << "the program's sound stream stayed open after the end";
        // Real time is the subject: the picture stays after the end.
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(run.waitExit(0ms), std::nullopt) << "the run ended without q";
        shot = run.x().screenshot(run.window());
        EXPECT_EQ(frameMismatches(shot, picture), 0u) << run.savePng(shot, "kept");
        EXPECT_EQ(run.x().windowName(run.window()), "Noisebox \u2014 small \u2014 100% of 200.0 kB at 0x0 (0) - 1 file");
        ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
        EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
        EXPECT_EQ(run.err(), "");
        const CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
        EXPECT_TRUE(check.ok) << check.problem;
    }

    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {{"200,000 bytes", stream}, {"one byte", std::string(1, '\xC8')}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir here;
        writeFile(file, row.bytes);
        const std::string path = here / "render.mkv";
        ProgramRun render(file, RunSetup({"--render", path}));
        ASSERT_EQ(render.waitExit(60s), std::optional<int>(0)) << render.err();
        const std::string decoded = writers_testing::decodePictures(path);
        const size_t count = decoded.size() / (kFrameBytes / 4 * 3);
        ASSERT_GE(count, 1u);
        const RgbImage last = decodedPicture(decoded, count - 1, kWidth, kHeight);
        EXPECT_EQ(display_testing::firstDifference(windowShowing(paddedToAPicture(row.bytes), 0, file), last, 0, kHeight,
                                                   1),
                  "")
            << render.savePng(last, "last");
    }
}

// Three files: 700,000 bytes, 1,900 and 400,000, their pixels numbered
// apart. The pictures begin at stream bytes 0 and 460,800 (both in the
// first file) and 921,600 (in the third, at its byte 219,700, partial: the
// last bytes). Whenever the window shows a picture, the strip shows the
// path of the file its first byte belongs to; the title tells that file's
// size, and where in it the picture begins, in hex and decimal, at once when
// the file changes and within a second of a new picture of the same file.
// The short file, read while the first file's last picture is shown, never
// gives the strip or the title its name or size.
TEST(ProgramPictures, TheStripAndTheTitleTellTheFileAndThePlaceOfThePictureShown) {
    TempDir tree;
    struct File {
        std::string path;
        std::string bytes;
        const char* size;
        size_t streamStart;
    };
    const File files[] = {
        {tree / "a", display_testing::numberedPixels(0, 175000), "700.0 kB", 0},
        {tree / "b", display_testing::numberedPixels(1000000, 475), "1.9 kB", 700000},
        {tree / "c", display_testing::numberedPixels(2000000, 100000), "400.0 kB", 701900},
    };
    std::string stream;
    std::vector<std::string> paths;
    for (const File& file : files) {
        writeFile(file.path, file.bytes);
        stream += file.bytes;
        paths.push_back(file.path);
    }
    auto fileAt = [&](size_t offset) -> const File& {
        return offset >= files[2].streamStart ? files[2] : offset >= files[1].streamStart ? files[1] : files[0];
    };
    ProgramRun run(paths, RunSetup({"--keep-open"}));
    ASSERT_NE(run.window(), 0u);
    std::set<size_t> toldExactly;
    const bool allSeen = waitUntil(
        [&] {
            // A picture and a title that stay the same across each other's
            // reading: the title is told just after the picture is put up.
            const RgbImage before = run.x().screenshot(run.window());
            const std::string title = run.x().windowName(run.window());
            const RgbImage after = run.x().screenshot(run.window());
            const size_t offset = frameOffset(before, stream);
            if (offset == std::string::npos || frameOffset(after, stream) != offset) return false;
            if (run.x().windowName(run.window()) != title) return false;
            const File& file = fileAt(offset);
            EXPECT_EQ(display_testing::firstDifference(windowShowing(stream, offset, file.path), before, 0, kHeight, 1),
                      "")
                << "the picture at " << offset << " with another strip: " << run.savePng(before, "strip");
            const TitlePlace place = placeInTitle(title);
            EXPECT_TRUE(place.read && place.hex == place.decimal) << title;
            EXPECT_EQ(place.size, file.size) << "the title tells another file than the picture's: " << title;
            EXPECT_EQ(titleParts(title).name, file.path.substr(file.path.rfind('/') + 1)) << title;
            if (place.decimal == offset - file.streamStart) toldExactly.insert(offset);
            return toldExactly.size() == 3;
        },
        30s, 50ms);
    EXPECT_TRUE(allSeen) << toldExactly.size() << " of the three pictures seen with their place in the title";
    EXPECT_EQ(toldExactly, (std::set<size_t>{0, 460800, 921600}));
    EXPECT_EQ(run.x().windowName(run.window()), "Noisebox \u2014 c \u2014 100% of 400.0 kB at 0x35a34 (219700) - 3 files");
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
}

// Standard input that gives 1,000 bytes and then waits: while it waits, the
// window shows those bytes (250 pixels, the rest black); once the rest has
// come, the picture is completed from the same byte, the strip saying
// "standard input" all along; at the end of the stream the run ends by
// itself, every byte heard.
TEST(ProgramPictures, StandardInputThatPausesShowsWhatHasComeThenCompletesThePicture) {
    const std::string first = display_testing::numberedPixels(0, 250);
    const std::string rest = display_testing::numberedPixels(250, 250000);
    StreamFeeder feeder({{first, 8s}, {rest}});
    RunSetup setup;
    setup.standardInput = feeder.readEnd();
    ProgramRun run("-", setup);
    feeder.started();
    ASSERT_NE(run.window(), 0u);
    RgbImage shot;
    ASSERT_GT(waitForFrame(run, paddedToAPicture(first), 6s, &shot), 0) << run.savePng(shot, "partial");
    EXPECT_EQ(feeder.written(), first.size()) << "the rest had come already";
    EXPECT_TRUE(stripShowsOnePath(shot, frameAt(paddedToAPicture(first), 0, kWidth, kHeight), {"standard input"}))
        << run.savePng(shot, "partial-strip");
    const std::string stream = first + rest;
    ASSERT_GT(waitForFrame(run, stream, 20s, &shot), 0) << run.savePng(shot, "completed");
    EXPECT_TRUE(stripShowsOnePath(shot, frameAt(stream, 0, kWidth, kHeight), {"standard input"}))
        << run.savePng(shot, "completed-strip");
    ASSERT_EQ(run.waitExit(30s), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
    const CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
    EXPECT_TRUE(check.ok) << check.problem;
}

// In the terminal too, --keep-open keeps the last picture after the end,
// until q.
TEST(ProgramPictures, KeepOpenInTheTerminalWaitsForQ) {
    TempDir tree;
    const std::string file = tree / "small";
    writeFile(file, patternedBytes(20000, 5));  // about a ninth of a second of sound
    TerminalRun run({"--keep-open", file});
    // Real time is the subject: the run goes on well after the sound's end.
    EXPECT_EQ(run.waitExit(3s), std::nullopt) << "the run ended without q";
    run.type("q");
    EXPECT_EQ(run.waitExit(2s), std::optional<int>(1));
}

// The keys of a player, end to end on the real program: pause, next file,
// saving the picture, the help panel, and the progress in the window title.
#include "byte_stream.h"
#include "capture_check.h"
#include "display_test_support.h"
#include "plain_walk.h"
#include "program_run.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <thread>

using namespace program_testing;
using namespace std::chrono_literals;

namespace {

// Waits until the program has written `count` lines to standard output;
// the lines, or fewer at the deadline.
std::vector<std::string> waitForOutLines(ProgramRun& run, size_t count, std::chrono::milliseconds timeout) {
    std::vector<std::string> lines;
    waitUntil(
        [&] {
            lines.clear();
            std::string out = run.out();
            for (size_t end; (end = out.find('\n')) != std::string::npos; out.erase(0, end + 1))
                lines.push_back(out.substr(0, end));
            return lines.size() >= count;
        },
        timeout, 100ms);
    return lines;
}

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit((unsigned char)c); });
}

// "noisebox-YYYYMMDD-HHMMSS.png", or with "-N" before ".png".
bool isPictureName(const std::string& name) {
    const std::string prefix = "noisebox-", suffix = ".png";
    if (name.size() < prefix.size() + 15 + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.substr(name.size() - suffix.size()) != suffix)
        return false;
    const std::string stamp = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!allDigits(stamp.substr(0, 8)) || stamp[8] != '-' || !allDigits(stamp.substr(9, 6))) return false;
    return stamp.size() == 15 || (stamp[15] == '-' && allDigits(stamp.substr(16)));
}

// The file named by a line "saved NAME"; "" when the line is not one.
std::string savedName(const std::string& line) {
    const std::string prefix = "saved ";
    if (line.rfind(prefix, 0) != 0 || !isPictureName(line.substr(prefix.size()))) return "";
    return line.substr(prefix.size());
}

// The percentage in a title "Noisebox — NAME — P% of SIZE at 0xHEX
// (DECIMAL) - FOUND"; -1 when the title is not that.
int titlePercent(const std::string& title, const std::string& size, const std::string& found) {
    const std::string progress = titleParts(title).progress;
    const std::string middle = "% of " + size + " at 0x", end = ") - " + found;
    if (progress.size() < end.size() || progress.compare(progress.size() - end.size(), end.size(), end) != 0)
        return -1;
    const size_t percentEnd = progress.find('%');
    if (percentEnd == std::string::npos || progress.compare(percentEnd, middle.size(), middle) != 0) return -1;
    const std::string percent = progress.substr(0, percentEnd);
    return allDigits(percent) ? std::stoi(percent) : -1;
}

// The first `length` bytes of the recording's stream part, as a device plays them.
std::string heardStart(const std::string& bytes, size_t length) { return toRecordingOrder(bytes.substr(0, length)); }

}  // namespace

// Space pauses: the device plays silence, the picture holds, keys act; space
// again plays on, and the sound, silent buffers left out, is the stream
// exactly: nothing lost, nothing repeated.
TEST(ProgramPlayerKeys, PauseHoldsSoundAndPictureAndPlaysOnFromWhereItStopped) {
    LongTreeRun playing(30);
    ProgramRun& run = playing.run;
    const std::string& stream = playing.stream;
    ASSERT_TRUE(playing.started());
    ASSERT_GT(waitForFrame(run, stream, 20s), 0) << "the first picture never came";
    const std::string path = plainWalk(playing.tree.path())[1];
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"space"}));
    ASSERT_TRUE(waitForPauseShown(run, stream, {path})) << "the pause was never shown";
    const size_t heardAtPause = checkCapture(stream, run.recordedSoFar(), StreamEnd::Cut).streamBytesHeard;
    const RgbImage before = run.x().screenshot(run.window());
    // Real time is the subject: the picture holds through a second of pause.
    std::this_thread::sleep_for(1s);
    const RgbImage after = run.x().screenshot(run.window());
    EXPECT_EQ(before.rgb, after.rgb) << "the picture changed while paused: " << run.savePng(after, "paused");
    const size_t shownAt = frameOffset(after, stream);
    ASSERT_NE(shownAt, std::string::npos);
    EXPECT_TRUE(stripShowsOnePath(after, frameAt(stream, shownAt, kWidth, kHeight), {"|| " + path}))
        << "the strip does not mark the pause: " << run.savePng(after, "paused-strip");

    ASSERT_TRUE(run.x().sendKeys(run.window(), {"Right"}));
    EXPECT_EQ(waitForSize(run, {kWidth + 16, kHeight}).width, kWidth + 16) << "keys do not act while paused";
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"p"}));
    // A second heard after the pause, and three in all, before q.
    EXPECT_TRUE(waitUntilHeard(run, stream, std::max<size_t>(heardAtPause + 176400, 3 * 176400 + 176400 / 4)));
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::Cut);
    EXPECT_TRUE(check.ok) << check.problem;
    EXPECT_GE(check.silenceRuns, 1u) << "no pause was heard";
    EXPECT_GT(check.streamBytesHeard, 176400u * 3) << "less than three seconds were played in all";
}

// n drops the rest of the file: the sound is a prefix of it, cut where a
// device buffer ends, and then the next file from its first byte; the next
// whole picture starts with that file's first bytes. n on the last file that
// plays ends the run as the end of the list does.
TEST(ProgramPlayerKeys, NextPlaysTheNextFileFromItsStartAndEndsTheRunAtTheLast) {
    TempDir tree;
    const std::vector<std::string> order = makeFiles(tree, 4);
    const size_t sizes[] = {1000, 30 * 176400, 30 * 176400, 1000};
    for (size_t i = 0; i < order.size(); ++i) writeFile(order[i], patternedBytes(sizes[i], unsigned(i)));
    const std::string first = readFile(order[1]), second = readFile(order[2]);

    ProgramRun run(tree.path());
    ASSERT_NE(run.window(), 0u);
    ASSERT_TRUE(waitUntilHeard(run, first, 176400 + 176400 / 4)) << "the first file was not heard";
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"n"}));
    RgbImage shot;
    EXPECT_GT(waitForFrame(run, second, 10s, &shot), 0) << run.savePng(shot, "after-next");
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"n"}));
    EXPECT_EQ(run.waitExit(3s), std::optional<int>(1)) << "n on the last file did not end the run";

    const std::string recording = run.recording();
    const size_t secondStarts = recording.find(heardStart(second, 1024));
    ASSERT_NE(secondStarts, std::string::npos) << "the next file's start was never heard";
    CaptureCheck head = checkCapture(first, recording.substr(0, secondStarts), StreamEnd::Cut);
    EXPECT_TRUE(head.ok) << "before the next file: " << head.problem;
    EXPECT_GT(head.streamBytesHeard, 176400u) << "the first file was hardly heard";
    EXPECT_EQ(head.streamBytesHeard % 256, 0u) << "the first file was not cut where a device buffer ends";
    CaptureCheck tail = checkCapture(second, recording.substr(secondStarts), StreamEnd::Cut);
    EXPECT_TRUE(tail.ok) << "from the next file on: " << tail.problem;
}

// s writes the window as it stands to a PNG file in the current directory
// and says its name; where no file can be made, or the window's pixels
// cannot be read, one line says so, no file is left, and play goes on.
TEST(ProgramPlayerKeys, SaveWritesTheWindowAsAPngAndAFailureCostsOneLine) {
    TempDir here;
    LongTreeRun playing(30, inFolder(here.path()));
    ProgramRun& run = playing.run;
    ASSERT_TRUE(playing.started());
    ASSERT_GT(waitForFrame(run, playing.stream, 20s), 0) << "the first picture never came";
    // The picture holds while it is compared.
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"space"}));
    ASSERT_TRUE(waitForPauseShown(run, playing.stream, {plainWalk(playing.tree.path())[1]}));
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"s", "s"}));
    const std::vector<std::string> lines = waitForOutLines(run, 2, 5s);
    ASSERT_EQ(lines.size(), 2u) << "standard output: " << run.out();
    const std::string first = savedName(lines[0]), second = savedName(lines[1]);
    ASSERT_FALSE(first.empty()) << lines[0];
    ASSERT_FALSE(second.empty()) << lines[1];
    EXPECT_NE(first, second) << "the second picture overwrote the first";
    const RgbImage shot = run.x().screenshot(run.window());
    for (const std::string& name : {first, second}) {
        SCOPED_TRACE(name);
        const RgbImage file = readPng(here / name);
        EXPECT_EQ(file.width, shot.width);
        EXPECT_EQ(file.height, shot.height);
        EXPECT_TRUE(file.rgb == shot.rgb) << "the file differs from the window: " << run.savePng(shot, "window");
    }
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");

    // Where no file can be made (in /proc, not even by root) or the window's
    // pixels cannot be read (its surface will not lock), one line and no
    // file: never a black picture said saved.
    struct Failure {
        const char* name;
        std::string folder;
        std::vector<std::string> env;
        const char* reason;  // "": any
    };
    const Failure failures[] = {
        {"a folder where no file can be made", "/proc", {}, ""},
        {"pixels that cannot be read", here.path(), {"LD_PRELOAD=" + kFaultLibrary, "FAULT_LOCK_FAILS=1"},
         "the window's pixels cannot be read"},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        auto pictures = [&failure] {
            const std::vector<std::string> names = folderEntries(failure.folder);
            return std::count_if(names.begin(), names.end(), isPictureName);
        };
        const auto before = pictures();
        ProgramRun cannotWrite(playing.tree.path(), Sound::Device, failure.env, failure.folder);
        ASSERT_NE(cannotWrite.window(), 0u);
        ASSERT_TRUE(waitForSoundPast(cannotWrite, cannotWrite.recordedBytes())) << "the sound never began";
        ASSERT_TRUE(cannotWrite.x().sendKeys(cannotWrite.window(), {"s"}));
        EXPECT_TRUE(waitForErr(cannotWrite, "\n"));
        const std::string err = cannotWrite.err(), prefix = "Couldn't save the picture ";
        const size_t nameEnd = err.find(": ");
        ASSERT_EQ(err.rfind(prefix, 0), 0u) << err;
        ASSERT_NE(nameEnd, std::string::npos) << err;
        EXPECT_TRUE(isPictureName(err.substr(prefix.size(), nameEnd - prefix.size()))) << err;
        EXPECT_GT(err.size(), nameEnd + 3) << "no reason given: " << err;
        if (*failure.reason) {
            EXPECT_EQ(err.substr(nameEnd + 2), std::string(failure.reason) + "\n");
        }
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
        EXPECT_EQ(cannotWrite.out(), "");
        EXPECT_TRUE(waitForSoundPast(cannotWrite, cannotWrite.recordedBytes() + 176400 / 2)) << "play did not go on";
        EXPECT_TRUE(cannotWrite.program().running()) << "play did not go on";
        ASSERT_TRUE(cannotWrite.x().sendKeys(cannotWrite.window(), {"q"}));
        EXPECT_EQ(cannotWrite.waitExit(1000ms), std::optional<int>(1));
        EXPECT_EQ(pictures(), before) << "a file was left";
    }
}

// h shows the key table on a black panel over the top left of the picture,
// every row of it in a window of the first size, in two columns, and h again
// puts the picture back as it was.
TEST(ProgramPlayerKeys, HelpShowsTheKeyTableOverThePictureAndHidesItAgain) {
    LongTreeRun playing(30);
    ProgramRun& run = playing.run;
    ASSERT_TRUE(playing.started());
    ASSERT_GT(waitForFrame(run, playing.stream, 20s), 0) << "the first picture never came";
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"space"}));
    ASSERT_TRUE(waitForPauseShown(run, playing.stream, {plainWalk(playing.tree.path())[1]}));
    const RgbImage picture = run.x().screenshot(run.window());

    // The panel as the key table and the panel's design must give it, whole:
    // a panel cut off by the window or the strip would hide keys.
    const RgbImage panel = display_testing::expectedHelpPanel();
    ASSERT_LE(panel.width, kWidth) << "the key table is wider than the window";
    ASSERT_LE(panel.height, kHeight - kStripRows) << "the key table's last rows would be cut off by the strip";
    RgbImage expected = picture;
    for (int y = 0; y < panel.height; ++y)
        std::copy_n(panel.at(0, y), size_t(panel.width) * 3, &expected.rgb[size_t(y) * kWidth * 3]);

    // Each press is awaited until the window shows what it must, or the
    // deadline; the last screenshot tells how it differs.
    RgbImage shown;
    auto showsWithin = [&](const RgbImage& want, int tolerance) {
        waitUntil(
            [&] {
                shown = run.x().screenshot(run.window());
                return display_testing::firstDifference(want, shown, 0, kHeight, tolerance).empty();
            },
            kPatience, 50ms);
        return display_testing::firstDifference(want, shown, 0, kHeight, tolerance);
    };
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"h"}));
    EXPECT_EQ("", showsWithin(expected, 1)) << run.savePng(shown, "help");
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"h"}));
    EXPECT_EQ("", showsWithin(picture, 0)) << run.savePng(shown, "no-help");
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
}

// The title tells how far play has read into the file, of what size, where
// the picture on screen begins in it, and how many files the walk has found,
// with "walking" while it goes on.
TEST(ProgramTitle, TellsTheProgressInTheFileAndTheFilesFound) {
    struct Row {
        const char* name;
        bool walkStuck;
        const char* found;
    };
    for (const Row& row : {Row{"walk done", false, "3 files"}, Row{"walk going on", true, "3 files, walking"}}) {
        SCOPED_TRACE(row.name);
        TempDir tree;
        std::vector<std::string> env;
        const std::string size = "5.3 MB";  // 30 s of sound: 5,292,000 bytes
        if (row.walkStuck) {
            hangWalkAfter(tree, 3, 5292000);
            env = {"LD_PRELOAD=" + kFaultLibrary, "FAULT_HANG_DIRECTORY=hang-here"};
        } else {
            makeLongTree(tree, 30);
        }
        ProgramRun run(tree.path(), Sound::Device, env);
        ASSERT_NE(run.window(), 0u);
        // The first title of play, then each new one (told once a second) as play goes on.
        std::string title;
        ASSERT_TRUE(waitForTitle(run, [&](const std::string& t) { return titlePercent(t, size, row.found) >= 0; }, title))
            << "title: " << title;
        std::vector<int> percents{titlePercent(title, size, row.found)};
        while (percents.size() < 4) {
            const std::string before = title;
            ASSERT_TRUE(waitForTitle(run, [&](const std::string& t) { return t != before; }, title))
                << "the title stayed " << before;
            percents.push_back(titlePercent(title, size, row.found));
            ASSERT_GE(percents.back(), 0) << "title: " << title;
        }
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        EXPECT_LT(percents.front(), percents.back()) << "the percentage did not grow";
        ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
        EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    }
}

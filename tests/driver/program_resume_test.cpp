// --resume, end to end: a run of three files is stopped in the second, and
// the next run given the same folder goes on from there, in the sound and in
// the title; the place kept is looked at in a state folder of the test's
// own, as XDG_STATE_HOME names it. What was heard is compared with the
// files' bytes: the resumed sound must be the second file from a whole
// picture on, bit for bit, and that picture no further back than the
// picture before the one on screen.
#include "byte_stream.h"
#include "capture_check.h"
#include "program_run.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <set>
#include <thread>

using namespace program_testing;
using namespace std::chrono_literals;

namespace {

// The sink plays 16-bit stereo at 44100 Hz: this many bytes a second.
constexpr size_t kBytesPerSecond = 176400;

// Three files in a folder, named so that --sort walks them in this order,
// and a state folder for the places kept.
struct ResumeFixture {
    ResumeFixture() {
        for (size_t i = 0; i < 3; ++i) writeFile(paths[i], bytes[i]);
    }
    std::string stream(size_t from, size_t secondFrom) const {
        return from == 0 ? bytes[0] + bytes[1].substr(secondFrom) + bytes[2] : bytes[1].substr(secondFrom) + bytes[2];
    }
    // The places kept so far: the state folder's files, by name.
    std::set<std::string> placesKept() const {
        std::set<std::string> names;
        DIR* folder = opendir((state / "noisebox").c_str());
        while (dirent* entry = folder ? readdir(folder) : nullptr)
            if (entry->d_name[0] != '.') names.insert(entry->d_name);
        if (folder) closedir(folder);
        return names;
    }
    RunSetup setup(std::vector<std::string> options, const std::string& stateHome = "") const {
        options.insert(options.begin(), {"-a", "--sort"});
        return RunSetup(options, SinkFormat(), Sound::Device,
                        {"XDG_STATE_HOME=" + (stateHome.empty() ? state.path() : stateHome)});
    }
    // The only place kept: its file's path and bytes.
    std::string placeFile() const {
        const std::set<std::string> kept = placesKept();
        return kept.size() == 1 ? state / ("noisebox/" + *kept.begin()) : "";
    }

    TempDir tree, state;
    const std::string paths[3] = {tree / "1-first", tree / "2-second", tree / "3-third"};
    // Half a second, twelve seconds (some 4.6 pictures) and half a second.
    const std::string bytes[3] = {patternedBytes(kBytesPerSecond / 2, 1), patternedBytes(12 * kBytesPerSecond, 2),
                                  patternedBytes(kBytesPerSecond / 2, 3)};
};

// The place the title tells ("at 0x... (N)"), while it tells the file of
// `sizeText`; none when it tells another.
std::optional<uint64_t> placeInTitle(const std::string& title, const std::string& sizeText) {
    const size_t of = title.find("of " + sizeText + " at 0x");
    const size_t open = of == std::string::npos ? of : title.find('(', of);
    if (open == std::string::npos) return std::nullopt;
    return std::strtoull(title.c_str() + open + 1, nullptr, 10);
}

std::string placeText(uint64_t place) {
    char text[64];
    std::snprintf(text, sizeof text, "at 0x%" PRIx64 " (%" PRIu64 ")", place, place);
    return text;
}

// The whole picture of the second file that `recording` picks up at, bit
// for bit, up to the end of the third; npos when none does.
size_t resumedAt(const ResumeFixture& files, const std::string& recording) {
    for (size_t at = 0; at < files.bytes[1].size(); at += kFrameBytes) {
        CaptureCheck check = checkCapture(files.stream(1, at), recording, StreamEnd::PaddedTail);
        if (check.ok) return at;
    }
    return std::string::npos;
}

// Plays until the title tells the second file at its `pictures`th picture
// or later, then stops the run with q: what was heard of the second file.
size_t stopInTheSecondFile(const ResumeFixture& files, size_t pictures) {
    ProgramRun run(files.tree.path(), files.setup({}));
    if (run.window() == 0) return 0;
    const bool there = waitUntil(
        [&] {
            const std::optional<uint64_t> shown = placeInTitle(run.x().windowName(run.window()), "2.1 MB");
            return shown && *shown >= pictures * kFrameBytes;
        },
        20s);
    if (!there || !run.x().sendKeys(run.window(), {"q"}) || run.waitExit(5s) != std::optional<int>(1)) return 0;
    const CaptureCheck check = checkCapture(files.stream(0, 0), run.recording(), StreamEnd::Cut);
    return check.ok && check.streamBytesHeard > files.bytes[0].size() ? check.streamBytesHeard - files.bytes[0].size()
                                                                      : 0;
}

}  // namespace

// q in the second of three files keeps its place; --resume then plays the
// second file from the picture on screen, down to a whole picture, and the
// third, and the title tells that place. Once the list has been played to
// its end, nothing is kept.
TEST(ProgramResume, GoesOnInTheFileStoppedInFromThePictureOnScreen) {
    ResumeFixture files;
    const std::string secondSize = "2.1 MB";
    size_t heardOfSecond = 0;
    {
        ProgramRun run(files.tree.path(), files.setup({}));
        ASSERT_NE(run.window(), 0u);
        // Into the second file's third picture, so that the place kept is
        // not its start.
        std::optional<uint64_t> shown;
        ASSERT_TRUE(waitUntil(
            [&] {
                shown = placeInTitle(run.x().windowName(run.window()), secondSize);
                return shown && *shown >= 2 * kFrameBytes;
            },
            20s))
            << "the title never told the second file's third picture";
        ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
        EXPECT_EQ(run.waitExit(5s), std::optional<int>(1));
        EXPECT_EQ(run.err(), "");
        CaptureCheck check = checkCapture(files.stream(0, 0), run.recording(), StreamEnd::Cut);
        ASSERT_TRUE(check.ok) << check.problem;
        ASSERT_GT(check.streamBytesHeard, files.bytes[0].size() + 2 * kFrameBytes);
        heardOfSecond = check.streamBytesHeard - files.bytes[0].size();
    }
    EXPECT_EQ(files.placesKept().size(), 1u) << "q kept no place, or more than one";

    ProgramRun run(files.tree.path(), files.setup({"--resume"}));
    ASSERT_NE(run.window(), 0u);
    std::vector<std::string> titles;
    waitUntil(
        [&] {
            const std::string title = run.x().windowName(run.window());
            if (titles.empty() || titles.back() != title) titles.push_back(title);
            return !run.program().running();
        },
        30s);
    EXPECT_EQ(run.waitExit(5s), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
    const size_t resumed = resumedAt(files, run.recording());
    ASSERT_NE(resumed, std::string::npos) << "the sound is not the second file from a whole picture on";
    std::printf("stopped with %zu bytes of the second file heard; resumed at %zu\n", heardOfSecond, resumed);
    EXPECT_GT(resumed, 0u) << "the second file played from its start";
    EXPECT_LE(resumed, heardOfSecond) << "resumed past what had been heard";
    EXPECT_LT(heardOfSecond - resumed, 2 * kFrameBytes) << "resumed further back than the picture before";
    bool told = false;
    for (const std::string& title : titles)
        told = told || title.find("of " + secondSize + " " + placeText(resumed)) != std::string::npos;
    EXPECT_TRUE(told) << "no title told the place play went on from; the first: " << titles.front();
    EXPECT_EQ(files.placesKept().size(), 0u) << "a place was kept after the end of the list";
}

// The tree has changed since the run was stopped in the second file. Each
// row: what changed, whether the run is given --resume, the line it says,
// and what it must play. A run without --resume plays from the first file,
// and when it is killed keeps its own place in place of the one it found.
TEST(ProgramResume, AChangedTreeOrARunWithoutResumeTellsWhereItGoesOn) {
    ResumeFixture files;
    const size_t heard = stopInTheSecondFile(files, 2);
    ASSERT_GT(heard, kFrameBytes) << "the first run did not stop in the second file";
    const std::string placeFile = files.placeFile(), place = readFile(placeFile);
    ASSERT_FALSE(place.empty()) << "no place was kept";
    const std::string shortened = files.bytes[1].substr(0, 1000);
    const std::string& second = files.paths[1];
    const std::string& third = files.paths[2];

    struct Row {
        const char* name;
        std::vector<std::string> gone;  // the files removed
        bool shortenSecond;
        std::vector<std::string> options;
        std::string errStart, errEnd;  // what the line starts and ends with
        std::string stream;            // what plays; cut short when the row kills the run
        bool kill;
    };
    const Row rows[] = {
        {"the file is gone: the next from its start", {second}, false, {"--resume"},
         "noisebox: cannot resume in " + second + ": No such file or directory; playing on from " + third + "\n", "",
         files.bytes[2], false},
        {"the file is shorter than the place: it from its start", {}, true, {"--resume"},
         "noisebox: " + second + " no longer reaches byte ", ", where play stopped; playing it from its start\n",
         shortened + files.bytes[2], false},
        {"both are gone: from the first file", {second, third}, false, {"--resume"},
         "noisebox: cannot resume in " + second + ": No such file or directory; playing from the start\n", "",
         files.bytes[0], false},
        {"without --resume: from the first file", {}, false, {}, "", "", files.stream(0, 0), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (size_t i = 0; i < 3; ++i) writeFile(files.paths[i], files.bytes[i]);
        writeFile(placeFile, place);
        for (const std::string& path : row.gone) ASSERT_EQ(unlink(path.c_str()), 0);
        if (row.shortenSecond) writeFile(second, shortened);

        ProgramRun run(files.tree.path(), files.setup(row.options));
        if (row.kill) {
            ASSERT_TRUE(waitUntil([&] { return run.recordedBytes() > 2 * kBytesPerSecond; }, 20s));
            ASSERT_EQ(kill(run.program().pid(), SIGTERM), 0);
        }
        EXPECT_EQ(run.waitExit(30s), std::optional<int>(1));
        const std::string err = run.err();
        EXPECT_EQ(err.substr(0, row.errStart.size()), row.errStart) << err;
        EXPECT_GE(err.size(), row.errStart.size() + row.errEnd.size()) << err;
        EXPECT_EQ(err.substr(err.size() - std::min(err.size(), row.errEnd.size())), row.errEnd) << err;
        CaptureCheck check = checkCapture(row.stream, run.recording(), row.kill ? StreamEnd::Cut : StreamEnd::PaddedTail);
        EXPECT_TRUE(check.ok) << check.problem;
        if (row.kill) {
            EXPECT_GT(check.streamBytesHeard, 0u);
            EXPECT_NE(readFile(placeFile), place) << "kill did not keep the run's own place";
        }
    }
}

// A state folder that cannot be made: the run ends as it would, and with
// --resume one line says that its place could not be kept.
TEST(ProgramResume, APlaceThatCannotBeKeptIsToldWithResume) {
    ResumeFixture files;
    const std::string notAFolder = files.state / "a-file";
    writeFile(notAFolder, "");
    struct Row {
        const char* name;
        std::vector<std::string> options;
        bool told;
    };
    const Row rows[] = {{"with --resume: one line", {"--resume"}, true}, {"without: no line", {}, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProgramRun run(files.tree.path(), files.setup(row.options, notAFolder));
        ASSERT_NE(run.window(), 0u);
        ASSERT_TRUE(waitUntil([&] { return placeInTitle(run.x().windowName(run.window()), "2.1 MB").has_value(); }, 20s));
        ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
        EXPECT_EQ(run.waitExit(5s), std::optional<int>(1));
        const std::string start = "noisebox: cannot keep the place to resume in " + notAFolder + "/noisebox/place-";
        const std::string end = ": Not a directory\n";
        const std::string err = run.err();
        if (row.told) {
            EXPECT_EQ(err.substr(0, start.size()), start) << err;
            EXPECT_EQ(err.size(), start.size() + 16 + end.size()) << err;
            EXPECT_EQ(err.substr(err.size() - std::min(err.size(), end.size())), end) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

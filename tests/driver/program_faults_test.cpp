// Faults that real disks and mounts bring, made by the fault library in the
// real program: a read that fails part way (a bad sector, a pulled disk),
// reads that give a few bytes at a time (network and FUSE file systems), a
// read that never returns (a dead network mount); and a file deeper than
// PATH_MAX. What is heard is compared byte for byte with what could be read.
#include "program_run.h"

#include "byte_stream.h"
#include "capture_check.h"
#include "window_close_request.h"

#include "plain_walk.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace program_testing;
using namespace std::chrono_literals;

// Five files, so that three play (the walk's first and last are not): the
// middle one of the three is the one whose reads go wrong.
struct FaultTree {
    FaultTree(size_t before, size_t faulty, size_t after) : order(makeFiles(tree, 5)) {
        const size_t sizes[] = {1000, before, faulty, after, 1000};
        for (size_t i = 0; i < order.size(); ++i) writeFile(order[i], patternedBytes(sizes[i], unsigned(i + 1)));
    }
    std::string bytesOf(size_t i) const { return readFile(order[i]); }
    const std::string& faulty() const { return order[2]; }

    TempDir tree;
    std::vector<std::string> order;
};

// Entries in a folder, "." and ".." aside.
size_t entriesIn(const std::string& folder) {
    size_t count = 0;
    if (DIR* directory = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(directory))
            count += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
        closedir(directory);
    }
    return count;
}

RunSetup withReadFault(const std::string& file, const std::string& fault, std::vector<std::string> options = {}) {
    return RunSetup(std::move(options), SinkFormat(), Sound::Device,
                    {"LD_PRELOAD=" + kFaultLibrary, "FAULT_READ_FILE=" + file, "FAULT_READ=" + fault});
}

// A read that fails, or reads that come a few bytes at a time: the sound is
// every byte that could be read, in order, with nothing between the files;
// a failure costs one line naming the file and the reason, and the next
// file follows at once.
TEST(ProgramReadFaults, TheSoundIsEveryByteThatCouldBeRead) {
    struct Row {
        const char* name;
        const char* fault;
        size_t heardOfTheFaultyFile;  // of its 300000 bytes
        bool told;
    };
    const Row rows[] = {
        {"an I/O error after 100000 bytes", "eio:100000", 100000, true},
        {"an I/O error at the first byte", "eio:0", 0, true},
        {"reads of 1 to 7 bytes", "short", 300000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FaultTree files(70000, 300000, 50000);
        ProgramRun run(files.tree.path(), withReadFault(files.faulty(), row.fault));
        const std::string stream =
            files.bytesOf(1) + files.bytesOf(2).substr(0, row.heardOfTheFaultyFile) + files.bytesOf(3);
        EXPECT_EQ(run.waitExit(30s), std::optional<int>(1));
        EXPECT_EQ(run.err(), row.told ? "noisebox: cannot read " + files.faulty() + ": Input/output error\n" : "");
        CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
        EXPECT_TRUE(check.ok) << check.problem;
        EXPECT_EQ(check.silenceRuns, 0u) << "silence between the files, at stream byte " << check.firstSilenceAt;
    }
}

// A read that never returns, with the map (whose sampler reads the same
// file) shown: the strip says what play waits for, and every way out ends
// the program at once (the test allows 2 s for the 1 s promised); n leaves
// the read behind and plays the next file, bit-exact.
TEST(ProgramReadFaults, AReadThatNeverReturnsHoldsNothingUp) {
    const char* const ways[] = {"q", "close button", "SIGTERM", "n"};
    for (const std::string how : ways) {
        SCOPED_TRACE(how);
        // The file before is heard whole in a moment: a whole number of the
        // device's buffers, so that the silence while the read hangs falls
        // between buffers.
        const FaultTree files(4096, 300000, 50000);
        ProgramRun run(files.tree.path(), withReadFault(files.faulty(), "hang", {"--map"}));
        ASSERT_NE(run.window(), 0u);
        const RgbImage black = frameAt(std::string(kFrameBytes, '\0'), 0, kWidth, kHeight);
        RgbImage shot;
        const bool told = waitUntil(
            [&] {
                shot = run.x().screenshot(run.window());
                return stripShowsOnePath(shot, black, {"waiting for " + files.faulty()});
            },
            10s, 100ms);
        EXPECT_TRUE(told) << "the strip does not say what play waits for: " << run.savePng(shot, "waiting");
        if (how == "n") {
            ASSERT_TRUE(run.x().sendKeys(run.window(), {"n"}));
            EXPECT_EQ(run.waitExit(30s), std::optional<int>(1));
            CaptureCheck check = checkCapture(files.bytesOf(1) + files.bytesOf(3), run.recording(), StreamEnd::PaddedTail);
            EXPECT_TRUE(check.ok) << check.problem;
            continue;
        }
        if (how == "SIGTERM") ASSERT_EQ(kill(run.program().pid(), SIGTERM), 0);
        else if (how == "close button") ASSERT_TRUE(sendCloseRequest(run.x().display(), run.window()));
        else ASSERT_TRUE(run.x().sendKeys(run.window(), {how}));
        EXPECT_EQ(run.waitExit(2000ms), std::optional<int>(1)) << how << " did not end the program";
    }
}

// A render held by a read that never returns, with the map (whose sampler
// is held too): Ctrl+C still ends it at once, and the file keeps what was
// rendered before the read.
TEST(ProgramReadFaults, ARenderHeldByAReadThatNeverReturnsStopsOnCtrlC) {
    const FaultTree files(400000, 300000, 50000);
    TempDir out;
    ProcessOptions options{{"DISPLAY=", "LD_PRELOAD=" + kFaultLibrary, "FAULT_READ_FILE=" + files.faulty(),
                            "FAULT_READ=hang"},
                           out / "out", out / "err", out.path()};
    Process render({kProgram, "--map", "--render", "held.mkv", files.tree.path()}, options);
    // The render's file is made as it starts; the read is held soon after.
    ASSERT_TRUE(waitUntil([&] { return entriesIn(out.path()) > 2; }, 20s)) << "the render made no file";
    std::this_thread::sleep_for(1500ms);  // real time is the subject: the read has hung for a while
    ASSERT_EQ(kill(render.pid(), SIGINT), 0);
    EXPECT_EQ(render.waitFor(2000ms), std::optional<int>(1)) << readFile(out / "err");
    EXPECT_NE(readFile(out / "err").find("render stopped: held.mkv"), std::string::npos) << readFile(out / "err");
}

// A file 18 directories of 250 bytes down, a path of some 4,550 bytes that
// the kernel refuses whole, is listed (as find lists it) and played,
// bit-exact, between two files beside it.
TEST(ProgramDeepPaths, AFileDeeperThanPathMaxPlaysBitExact) {
    TempDir tree;
    std::map<std::string, std::string> contents;
    for (const char* name : {"beside-1", "beside-2"}) {
        contents[tree / name] = patternedBytes(30000, unsigned(name[7]));
        writeFile(tree / name, contents[tree / name]);
    }
    std::string deep = tree.path();
    int directory = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    for (char level = 'a'; level < 'a' + 18; ++level) {
        const std::string name(250, level);
        ASSERT_EQ(mkdirat(directory, name.c_str(), 0755), 0);
        const int next = openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(directory);
        ASSERT_GE((directory = next), 0);
        deep += "/" + name;
    }
    const std::string deepBytes = patternedBytes(150000, 99);
    const int file = openat(directory, "deep", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(file, deepBytes.data(), deepBytes.size()), ssize_t(deepBytes.size()));
    close(file);
    close(directory);
    contents[deep + "/deep"] = deepBytes;
    ASSERT_GT(deep.size(), size_t(PATH_MAX));
    // Removed here: the temporary folder's own removal goes by whole paths.
    struct Cleanup {
        std::string top;
        ~Cleanup() { runCommand({"rm", "-rf", top}, {}, std::chrono::seconds(30)); }
    } cleanup{tree / std::string(250, 'a')};

    const std::vector<std::string> order = plainWalk(tree.path());
    ASSERT_EQ(order.size(), 3u);
    std::string stream;
    for (const std::string& path : order) stream += contents.at(path);
    ProgramRun run(tree.path(), RunSetup({"-a"}));
    EXPECT_EQ(run.waitExit(30s), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
    CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
    EXPECT_TRUE(check.ok) << check.problem;
}

}  // namespace

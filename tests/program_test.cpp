// The whole program, end to end: the real binary on trees built by the test,
// in a virtual X server, playing into a private sound server whose output is
// recorded and compared with the files' bytes.
#include "byte_stream.h"
#include "capture_check.h"
#include "display_test_support.h"
#include "plain_walk.h"
#include "process.h"
#include "sound_server.h"
#include "temp_dir.h"
#include "x_display.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

const std::string kProgram = NOISEBOX_BINARY;

// What the program must play of a list: every path but the first and the last.
std::string concatenatePlayed(const std::vector<std::string>& paths, const std::string& skip = "") {
    std::string stream;
    for (size_t i = 1; i + 1 < paths.size(); ++i)
        if (paths[i] != skip) stream += readFile(paths[i]);
    return stream;
}

size_t fileSize(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? size_t(status.st_size) : 0;
}

std::string traceOf(const std::string& tracePath) { return readFile(tracePath); }

}  // namespace

// ---- lists too short to play: the run ends at the first pick ----

TEST(ProgramShortLists, EndAtTheFirstPickWithoutOpeningAnything) {
    struct Row {
        const char* name;
        int files;
    };
    for (const Row& row : {Row{"empty tree", 0}, Row{"one file", 1}, Row{"two files", 2}}) {
        SCOPED_TRACE(row.name);
        TempDir tree;
        for (int i = 0; i < row.files; ++i) writeFile(tree / ("f" + std::to_string(i)), patternedBytes(1000, i));
        const std::string trace = tree.path() + ".trace";
        // No DISPLAY: had the program tried to open its window, SDL would say so on stderr.
        CommandResult run = runCommand({"strace", "-f", "-qq", "-e", "trace=open,openat", "-o", trace,
                                        kProgram, tree.path()},
                                       {"DISPLAY=", "SDL_VIDEODRIVER=x11"}, 20s);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "last item reached\n");
        EXPECT_EQ(run.err, "");
        std::string opened = traceOf(trace);
        unlink(trace.c_str());
        EXPECT_EQ(opened.find(tree.path() + "/"), std::string::npos) << "a listed file was opened";
        EXPECT_EQ(opened.find("end of list"), std::string::npos) << "the end-of-list text was opened";
    }
}

// ---- full runs: a window, a sound server, and the program playing a tree ----

namespace {

enum class Sound { Device, NoDevice };

// An ALSA configuration whose only device is a card that does not exist.
const char kNoDeviceAlsaConf[] = "pcm.!default { type hw card 97 }\nctl.!default { type hw card 97 }\n";

// One run of the program under a fresh X server and sound server; the sound
// device is recorded from before the program starts until after it ends.
class ProgramRun {
public:
    ProgramRun(const std::string& root, Sound sound = Sound::Device, const std::vector<std::string>& extraEnv = {}) {
        if (!x_.ok()) throw std::runtime_error("Xvfb did not start");
        std::vector<std::string> env = x_.clientEnv();
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        for (const std::string& e : sound_.clientEnv()) env.push_back(e);
        if (sound == Sound::NoDevice) {
            writeFile(files_ / "broken.conf", kNoDeviceAlsaConf);
            env.push_back("ALSA_CONFIG_PATH=" + files_ / "broken.conf");
        }
        capture_ = sound_.startCapture(capturePath_);
        std::this_thread::sleep_for(300ms);
        program_ = std::make_unique<Process>(std::vector<std::string>{kProgram, root},
                                             ProcessOptions{env, files_ / "out", files_ / "err", ""});
        started_ = std::chrono::steady_clock::now();
    }

    XServer& x() { return x_; }
    SoundServer& sound() { return sound_; }
    // A new recording into `name` in the run's folder, for a restarted server.
    void recordAgain(const std::string& name) {
        capture_->stop();
        capturePath_ = files_ / name;
        capture_ = sound_.startCapture(capturePath_);
    }
    Process& program() { return *program_; }
    double secondsSinceStart() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    }
    WindowId window() {
        if (!window_) window_ = x_.findWindow("Noisebox", 20s);
        return window_;
    }
    std::optional<int> waitExit(std::chrono::milliseconds timeout) { return program_->waitFor(timeout); }
    std::string out() const { return readFile(files_ / "out"); }
    std::string err() const { return readFile(files_ / "err"); }
    // Ends the recording; call after the program has ended. The device goes on
    // producing silence, so once another half second has been recorded, all
    // that the program played has passed through the recorder too.
    std::string recording() {
        const size_t caughtUp = fileSize(capturePath_) + 176400 / 2;
        for (int i = 0; i < 100 && fileSize(capturePath_) < caughtUp; ++i) std::this_thread::sleep_for(50ms);
        capture_->stop();
        return readFile(capturePath_);
    }
    std::string savePng(const RgbImage& image, const std::string& name) {
        return saveScreenshot(files_, image, name);
    }

private:
    TempDir files_;
    std::string capturePath_ = files_ / "recording.raw";
    XServer x_;
    SoundServer sound_;
    std::unique_ptr<Process> capture_;
    std::unique_ptr<Process> program_;
    std::chrono::steady_clock::time_point started_;
    WindowId window_ = 0;
};

constexpr int kWidth = 480, kHeight = 240, kStripRows = 20;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

// Rows above the strip where the window differs from the frame made of
// `bytes` (red, green, blue, ignored); 0 when they match pixel for pixel.
size_t frameMismatches(const RgbImage& shot, const std::string& bytes) {
    if (shot.width != kWidth || shot.height != kHeight || bytes.size() < kFrameBytes) return size_t(-1);
    size_t mismatched = 0;
    for (int y = 0; y < kHeight - kStripRows; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* want = reinterpret_cast<const unsigned char*>(&bytes[(size_t(y) * kWidth + x) * 4]);
            if (std::memcmp(shot.at(x, y), want, 3) != 0) ++mismatched;
        }
    return mismatched;
}

bool stripHasYellowInk(const RgbImage& shot) {
    for (int y = shot.height - kStripRows; y >= 0 && y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const unsigned char* p = shot.at(x, y);
            if (p[0] >= 250 && p[1] >= 250 && p[2] <= 5) return true;
        }
    return false;
}

// Polls the window until it shows the frame made of `bytes`; the time it
// was first seen, or a negative number at the deadline.
double waitForFrame(ProgramRun& run, const std::string& bytes, std::chrono::seconds timeout,
                    RgbImage* shown = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    RgbImage shot;
    while (std::chrono::steady_clock::now() < deadline) {
        shot = run.x().screenshot(run.window());
        if (frameMismatches(shot, bytes) == 0) {
            if (shown) *shown = shot;
            return run.secondsSinceStart();
        }
        std::this_thread::sleep_for(100ms);
    }
    if (shown) *shown = shot;
    return -1;
}

// Empty files first, so that their walk order is known before they get their roles.
std::vector<std::string> makeFiles(const TempDir& tree, int count) {
    for (int i = 0; i < count; ++i) writeFile(tree / ("file" + std::to_string(i)), "");
    return plainWalk(tree.path());
}

}  // namespace

TEST(Program, PlaysTheFilesBetweenTheFirstAndTheLastAndShowsTheirFirstFrame) {
    TempDir tree;
    const std::vector<std::string> order = makeFiles(tree, 8);
    const size_t sizes[] = {1000, 400000, 300, 1280, 0, 5000, 450044, 1000};
    for (size_t i = 0; i < order.size(); ++i) writeFile(order[i], patternedBytes(sizes[i], unsigned(i)));
    const std::string vanishing = order[5];
    const std::string stream = concatenatePlayed(order, vanishing);
    ASSERT_GT(stream.size(), kFrameBytes);
    ASSERT_LT(stream.size(), 2 * kFrameBytes) << "a second frame would replace the first";

    ProgramRun run(tree.path());
    std::this_thread::sleep_for(300ms);  // the scan has listed it, play has not reached it
    ASSERT_EQ(unlink(vanishing.c_str()), 0);

    ASSERT_NE(run.window(), 0u) << "no window titled Noisebox";
    WindowSize size = run.x().windowSize(run.window());
    EXPECT_EQ(size.width, kWidth);
    EXPECT_EQ(size.height, kHeight);
    RgbImage shot;
    double seen = waitForFrame(run, stream, 20s, &shot);
    EXPECT_GT(seen, 0) << "the first frame never appeared; last screenshot: " << run.savePng(shot, "first-frame");
    EXPECT_TRUE(stripHasYellowInk(shot)) << run.savePng(shot, "strip");

    EXPECT_EQ(run.waitExit(30s), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
    EXPECT_EQ(run.out(), "");
    CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
    EXPECT_TRUE(check.ok) << check.problem << " (heard " << check.streamBytesHeard << " of " << stream.size() << ")";
    EXPECT_EQ(check.oddSilenceRuns, 0u);
}

TEST(Program, ArrowResizesWhileSoundGoesOnAndQQuitsWithinASecond) {
    TempDir tree;
    const std::vector<std::string> order = makeFiles(tree, 3);
    const size_t sizes[] = {1000, 3000000, 1000};
    for (size_t i = 0; i < order.size(); ++i) writeFile(order[i], patternedBytes(sizes[i], unsigned(i)));
    const std::string stream = concatenatePlayed(order);

    ProgramRun run(tree.path());
    ASSERT_NE(run.window(), 0u);
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"Right"}));
    WindowSize size;
    for (int i = 0; i < 50 && size.width != kWidth + 16; ++i) {
        std::this_thread::sleep_for(100ms);
        size = run.x().windowSize(run.window());
    }
    EXPECT_EQ(size.width, kWidth + 16);
    EXPECT_EQ(size.height, kHeight);
    std::this_thread::sleep_for(1000ms);

    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1)) << "q did not end the program within a second";
    run.program().stop();
    CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::Cut);
    EXPECT_TRUE(check.ok) << check.problem;
    EXPECT_GT(check.streamBytesHeard, 176400u * 2) << "less than two seconds were played";
    EXPECT_EQ(check.silenceRuns, 0u) << "the sound broke off during play, first at stream byte "
                                     << check.firstSilenceAt << " for " << check.firstSilenceBytes << " bytes";
}

TEST(Program, WithoutASoundDeviceShowsFramesAtTheSoundCardsPaceAndObeysQ) {
    TempDir tree;
    const std::vector<std::string> order = makeFiles(tree, 3);
    const size_t sizes[] = {1000, 4 * kFrameBytes, 1000};
    for (size_t i = 0; i < order.size(); ++i) writeFile(order[i], patternedBytes(sizes[i], unsigned(i)));
    const std::string stream = concatenatePlayed(order);

    ProgramRun run(tree.path(), Sound::NoDevice);
    ASSERT_NE(run.window(), 0u);
    RgbImage shot;
    double first = waitForFrame(run, stream, 20s, &shot);
    ASSERT_GT(first, 0) << run.savePng(shot, "silent-first");
    double second = waitForFrame(run, stream.substr(kFrameBytes), 20s, &shot);
    ASSERT_GT(second, 0) << run.savePng(shot, "silent-second");
    // 460,800 bytes at 176,400 bytes a second: a frame every 2.6 s.
    EXPECT_GT(second - first, 2.0);
    EXPECT_LT(second - first, 4.0);

    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    EXPECT_NE(run.err().find("An error occured while using the portaudio stream\n"), std::string::npos) << run.err();
    EXPECT_NE(run.err().find("No sound"), std::string::npos) << run.err();
}

// The first pick reports each file it cannot play and tries the next; here
// the second file turns into a FIFO during the scan's head start.
TEST(Program, FirstPickReportsAFileItCannotPlayAndTriesTheNext) {
    TempDir tree;
    const std::vector<std::string> order = makeFiles(tree, 4);
    for (size_t i = 0; i < order.size(); ++i) writeFile(order[i], patternedBytes(20000, unsigned(i)));

    ProgramRun run(tree.path());
    std::this_thread::sleep_for(200ms);  // listed, not yet picked (the head start is 500 ms)
    ASSERT_EQ(unlink(order[1].c_str()), 0);
    ASSERT_EQ(mkfifo(order[1].c_str(), 0644), 0);

    EXPECT_EQ(run.waitExit(30s), std::optional<int>(1));
    EXPECT_EQ(run.err(), "couldnt open file " + order[1] + ", trying again\n");
    EXPECT_EQ(run.out(), "");
    CaptureCheck check = checkCapture(readFile(order[2]), run.recording(), StreamEnd::PaddedTail);
    EXPECT_TRUE(check.ok) << check.problem;
}

TEST(Program, HostileTreeNeitherHangsNorCrashesAndPlaysEveryRegularFile) {
    TempDir tree;
    const std::string root = tree.path();
    // Names that are not UTF-8, and a path of about 4,000 bytes.
    writeFile(root + "/caf\xe9", patternedBytes(3000, 1));
    writeFile(root + "/\xff\xfe\x01name", patternedBytes(3000, 2));
    std::string deep = root;
    for (int i = 0; i < 15; ++i) {
        deep += "/" + std::string(250, char('a' + i));
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    deep += "/" + std::string(4000 - deep.size() - 1, 'z');
    ASSERT_EQ(deep.size(), 4000u);
    writeFile(deep, patternedBytes(3000, 3));
    writeFile(root + "/swapped", patternedBytes(3000, 4));
    writeFile(root + "/plain", patternedBytes(3000, 5));
    writeFile(root + "/zlast", patternedBytes(3000, 6));
    // Things that are not regular files: a FIFO, a socket, link loops.
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink(root.c_str(), (root + "/loop").c_str()), 0);
    ASSERT_EQ(symlink("self", (root + "/self").c_str()), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (root + "/sock").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(sock);

    const std::vector<std::string> order = plainWalk(root);
    ASSERT_EQ(order.size(), 6u);
    const std::string stream = concatenatePlayed(order, root + "/swapped");

    ProgramRun run(root);
    // After the scan has listed it, a FIFO takes the place of a listed file.
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(unlink((root + "/swapped").c_str()), 0);
    ASSERT_EQ(mkfifo((root + "/swapped").c_str(), 0644), 0);

    EXPECT_EQ(run.waitExit(30s), std::optional<int>(1));
    CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
    EXPECT_TRUE(check.ok) << check.problem << " (heard " << check.streamBytesHeard << " of " << stream.size() << ")";
}

// ---- a desktop where things go wrong: devices, walks, memory, keys ----

namespace {

const std::string kFaultLibrary = FAULT_INJECTION_LIBRARY;

std::vector<std::string> repeated(const std::string& key, int count) { return std::vector<std::string>(count, key); }

// Polls the window's size until it is `want` or the timeout passes.
WindowSize waitForSize(ProgramRun& run, WindowSize want, std::chrono::milliseconds timeout = 5s) {
    WindowSize size;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        size = run.x().windowSize(run.window());
        if (size.width == want.width && size.height == want.height) break;
        std::this_thread::sleep_for(100ms);
    }
    return size;
}

// Waits until the program's standard error holds `text`; false at the deadline.
bool waitForErr(ProgramRun& run, const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (run.err().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A tree of three files whose middle one plays for `seconds`.
std::string makeLongTree(const TempDir& tree, double seconds) {
    const std::vector<std::string> order = makeFiles(tree, 3);
    const size_t sizes[] = {1000, size_t(seconds * 176400), 1000};
    for (size_t i = 0; i < order.size(); ++i) writeFile(order[i], patternedBytes(sizes[i], unsigned(i)));
    return concatenatePlayed(order);
}

// Ten files and ten directories side by side, and a directory named
// "hang-here" (which the fault library holds up) in the first directory that
// the walk reaches after `files` files; files between those and it are
// removed, so the walk stops there with exactly that many paths listed.
// Returns the held directory.
std::string hangWalkAfter(const TempDir& tree, int files, size_t fileBytes) {
    for (int i = 0; i < 10; ++i) {
        writeFile(tree / ("f" + std::to_string(i)), patternedBytes(fileBytes, unsigned(i)));
        EXPECT_EQ(mkdir((tree / ("d" + std::to_string(i))).c_str(), 0755), 0);
    }
    std::vector<std::string> order;  // the root's entries as the walk meets them
    DIR* root = opendir(tree.path().c_str());
    while (dirent* entry = root ? readdir(root) : nullptr)
        if (entry->d_name[0] != '.') order.push_back(entry->d_name);
    if (root) closedir(root);
    int filesBefore = 0;
    for (const std::string& name : order) {
        if (name[0] == 'f' && filesBefore++ >= files) unlink((tree / name).c_str());
        if (name[0] == 'd' && filesBefore >= files) {
            const std::string held = tree / (name + "/hang-here");
            EXPECT_EQ(mkdir(held.c_str(), 0755), 0);
            return held;
        }
    }
    ADD_FAILURE() << "no directory comes after " << files << " files";
    return tree / "missing";
}

}  // namespace

// The sound server dies in the middle of play, as when PulseAudio or PipeWire
// restarts: the pictures go on by the clock, one line says so, and when a
// server is back on the same socket the sound resumes where the stream is.
TEST(ProgramSoundOutput, LostThenBackWhilePicturesAndKeysGoOn) {
    TempDir tree;
    const std::string stream = makeLongTree(tree, 40);
    ProgramRun run(tree.path());
    ASSERT_NE(run.window(), 0u);
    // The smallest window: a new picture every quarter of a second.
    std::vector<std::string> keys = repeated("Left", 24);
    const std::vector<std::string> up = repeated("Up", 9);
    keys.insert(keys.end(), up.begin(), up.end());
    ASSERT_TRUE(run.x().sendKeys(run.window(), keys));
    ASSERT_EQ(waitForSize(run, {100, 100}).width, 100);
    std::this_thread::sleep_for(1s);

    run.sound().crash();
    std::this_thread::sleep_for(1s);
    const RgbImage before = run.x().screenshot(run.window());
    std::this_thread::sleep_for(500ms);
    const RgbImage after = run.x().screenshot(run.window());
    EXPECT_NE(before.rgb, after.rgb) << "the pictures stopped with the sound";
    const std::string lostPrefix = "Sound output lost: ", lostEnd = "; showing the pictures only\n";
    const std::string err = run.err();
    EXPECT_EQ(err.rfind(lostPrefix, 0), 0u) << err;
    ASSERT_GE(err.size(), lostEnd.size());
    EXPECT_EQ(err.substr(err.size() - lostEnd.size()), lostEnd) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "more than our one line: " << err;

    run.sound().restart();
    run.recordAgain("after-restart.raw");
    EXPECT_TRUE(waitForErr(run, "Sound output back\n", 3s)) << run.err();
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    EXPECT_EQ(run.err(), err + "Sound output back\n");
    run.program().stop();
    CaptureCheck check = checkCaptureFromSomePoint(stream, run.recording(), StreamEnd::Cut);
    EXPECT_TRUE(check.ok) << check.problem;
    EXPECT_GT(check.streamBytesHeard, 176400u) << "less than a second was heard after the device came back";
}

// q (or Ctrl+C, or a plain kill) ends the run within a second whatever else
// is going on: a lost sound output, a walk stuck in a directory that never
// opens, no sound at all.
TEST(ProgramEnds, WithinASecondInEveryState) {
    struct Row {
        const char* name;
        Sound sound;
        bool hangTheWalk;
        bool crashTheSoundServer;
        const char* how;  // a key name, or "SIGINT" / "SIGTERM"
    };
    const Row rows[] = {
        {"sound output lost, q", Sound::Device, false, true, "q"},
        {"walk stuck in a directory, q", Sound::Device, true, false, "q"},
        {"walk stuck without sound, Ctrl+C", Sound::NoDevice, true, false, "SIGINT"},
        {"playing, a plain kill", Sound::Device, false, false, "SIGTERM"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir tree;
        std::vector<std::string> env;
        if (row.hangTheWalk) {
            hangWalkAfter(tree, 3, 1000000);
            env = {"LD_PRELOAD=" + kFaultLibrary, "FAULT_HANG_DIRECTORY=hang-here"};
        } else {
            makeLongTree(tree, 30);
        }
        ProgramRun run(tree.path(), row.sound, env);
        ASSERT_NE(run.window(), 0u);
        std::this_thread::sleep_for(1500ms);
        if (row.crashTheSoundServer) {
            run.sound().crash();
            ASSERT_TRUE(waitForErr(run, "Sound output lost", 2s));
        }
        const std::string how = row.how;
        if (how == "SIGINT" || how == "SIGTERM") ASSERT_EQ(kill(run.program().pid(), how == "SIGINT" ? SIGINT : SIGTERM), 0);
        else ASSERT_TRUE(run.x().sendKeys(run.window(), {how}));
        EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    }
}

// Two paths listed when the first pick comes, and the walk still going: the
// pick waits for a third instead of ending the run as if the tree were that
// small.
TEST(ProgramFirstPick, WaitsForAThirdPathWhileTheWalkGoesOn) {
    TempDir tree;
    const std::string slow = hangWalkAfter(tree, 2, 1000);
    writeFile(slow + "/found-late", patternedBytes(1000, 99));
    TempDir files;
    writeFile(files / "no-device.conf", kNoDeviceAlsaConf);
    CommandResult run = runCommand({kProgram, tree.path()},
                                   {"DISPLAY=", "SDL_VIDEODRIVER=dummy", "LD_PRELOAD=" + kFaultLibrary,
                                    "FAULT_HANG_DIRECTORY=hang-here", "FAULT_HANG_SECONDS=2",
                                    "ALSA_CONFIG_PATH=" + files / "no-device.conf"},
                                   30s);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "") << "the run ended at the first pick";
}

// Each queue's storage is one allocation at start-up; without it the program
// says which and ends, rather than waiting for room or frames that never come.
TEST(ProgramEnds, WhenAQueueCannotBeAllocated) {
    struct Row {
        const char* queue;
        size_t bytes;
        const char* message;
    };
    const Row rows[] = {
        {"audio", 128000, "Couldn't malloc enough space for the audio queue\n"},
        {"video", 2880000, "Couldn't malloc enough space for the video queue\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.queue);
        TempDir tree;
        makeLongTree(tree, 1);
        CommandResult run = runCommand({kProgram, tree.path()},
                                       {"DISPLAY=", "LD_PRELOAD=" + kFaultLibrary,
                                        "FAULT_MALLOC_FAILS=" + std::to_string(row.bytes)},
                                       10s);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, row.message);
        EXPECT_EQ(run.out, "");
    }
}

// Arrow presses while many small files fly by: every one acts, also when a
// press arrives while the window is still changing its size for the last.
TEST(ProgramKeys, EveryArrowPressActs) {
    TempDir tree;
    for (int i = 0; i < 400; ++i) writeFile(tree / ("small" + std::to_string(i)), patternedBytes(1500 + 37 * i, unsigned(i)));
    std::vector<std::string> keys = repeated("Down", 8);
    for (const char* key : {"Right", "Right", "Right", "Right", "Right", "Right", "Up", "Up", "Up", "Left", "Down", "Down"})
        keys.push_back(key);
    ASSERT_EQ(keys.size(), 20u);
    const WindowSize want{480 + 5 * 16, 240 + 7 * 16};
    for (std::chrono::milliseconds gap : {100ms, 100ms, 100ms, 12ms, 12ms}) {
        SCOPED_TRACE("presses " + std::to_string(gap.count()) + " ms apart");
        ProgramRun run(tree.path());
        ASSERT_NE(run.window(), 0u);
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(run.x().sendKeys(run.window(), keys, gap));
        WindowSize size = waitForSize(run, want, 2s);
        EXPECT_EQ(size.width, want.width);
        EXPECT_EQ(size.height, want.height);
        ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
        EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    }
}

// ---- the filename strip at other sizes ----

namespace {

using display_testing::drawExpectedText;
using display_testing::filledPicture;
using display_testing::firstDifference;

// Where in the stream the picture now on screen begins: the offset, a whole
// number of pixels, whose bytes give its top row; npos when none does (the
// window shows no whole frame of its present size yet).
size_t frameOffset(const RgbImage& shot, const std::string& stream) {
    const size_t rowBytes = size_t(shot.width) * 4;
    for (size_t offset = 0; offset + rowBytes <= stream.size(); offset += 4) {
        bool same = true;
        for (int x = 0; x < shot.width && same; ++x)
            same = std::memcmp(shot.at(x, 0), &stream[offset + size_t(x) * 4], 3) == 0;
        if (same) return offset;
    }
    return std::string::npos;
}

RgbImage frameAt(const std::string& stream, size_t offset, int width, int height) {
    RgbImage picture = filledPicture(width, height, 0, 0, 0);
    for (size_t pixel = 0; pixel < size_t(width) * height && offset + pixel * 4 + 3 < stream.size(); ++pixel)
        std::memcpy(&picture.rgb[pixel * 3], &stream[offset + pixel * 4], 3);
    return picture;
}

// True when the strip of `shot` is `underlay` with exactly one of `paths`
// written over it: nothing of an earlier path shows beside the current one.
bool stripShowsOnePath(const RgbImage& shot, const RgbImage& underlay, const std::vector<std::string>& paths) {
    const int top = shot.height - kStripRows;
    for (const std::string& path : paths) {
        RgbImage expected = underlay;
        drawExpectedText(expected, top, path);
        if (firstDifference(expected, shot, top, shot.height, 1).empty()) return true;
    }
    return false;
}

RgbImage crop(const RgbImage& image, int left, int top, int width, int height) {
    RgbImage part = filledPicture(width, height, 0, 0, 0);
    if (image.width < left + width || image.height < top + height) return RgbImage{};
    for (int y = 0; y < height; ++y) std::memcpy(&part.rgb[size_t(y) * width * 3], image.at(left, top + y), size_t(width) * 3);
    return part;
}

// Whether a window covers the test's 1024 x 768 screen. Classic SDL 1.2 makes
// one itself for fullscreen and centres the picture in it. SDL 1.2 over SDL2
// (sdl12-compat) asks the window manager to let its own window cover the
// screen; the test's X server has no window manager, so there the window
// stays as it was and no fullscreen picture exists to be checked.
bool aWindowCoversTheScreen(ProgramRun& run) {
    const CommandResult tree = runCommand({"xwininfo", "-display", run.x().display(), "-root", "-children"});
    return tree.out.find(" 1024x768+0+0 ") != std::string::npos;
}

}  // namespace

// Many small files fly by at a size other than the first: between whole
// frames the strip shows the current path over the picture's own rows, or
// over black where no picture lies, in a window and in fullscreen.
TEST(ProgramStrip, PathsNeverPileUpAtOtherSizesOrInFullscreen) {
    TempDir tree;
    for (int i = 0; i < 600; ++i) writeFile(tree / ("s" + std::to_string(i)), patternedBytes(6000, unsigned(i)));
    const std::vector<std::string> order = plainWalk(tree.path());
    const std::string stream = concatenatePlayed(order);
    const std::vector<std::string> played(order.begin() + 1, order.end() - 1);
    const int width = 576, height = 368;

    ProgramRun run(tree.path());
    ASSERT_NE(run.window(), 0u);
    std::vector<std::string> keys = repeated("Down", 8);
    const std::vector<std::string> right = repeated("Right", 6);
    keys.insert(keys.end(), right.begin(), right.end());
    ASSERT_TRUE(run.x().sendKeys(run.window(), keys, 100ms));
    ASSERT_EQ(waitForSize(run, {width, height}).width, width);

    // Right after the resize the frame surface's rows end above the strip.
    const RgbImage black = filledPicture(width, height, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(300ms);
        const RgbImage shot = run.x().screenshot(run.window());
        if (frameOffset(shot, stream) != std::string::npos) break;  // a new frame came early
        EXPECT_TRUE(stripShowsOnePath(shot, black, played)) << run.savePng(shot, "strip-on-black");
    }

    // Once a frame of the new size is up, the path lies over its own rows.
    size_t offset = std::string::npos;
    for (int i = 0; i < 100 && offset == std::string::npos; ++i) {
        std::this_thread::sleep_for(100ms);
        offset = frameOffset(run.x().screenshot(run.window()), stream);
    }
    ASSERT_NE(offset, std::string::npos) << "no frame of the new size appeared";
    const RgbImage frame = frameAt(stream, offset, width, height);
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(300ms);
        const RgbImage shot = run.x().screenshot(run.window());
        if (frameOffset(shot, stream) != offset) break;  // the next frame came
        EXPECT_TRUE(stripShowsOnePath(shot, frame, played)) << run.savePng(shot, "strip-on-frame");
    }

    // Fullscreen centres the picture on the test's 1024 x 768 screen.
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"f"}));
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(400ms);
        if (!aWindowCoversTheScreen(run)) break;  // fullscreen waits for a window manager
        const RgbImage shot = crop(run.x().screenshotRoot(), (1024 - width) / 2, (768 - height) / 2, width, height);
        ASSERT_EQ(shot.width, width);
        if (frameOffset(shot, stream) != std::string::npos) break;
        EXPECT_TRUE(stripShowsOnePath(shot, black, played)) << run.savePng(shot, "strip-fullscreen");
    }
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
}

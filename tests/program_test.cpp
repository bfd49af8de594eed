// The whole program, end to end: the real binary on trees built by the test,
// in a virtual X server, playing into a private sound server whose output is
// recorded and compared with the files' bytes.
#include "byte_stream.h"
#include "capture_check.h"
#include "plain_walk.h"
#include "process.h"
#include "sound_server.h"
#include "temp_dir.h"
#include "x_display.h"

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

// One run of the program under a fresh X server and sound server; the sound
// device is recorded from before the program starts until after it ends.
class ProgramRun {
public:
    ProgramRun(const std::string& root, Sound sound = Sound::Device) {
        if (!x_.ok()) throw std::runtime_error("Xvfb did not start");
        std::vector<std::string> env = x_.clientEnv();
        for (const std::string& e : sound_.clientEnv()) env.push_back(e);
        if (sound == Sound::NoDevice) {
            writeFile(files_ / "broken.conf", "pcm.!default { type hw card 97 }\nctl.!default { type hw card 97 }\n");
            env.push_back("ALSA_CONFIG_PATH=" + files_ / "broken.conf");
        }
        capture_ = sound_.startCapture(files_ / "recording.raw");
        std::this_thread::sleep_for(300ms);
        program_ = std::make_unique<Process>(std::vector<std::string>{kProgram, root},
                                             ProcessOptions{env, files_ / "out", files_ / "err"});
        started_ = std::chrono::steady_clock::now();
    }

    XServer& x() { return x_; }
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
        const std::string path = files_ / "recording.raw";
        const size_t caughtUp = fileSize(path) + 176400 / 2;
        for (int i = 0; i < 100 && fileSize(path) < caughtUp; ++i) std::this_thread::sleep_for(50ms);
        capture_->stop();
        return readFile(files_ / "recording.raw");
    }
    std::string savePng(const RgbImage& image, const std::string& name) {
        return saveScreenshot(files_, image, name);
    }

private:
    TempDir files_;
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

#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <dirent.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "byte_stream.h"
#include "capture_check.h"
#include "display_test_support.h"
#include "plain_walk.h"

using namespace std::chrono_literals;

namespace program_testing {

using display_testing::drawExpectedText;
using display_testing::filledPicture;
using display_testing::firstDifference;

const std::string kProgram = NOISEBOX_BINARY;
const std::string kFaultLibrary = FAULT_INJECTION_LIBRARY;
// What the program must play of a list: every path but the first and the last.
std::string concatenatePlayed(const std::vector<std::string>& paths, const std::string& skip) {
    std::string stream;
    for (size_t i = 1; i + 1 < paths.size(); ++i)
        if (paths[i] != skip) stream += readFile(paths[i]);
    return stream;
}

std::vector<std::string> filesPlayedFor(const std::vector<std::string>& paths) {
    struct stat status;
    auto isDirectory = [&](const std::string& path) { return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode); };
    if (paths.size() == 1 && isDirectory(paths[0])) {
        const std::vector<std::string> walked = plainWalk(paths[0]);
        if (walked.size() < 3) return {};
        return std::vector<std::string>(walked.begin() + 1, walked.end() - 1);
    }
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        if (isDirectory(path)) {
            const std::vector<std::string> walked = plainWalk(path);
            files.insert(files.end(), walked.begin(), walked.end());
        } else if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            files.push_back(path);
        }
    }
    return files;
}

std::string concatenate(const std::vector<std::string>& files) {
    std::string stream;
    for (const std::string& file : files) stream += readFile(file);
    return stream;
}

size_t fileSize(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? size_t(status.st_size) : 0;
}

std::string traceOf(const std::string& tracePath) { return readFile(tracePath); }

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
                    RgbImage* shown) {
    RgbImage shot;
    double seenAt = -1;
    waitUntil(
        [&] {
            shot = run.x().screenshot(run.window());
            if (frameMismatches(shot, bytes) != 0) return false;
            seenAt = run.secondsSinceStart();
            return true;
        },
        timeout, 100ms);
    if (shown) *shown = shot;
    return seenAt;
}

// Empty files first, so that their walk order is known before they get their roles.
std::vector<std::string> makeFiles(const TempDir& tree, int count) {
    for (int i = 0; i < count; ++i) writeFile(tree / ("file" + std::to_string(i)), "");
    return plainWalk(tree.path());
}

std::vector<std::string> repeated(const std::string& key, int count) { return std::vector<std::string>(count, key); }

// Polls the window's size until it is `want` or the timeout passes.
WindowSize waitForSize(ProgramRun& run, WindowSize want, std::chrono::milliseconds timeout) {
    WindowSize size;
    waitUntil(
        [&] {
            size = run.x().windowSize(run.window());
            return size.width == want.width && size.height == want.height;
        },
        timeout, 100ms);
    return size;
}

bool waitForOut(ProgramRun& run, const std::string& text, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return run.out().find(text) != std::string::npos; }, timeout);
}

bool waitForErr(ProgramRun& run, const std::string& text, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return run.err().find(text) != std::string::npos; }, timeout);
}

bool waitForTitle(ProgramRun& run, const std::function<bool(const std::string&)>& accept, std::string& title,
                  std::chrono::milliseconds timeout) {
    return waitUntil([&] { return accept(title = run.x().windowName(run.window())); }, timeout, 50ms);
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

namespace {

bool waitUntilRecorded(const std::function<std::string()>& recordedSoFar, const std::string& stream, size_t bytes,
                       std::chrono::milliseconds timeout) {
    return waitUntil(
        [&] { return checkCapture(stream, recordedSoFar(), StreamEnd::Cut).streamBytesHeard > bytes; }, timeout,
        100ms);
}

}  // namespace

bool waitUntilHeard(ProgramRun& run, const std::string& stream, size_t bytes, std::chrono::milliseconds timeout) {
    return waitUntilRecorded([&run] { return run.recordedSoFar(); }, stream, bytes, timeout);
}

bool waitUntilHeard(TerminalRun& run, const std::string& stream, size_t bytes, std::chrono::milliseconds timeout) {
    return waitUntilRecorded([&run] { return run.recordedSoFar(); }, stream, bytes, timeout);
}

bool waitForSoundPast(ProgramRun& run, size_t bytes, std::chrono::milliseconds timeout) {
    return waitUntil(
        [&] {
            const std::string recorded = run.recordedSoFar();
            const size_t last = recorded.find_last_not_of('\0');
            return last != std::string::npos && last >= bytes;
        },
        timeout, 50ms);
}

namespace {

bool waitUntilRecordingFallsSilent(const std::function<std::string()>& recordedSoFar, const SinkFormat& sink,
                                   std::chrono::milliseconds timeout) {
    const size_t tenth = sink.bytesPerSecond() / 10;
    return waitUntil(
        [&] {
            const std::string recorded = recordedSoFar();
            return recorded.size() >= tenth &&
                   recorded.find_first_not_of('\0', recorded.size() - tenth) == std::string::npos;
        },
        timeout, 50ms);
}

}  // namespace

bool waitUntilFallenSilent(ProgramRun& run, std::chrono::milliseconds timeout) {
    return waitUntilRecordingFallsSilent([&run] { return run.recordedSoFar(); }, run.sound().sink(), timeout);
}

bool waitUntilFallenSilent(TerminalRun& run, std::chrono::milliseconds timeout) {
    return waitUntilRecordingFallsSilent([&run] { return run.recordedSoFar(); }, run.sound().sink(), timeout);
}

RunSetup inFolder(const std::string& folder) {
    RunSetup setup;
    setup.workingDirectory = folder;
    return setup;
}

LongTreeRun::LongTreeRun(double seconds, const RunSetup& setup)
    : stream(makeLongTree(tree, seconds)), run(tree.path(), setup) {}

namespace {

// Starts recording the device into `path`, and returns once the recorder
// has its first bytes: the device's sound is recorded from then on.
std::unique_ptr<Process> startRecording(const SoundServer& sound, const std::string& path) {
    std::unique_ptr<Process> capture = sound.startCapture(path);
    if (!waitUntil([&] { return fileSize(path) > 0 || !capture->running(); }, kPatience, 5ms))
        ADD_FAILURE() << "the recorder of the sound device got nothing: " << readFile(path + ".log");
    return capture;
}

// Ends a recording once another half second of the device has been recorded
// (it goes on producing silence), so that all the program played before
// has passed through the recorder too; what it holds.
std::string finishRecording(Process& capture, const std::string& path, const SoundServer& sound) {
    const size_t caughtUp = fileSize(path) + sound.sink().bytesPerSecond() / 2;
    waitUntil([&] { return fileSize(path) >= caughtUp; }, 5s, 50ms);
    capture.stop();
    return readFile(path);
}

}  // namespace

bool LongTreeRun::started() { return run.window() != 0; }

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

TitleParts titleParts(const std::string& title) {
    const std::string start = "Noisebox \u2014 ", between = " \u2014 ";
    const size_t last = title.rfind(between);
    if (title.rfind(start, 0) != 0 || last == std::string::npos || last + 1 < start.size()) return {};
    return {title.substr(start.size(), last - start.size()), title.substr(last + between.size())};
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

bool waitForStripOnBlack(ProgramRun& run, const std::string& text, std::chrono::milliseconds timeout, RgbImage* shot) {
    const RgbImage black = filledPicture(kWidth, kHeight, 0, 0, 0);
    RgbImage last;
    const bool shown = waitUntil(
        [&] {
            last = run.x().screenshot(run.window());
            return stripShowsOnePath(last, black, {text});
        },
        timeout, 50ms);
    if (shot) *shot = last;
    return shown;
}

bool waitForPauseShown(ProgramRun& run, const std::string& stream, const std::vector<std::string>& paths,
                       std::chrono::milliseconds timeout) {
    std::vector<std::string> marked;
    for (const std::string& path : paths) marked.push_back("|| " + path);
    return waitUntilFallenSilent(run, timeout) && waitUntil(
        [&] {
            const RgbImage shot = run.x().screenshot(run.window());
            const size_t offset = frameOffset(shot, stream);
            const RgbImage underlay = offset == std::string::npos ? filledPicture(shot.width, shot.height, 0, 0, 0)
                                                                   : frameAt(stream, offset, shot.width, shot.height);
            return stripShowsOnePath(shot, underlay, marked);
        },
        timeout, 50ms);
}

RgbImage crop(const RgbImage& image, int left, int top, int width, int height) {
    RgbImage part = filledPicture(width, height, 0, 0, 0);
    if (image.width < left + width || image.height < top + height) return RgbImage{};
    for (int y = 0; y < height; ++y) std::memcpy(&part.rgb[size_t(y) * width * 3], image.at(left, top + y), size_t(width) * 3);
    return part;
}

RgbImage readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    RgbImage picture;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) picture = RgbImage{};
    png_image_free(&image);
    return picture;
}

// Whether a window covers the test's 1024 x 768 screen. Classic SDL 1.2 makes
// one itself for fullscreen; over SDL2 (sdl12-compat) the program's own
// window takes the screen's size and place.
bool aWindowCoversTheScreen(ProgramRun& run) {
    const CommandResult tree = runCommand({"xwininfo", "-display", run.x().display(), "-root", "-children"});
    return tree.out.find(" 1024x768+0+0 ") != std::string::npos;
}

bool loadsSdl2(ProgramRun& run) {
    const std::string maps = readFile("/proc/" + std::to_string(run.program().pid()) + "/maps");
    return maps.find("/libSDL2-2.0.so") != std::string::npos;
}

ProgramRun::ProgramRun(const std::string& root, Sound sound, const std::vector<std::string>& extraEnv,
                       const std::string& workingDirectory, const std::vector<std::string>& options)
    : ProgramRun(root, RunSetup{options, SinkFormat{}, sound, extraEnv, workingDirectory}) {}

ProgramRun::ProgramRun(const std::vector<std::string>& arguments, Sound sound, const std::vector<std::string>& extraEnv,
                       const std::vector<std::string>& wrapper) {
    std::vector<std::string> command = wrapper;
    command.push_back(kProgram);
    command.insert(command.end(), arguments.begin(), arguments.end());
    start(command, sound, extraEnv, "");
}

ProgramRun::ProgramRun(const std::string& root, const RunSetup& setup)
    : x_(setup.screen.width, setup.screen.height), sound_(setup.sink) {
    std::vector<std::string> command{kProgram};
    command.insert(command.end(), setup.options.begin(), setup.options.end());
    command.push_back(root);
    start(command, setup.sound, setup.extraEnv, setup.workingDirectory, setup.standardInput);
}

ProgramRun::ProgramRun(const std::vector<std::string>& arguments, const RunSetup& setup)
    : x_(setup.screen.width, setup.screen.height), sound_(setup.sink) {
    std::vector<std::string> command{kProgram};
    command.insert(command.end(), setup.options.begin(), setup.options.end());
    command.insert(command.end(), arguments.begin(), arguments.end());
    start(command, setup.sound, setup.extraEnv, setup.workingDirectory, setup.standardInput);
}

void ProgramRun::start(const std::vector<std::string>& command, Sound sound, const std::vector<std::string>& extraEnv,
                       const std::string& workingDirectory, int standardInput) {
    if (!x_.ok()) throw std::runtime_error("Xvfb did not start");
    std::vector<std::string> env = x_.clientEnv();
    // A folder of config files that holds none: whoever runs the tests, no
    // config file of theirs changes what a run does. A case may set another.
    env.push_back("XDG_CONFIG_HOME=" + files_ / "config");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    for (const std::string& e : sound_.clientEnv()) env.push_back(e);
    if (sound == Sound::NoDevice) {
        writeFile(files_ / "broken.conf", kNoDeviceAlsaConf);
        env.push_back("ALSA_CONFIG_PATH=" + files_ / "broken.conf");
    }
    capture_ = startRecording(sound_, capturePath_);
    program_ = std::make_unique<Process>(
        command, ProcessOptions{env, files_ / "out", files_ / "err", workingDirectory, standardInput});
    started_ = std::chrono::steady_clock::now();
}

size_t ProgramRun::recordedBytes() const { return fileSize(capturePath_); }

void ProgramRun::recordAgain(const std::string& name) {
    capture_->stop();
    capturePath_ = files_ / name;
    capture_ = startRecording(sound_, capturePath_);
}

double ProgramRun::secondsSinceStart() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

WindowId ProgramRun::window() {
    if (!window_) window_ = x_.findWindow("Noisebox", 20s);
    return window_;
}

// ---- a run on a pseudo-terminal ----

bool sameTerminalSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TerminalRun::TerminalRun(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv,
                         int standardInput)
    : TerminalRun(arguments, TerminalSetup{extraEnv, 80, 24, "", "", standardInput}) {}

TerminalRun::TerminalRun(const std::vector<std::string>& arguments, const TerminalSetup& setup) {
    TerminalChildOptions options;
    // No config file of whoever runs the tests: a folder that holds none.
    options.env = {"DISPLAY=", "SDL_VIDEODRIVER=", "TERM=xterm-256color", "COLORTERM=",
                   "XDG_CONFIG_HOME=" + files_ / "config"};
    for (const std::string& entry : sound_.clientEnv()) options.env.push_back(entry);
    options.env.insert(options.env.end(), setup.env.begin(), setup.env.end());
    options.columns = setup.columns;
    options.rows = setup.rows;
    options.stdoutPath = setup.outputFile;
    options.workingDirectory = setup.workingDirectory;
    options.standardInput = setup.standardInput;
    std::vector<std::string> argv = {kProgram};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    capture_ = startRecording(sound_, files_ / "recording.raw");
    child_ = std::make_unique<TerminalChild>(argv, options);
}

void TerminalRun::type(const std::string& bytes) { EXPECT_TRUE(child_->type(bytes)); }

void TerminalRun::resize(int columns, int rows) { EXPECT_TRUE(child_->resize(columns, rows)); }

bool TerminalRun::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return output().find(text) != std::string::npos; }, timeout);
}

std::string TerminalRun::recording() { return finishRecording(*capture_, files_ / "recording.raw", sound_); }

std::string TerminalRun::recordedSoFar() const { return readFile(files_ / "recording.raw"); }

std::string ProgramRun::recording() { return finishRecording(*capture_, capturePath_, sound_); }

// ---- streams for standard input and FIFOs ----

namespace {

// A program that has stopped reading makes the writes fail with EPIPE rather
// than end the test with SIGPIPE: the signal is blocked on the writing thread.
void BlockBrokenPipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Writes all of `bytes`; false once the reader has gone.
bool writeAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += size_t(count);
    }
    return true;
}

}  // namespace

StreamFeeder::StreamFeeder(std::vector<Step> steps) : steps_(std::move(steps)) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    thread_ = std::thread([this] { run(); });
}

StreamFeeder::~StreamFeeder() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    started();  // a writer blocked on a full pipe fails once no reader is left
    thread_.join();
}

void StreamFeeder::started() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (readEnd_ >= 0) close(readEnd_);
    readEnd_ = -1;
}

size_t StreamFeeder::written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

std::string StreamFeeder::everything() const {
    std::string all;
    for (const Step& step : steps_) all += step.bytes;
    return all;
}

void StreamFeeder::run() {
    BlockBrokenPipeSignal();
    for (const Step& step : steps_) {
        if (!writeAll(writeEnd_, step.bytes)) break;
        std::unique_lock<std::mutex> lock(mutex_);
        written_ += step.bytes.size();
        if (stop_.wait_for(lock, step.pauseAfter, [this] { return stopping_; })) break;
    }
    close(writeEnd_);
}

FifoWriter::FifoWriter(const std::string& fifo, std::vector<StreamFeeder::Step> steps,
                       std::chrono::milliseconds timeout) {
    thread_ = std::thread([this, fifo, steps, timeout] {
        BlockBrokenPipeSignal();
        // A FIFO opens for writing without waiting only once it has a reader.
        int fd = -1;
        if (!waitUntil([&] { return (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }, timeout))
            return;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        bool all = true;
        for (const StreamFeeder::Step& step : steps) {
            all = all && writeAll(fd, step.bytes);
            std::this_thread::sleep_for(step.pauseAfter);  // real time is the subject: a writer's pauses
        }
        close(fd);
        ok_ = all;
    });
}

FifoWriter::~FifoWriter() {
    if (thread_.joinable()) thread_.join();
}

bool FifoWriter::finished() {
    if (thread_.joinable()) thread_.join();
    return ok_;
}

}  // namespace program_testing

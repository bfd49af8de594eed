// What the end-to-end tests of the whole program share: one run of the real
// binary under a fresh X server and sound server, whose sound is recorded,
// or on a pseudo-terminal without a display; the trees the tests build and
// the streams those trees must give; and checks of what the window shows.
// Main test thread only.
#pragma once

#include "process.h"
#include "sound_server.h"
#include "temp_dir.h"
#include "terminal_child.h"
#include "wait_until.h"
#include "x_display.h"

#include <termios.h>

#include <chrono>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace program_testing {

using namespace testing_support;

extern const std::string kProgram;
// The library of faults that tests preload into the program.
extern const std::string kFaultLibrary;

constexpr int kWidth = 480, kHeight = 240, kStripRows = 20;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

enum class Sound { Device, NoDevice };

// How a run is set up beyond its root: the program's options, the sound
// device's format, and the process's surroundings, as `RunSetup{{"-f",
// "U8"}, sink}` gives them in order.
struct RunSetup {
    RunSetup() = default;
    explicit RunSetup(std::vector<std::string> options, SinkFormat sink = SinkFormat(),
                      Sound sound = Sound::Device, std::vector<std::string> extraEnv = {},
                      std::string workingDirectory = "")
        : options(std::move(options)),
          sink(std::move(sink)),
          sound(sound),
          extraEnv(std::move(extraEnv)),
          workingDirectory(std::move(workingDirectory)) {}

    std::vector<std::string> options;  // given before the root
    SinkFormat sink;
    Sound sound = Sound::Device;
    std::vector<std::string> extraEnv;
    std::string workingDirectory;
    int standardInput = -1;  // the program's standard input; -1: /dev/null
    WindowSize screen{1024, 768};  // the X server's screen
};

// A run in `folder` as its working directory, where the s and r keys write.
RunSetup inFolder(const std::string& folder);

// One run of the program under a fresh X server and sound server; the sound
// device is recorded from before the program starts until after it ends.
class ProgramRun {
public:
    // `options` go on the program's command line before the root.
    ProgramRun(const std::string& root, Sound sound = Sound::Device, const std::vector<std::string>& extraEnv = {},
               const std::string& workingDirectory = "", const std::vector<std::string>& options = {});
    // The program given `arguments` (paths and options), run as the last
    // part of `wrapper` (such as "unshare -m sh -c SCRIPT sh") when one is given.
    ProgramRun(const std::vector<std::string>& arguments, Sound sound = Sound::Device,
               const std::vector<std::string>& extraEnv = {}, const std::vector<std::string>& wrapper = {});
    ProgramRun(const std::string& root, const RunSetup& setup);
    // The program given the setup's options, then `arguments`.
    ProgramRun(const std::vector<std::string>& arguments, const RunSetup& setup);

    XServer& x() { return x_; }
    SoundServer& sound() { return sound_; }
    // A new recording into `name` in the run's folder, for a restarted server.
    void recordAgain(const std::string& name);
    Process& program() { return *program_; }
    double secondsSinceStart() const;
    // How many bytes the recorder has written so far: the device's sound up
    // to about now.
    size_t recordedBytes() const;
    // What the recording holds so far, while it goes on.
    std::string recordedSoFar() const { return readFile(capturePath_); }
    // The program's window, found by its title ("Noisebox", and its progress).
    WindowId window();
    std::optional<int> waitExit(std::chrono::milliseconds timeout) { return program_->waitFor(timeout); }
    std::string out() const { return readFile(files_ / "out"); }
    std::string err() const { return readFile(files_ / "err"); }
    // Ends the recording; call after the program has ended. The device goes on
    // producing silence, so once another half second has been recorded, all
    // that the program played has passed through the recorder too.
    std::string recording();
    std::string savePng(const RgbImage& image, const std::string& name) { return saveScreenshot(files_, image, name); }

private:
    void start(const std::vector<std::string>& command, Sound sound, const std::vector<std::string>& extraEnv,
               const std::string& workingDirectory, int standardInput = -1);

    TempDir files_;
    std::string capturePath_ = files_ / "recording.raw";
    XServer x_;
    SoundServer sound_;
    std::unique_ptr<Process> capture_;
    std::unique_ptr<Process> program_;
    std::chrono::steady_clock::time_point started_;
    WindowId window_ = 0;
};

// How a run on a pseudo-terminal is set up: the environment beyond the
// run's own (see TerminalRun), the terminal's size, a file that takes
// standard output in the terminal's place ("": none), and the folder it
// runs in ("": the test's).
struct TerminalSetup {
    std::vector<std::string> env;
    int columns = 80;
    int rows = 24;
    std::string outputFile;
    std::string workingDirectory;
    int standardInput = -1;  // standard input in the terminal's place; -1: the terminal
};

// One run of the program on a pseudo-terminal of its own, as from a shell
// without a display: DISPLAY and SDL_VIDEODRIVER unset, TERM xterm-256color
// and COLORTERM unset (unless the setup's environment sets them), standard
// input, output and error on the terminal, which is the process's
// controlling terminal with it in the foreground. Its sound goes to a fresh
// sound server and is recorded, as in ProgramRun. The process is ended by
// its id when the run is dropped.
class TerminalRun {
public:
    // `standardInput`, when given, is the program's standard input in the
    // terminal's place (the terminal stays its controlling terminal).
    explicit TerminalRun(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv = {},
                         int standardInput = -1);
    TerminalRun(const std::vector<std::string>& arguments, const TerminalSetup& setup);

    pid_t pid() const { return child_->pid(); }
    // Writes `bytes` to the terminal as if typed.
    void type(const std::string& bytes);
    // Gives the terminal a new size, as a terminal window resized does: the
    // program is told by SIGWINCH.
    void resize(int columns, int rows);
    // Everything the program has written to the terminal so far.
    std::string output() { return child_->output(); }
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout);
    // The terminal's settings now, and as they were before the program started.
    termios settings() const { return child_->settings(); }
    const termios& settingsBefore() const { return child_->settingsBefore(); }
    std::optional<int> waitExit(std::chrono::milliseconds timeout) { return child_->waitExit(timeout); }
    // Waits until the process has been stopped (Ctrl+Z); false at the deadline.
    bool waitStopped(std::chrono::milliseconds timeout) { return child_->waitStopped(timeout); }
    // As ProgramRun::recording; call after the program has ended.
    std::string recording();
    // What the capture holds so far, while it goes on.
    std::string recordedSoFar() const;
    SoundServer& sound() { return sound_; }  // the run's own sound server

private:
    TempDir files_;
    SoundServer sound_;
    std::unique_ptr<Process> capture_;
    std::unique_ptr<TerminalChild> child_;  // dropped first: the program ends before its sound server
};

// Whether two sets of terminal settings are the same in every flag and
// control character.
bool sameTerminalSettings(const termios& a, const termios& b);

// Waits until the program's standard output, or error, holds `text`; false
// at the deadline.
bool waitForOut(ProgramRun& run, const std::string& text, std::chrono::milliseconds timeout = kPatience);
bool waitForErr(ProgramRun& run, const std::string& text, std::chrono::milliseconds timeout = kPatience);
// Polls the window's title into `title` until `accept` takes it; false at
// the deadline, `title` then the last one read. The program tells the title
// once a second, and at once when a key changes what it tells.
bool waitForTitle(ProgramRun& run, const std::function<bool(const std::string&)>& accept, std::string& title,
                  std::chrono::milliseconds timeout = kPatience);
// Whether `text` ends with `end` (a title with what it tells last).
bool endsWith(const std::string& text, const std::string& end);
// Waits until the device has played more than `bytes` of `stream` from its
// start, in order (silences between buffers aside); false at the deadline.
// For a run whose sound must have gone on for a while before the test acts,
// and whose recording the test checks: a glitch in it holds the wait up.
bool waitUntilHeard(ProgramRun& run, const std::string& stream, size_t bytes, std::chrono::milliseconds timeout = kPatience);
bool waitUntilHeard(TerminalRun& run, const std::string& stream, size_t bytes,
                    std::chrono::milliseconds timeout = kPatience);
// Waits until the device has played sound (any byte not zero) past `bytes`
// into the recording: past recordedBytes(), the sound is under way, or goes
// on. It asks nothing of what the sound is. False at the deadline.
bool waitForSoundPast(ProgramRun& run, size_t bytes, std::chrono::milliseconds timeout = kPatience);
// Waits until the device has played a tenth of a second of silence since
// it last played sound: after a pause, it has played out what it held, and
// so have the pictures paced by it. False at the deadline.
bool waitUntilFallenSilent(ProgramRun& run, std::chrono::milliseconds timeout = kPatience);
bool waitUntilFallenSilent(TerminalRun& run, std::chrono::milliseconds timeout = kPatience);
// A pipe for a program's standard input, written by a thread of its own in
// steps: each step's bytes, then its pause. At the end the pipe is closed
// (the program sees its end of file), unless the last pause is still going
// on; dropping the feeder cuts any pause short. A program that stops reading
// (it ended) makes the writes fail rather than the test stop.
class StreamFeeder {
public:
    struct Step {
        std::string bytes;
        std::chrono::milliseconds pauseAfter{0};
    };
    explicit StreamFeeder(std::vector<Step> steps);
    ~StreamFeeder();
    StreamFeeder(const StreamFeeder&) = delete;
    StreamFeeder& operator=(const StreamFeeder&) = delete;

    // The read end, for the program; the feeder's own copy is closed by
    // started(), once the program holds it.
    int readEnd() const { return readEnd_; }
    void started();
    // The bytes written so far.
    size_t written();
    // All of them, once every step has been written.
    std::string everything() const;

private:
    void run();

    std::vector<Step> steps_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    size_t written_ = 0;
    std::thread thread_;
};

// Opens `fifo` for writing once a reader has it open (within `timeout`),
// then writes the steps as StreamFeeder does, and closes it: a device that
// gives bytes now and then, as a serial line does. On a thread of its own.
class FifoWriter {
public:
    FifoWriter(const std::string& fifo, std::vector<StreamFeeder::Step> steps,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
    ~FifoWriter();
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    // Waits for the writer's end; whether a reader came and every byte went out.
    bool finished();

private:
    std::thread thread_;
    bool ok_ = false;
};

// ---- trees and the streams they must give ----

// What the program must play of a list: every path but the first and the last.
std::string concatenatePlayed(const std::vector<std::string>& paths, const std::string& skip = "");
// The files a run given these paths must play, in order, found with the
// plain walk: for one directory alone, its files but the first and the last;
// for anything else, each path in turn: a regular file (by lstat) itself, a
// directory all its files, anything else nothing.
std::vector<std::string> filesPlayedFor(const std::vector<std::string>& paths);
// The files' bytes one after another.
std::string concatenate(const std::vector<std::string>& files);
size_t fileSize(const std::string& path);
std::string traceOf(const std::string& tracePath);
// `count` empty files, in the order the walk meets them; the test then gives
// them their contents, knowing which will be first and last.
std::vector<std::string> makeFiles(const TempDir& tree, int count);
// A tree of three files whose middle one plays for `seconds`; returns the stream.
std::string makeLongTree(const TempDir& tree, double seconds);
// Ten files and ten directories side by side, and a directory named
// "hang-here" (which the fault library holds up) in the first directory that
// the walk reaches after `files` files; files between those and it are
// removed, so the walk stops there with exactly that many paths listed.
// Returns the held directory.
std::string hangWalkAfter(const TempDir& tree, int files, size_t fileBytes);

// The start that tests of the keys share: a tree of three files whose middle
// one plays for `seconds` (makeLongTree), and the program playing it.
struct LongTreeRun {
    explicit LongTreeRun(double seconds, const RunSetup& setup = RunSetup());
    // True once the window is up.
    bool started();

    TempDir tree;
    const std::string stream;  // what the program must play
    ProgramRun run;
};

// ---- what the window shows ----

// A title "Noisebox — NAME — PROGRESS": the file's name and what follows it
// (its progress never holds an em dash, the name may); both empty when the
// title is not that.
struct TitleParts {
    std::string name;
    std::string progress;
};
TitleParts titleParts(const std::string& title);

std::vector<std::string> repeated(const std::string& key, int count);
// Polls the window's size until it is `want` or the timeout passes.
WindowSize waitForSize(ProgramRun& run, WindowSize want, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Rows above the strip where the window differs from the 480 x 240 frame made
// of `bytes` (red, green, blue, ignored); 0 when they match pixel for pixel.
size_t frameMismatches(const RgbImage& shot, const std::string& bytes);
bool stripHasYellowInk(const RgbImage& shot);
// Polls the window until it shows the frame made of `bytes`; the time it
// was first seen, or a negative number at the deadline.
double waitForFrame(ProgramRun& run, const std::string& bytes, std::chrono::seconds timeout,
                    RgbImage* shown = nullptr);
// Where in the stream the picture now on screen begins: the offset, a whole
// number of pixels, whose bytes give its top row; npos when none does.
size_t frameOffset(const RgbImage& shot, const std::string& stream);
// The frame that `width` x `height` pixels from `offset` in the stream give.
RgbImage frameAt(const std::string& stream, size_t offset, int width, int height);
// True when the strip of `shot` is `underlay` with exactly one of `paths`
// written over it: nothing of an earlier path shows beside the current one.
bool stripShowsOnePath(const RgbImage& shot, const RgbImage& underlay, const std::vector<std::string>& paths);
// Polls the window until its strip shows `text` over black, as before the
// first picture (where it tells the walk: "walking: 3 files found"); false
// at the deadline, with the last screenshot in `shot` when one is given.
bool waitForStripOnBlack(ProgramRun& run, const std::string& text, std::chrono::milliseconds timeout = kPatience,
                         RgbImage* shot = nullptr);
// Polls the window until its strip marks a pause, "|| " before one of
// `paths`, over the picture on screen (a frame of `stream`, or black before
// the first), and the device has fallen silent. False at the deadline.
bool waitForPauseShown(ProgramRun& run, const std::string& stream, const std::vector<std::string>& paths,
                       std::chrono::milliseconds timeout = kPatience);
RgbImage crop(const RgbImage& image, int left, int top, int width, int height);
// A PNG file's pixels as red, green and blue, read with libpng; empty when it cannot be read.
RgbImage readPng(const std::string& path);
// Whether a window covers the test's 1024 x 768 screen (a fullscreen picture).
bool aWindowCoversTheScreen(ProgramRun& run);
// Whether the program, once its window is up, runs on SDL 1.2 over SDL2
// (sdl12-compat, which loads SDL2) rather than on the classic library.
bool loadsSdl2(ProgramRun& run);

}  // namespace program_testing

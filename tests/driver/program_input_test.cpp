// What Unix hands the program, end to end: standard input ("-") through a
// pipe, with its pictures, its recording and its render, a writer that stalls
// while the window and the terminal's keys answer; lists of paths from find
// -print0 and from files, with the bad input a list can hold; devices named
// as paths: /dev/zero, a FIFO written to now and then as a serial line would,
// and a loop device of known bytes. The sound is recorded from the private
// sound server and compared byte for byte with the bytes that were written.
#include "byte_stream.h"
#include "capture_check.h"
#include "display_test_support.h"
#include "plain_walk.h"
#include "program_run.h"
#include "writers_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

using namespace program_testing;
using namespace std::chrono_literals;
using Step = StreamFeeder::Step;

namespace {

constexpr size_t kBytesPerSecond = 176400;  // 16-bit stereo at 44100 Hz
const std::string kStandardInputShown = "standard input";

// What the device hears of a stream: whole samples of 2 bytes in whole
// frames of 4; a sample cut off by the end is silence, as is the rest of the
// last frame.
std::string heardOf(std::string stream) {
    stream.resize(stream.size() / 2 * 2);
    stream.append((4 - stream.size() % 4) % 4, '\0');
    return stream;
}

std::string describe(const CaptureCheck& check, const std::string& stream) {
    return check.problem + " (heard " + std::to_string(check.streamBytesHeard) + " of " +
           std::to_string(stream.size()) + ")";
}

// A run reading standard input from `feeder`, with `options` before the "-".
RunSetup fedFrom(StreamFeeder& feeder, const std::vector<std::string>& options = {}) {
    RunSetup setup;
    setup.options = options;
    setup.standardInput = feeder.readEnd();
    return setup;
}

// Whether the process holds `path` open.
bool holdsOpen(pid_t pid, const std::string& path) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& fd : folderEntries(folder)) {
        char target[4096];
        const ssize_t length = readlink((folder + "/" + fd).c_str(), target, sizeof target);
        if (length > 0 && std::string(target, size_t(length)) == path) return true;
    }
    return false;
}

// The bytes a title such as "Noisebox — standard input — 1.2 MB played at
// 0x0 (0) - 1 file" says have played; -1 when it says no such thing.
double playedIn(const std::string& title) {
    const std::string progress = titleParts(title).progress;
    const size_t end = progress.find(" played");
    if (end == std::string::npos) return -1;
    const std::string amount = progress.substr(0, end);
    double value = 0;
    char unit[8] = {};
    if (std::sscanf(amount.c_str(), "%lf %7s", &value, unit) != 2) return -1;
    const std::string units = unit;
    if (units == "bytes" || units == "byte") return value;
    if (units == "kB") return value * 1e3;
    if (units == "MB") return value * 1e6;
    return -1;
}

}  // namespace

// ---- standard input ----

// 3 MB through a pipe: the device hears every byte in order, the recording
// holds what the device was handed, the first picture is the first bytes with
// "standard input" in the strip, and the title tells how much has played.
TEST(ProgramStandardInput, APipePlaysBitExactAndItsPicturesShowTheSameBytes) {
    const std::string stream = patternedBytes(3000000, 7);
    std::vector<Step> steps;
    for (size_t at = 0; at < stream.size(); at += 65536) steps.push_back({stream.substr(at, 65536)});
    StreamFeeder feeder(steps);
    TempDir here;
    const std::string kept = here / "kept.wav";
    ProgramRun run("-", fedFrom(feeder, {"--record", kept}));
    feeder.started();

    RgbImage shot;
    EXPECT_GT(waitForFrame(run, stream, 20s, &shot), 0) << run.savePng(shot, "first-picture");
    EXPECT_TRUE(stripShowsOnePath(shot, frameAt(stream, 0, kWidth, kHeight), {kStandardInputShown}))
        << run.savePng(shot, "strip");
    std::string title;
    waitForTitle(run, [](const std::string& t) { return playedIn(t) > 0; }, title);
    EXPECT_TRUE(title.find(" played at 0x") != std::string::npos && endsWith(title, ") - 1 file")) << title;

    ASSERT_EQ(run.waitExit(60s), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
    EXPECT_EQ(run.out(), "recording " + kept + "\nsaved " + kept + "\n");
    const CaptureCheck heard = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
    EXPECT_TRUE(heard.ok) << describe(heard, stream);
    const CaptureCheck recorded =
        checkCapture(stream, writers_testing::decodeAudio(kept, "s16le"), StreamEnd::PaddedTail);
    EXPECT_TRUE(recorded.ok) << describe(recorded, stream);
}

// A writer that stops for 5 s in the middle of a sample: the window answers
// all the while (q ends the run within a second), silence plays meanwhile,
// and once the bytes come again the sound goes on where it stopped, bit for
// bit, to the end of the stream.
TEST(ProgramStandardInput, AWriterThatStallsLeavesTheWindowAnsweringAndTheSoundGoesOnAfter) {
    const std::string before = patternedBytes(400003, 11), after = patternedBytes(200001, 12);
    {
        SCOPED_TRACE("q during the stall");
        StreamFeeder feeder({{before, 20s}, {after}});
        ProgramRun run("-", fedFrom(feeder));
        feeder.started();
        ASSERT_NE(run.window(), 0u);
        // The stall is under way once every whole device buffer of what
        // came before it has been heard.
        const std::string heard = before.substr(0, before.size() / 256 * 256);
        ASSERT_TRUE(waitUntilHeard(run, heard, heard.size() - 1)) << "what came before the stall was not all played";
        ASSERT_TRUE(run.x().sendKeys(run.window(), {"Right"}));
        EXPECT_EQ(waitForSize(run, {kWidth + 16, kHeight}).width, kWidth + 16) << "keys do not act in the stall";
        ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
        EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1)) << "q did not end the run within a second";
        const CaptureCheck check = checkCapture(heard, run.recording(), StreamEnd::Cut);
        EXPECT_TRUE(check.ok) << describe(check, heard);
        EXPECT_EQ(check.streamBytesHeard, heard.size()) << "what came before the stall was not all played";
    }
    {
        SCOPED_TRACE("the bytes after the stall");
        StreamFeeder feeder({{before, 5s}, {after}});
        ProgramRun run("-", fedFrom(feeder));
        feeder.started();
        ASSERT_EQ(run.waitExit(30s), std::optional<int>(1));
        EXPECT_EQ(run.err(), "");
        const std::string stream = heardOf(before + after);
        const CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
        EXPECT_TRUE(check.ok) << describe(check, stream);
        EXPECT_GE(check.silenceRuns, 1u) << "no silence while the writer stalled";
    }
}

// Without a window, the keys come from the controlling terminal when standard
// input is what is played: q typed there ends the run in the stall, and the
// terminal's settings are put back.
TEST(ProgramStandardInput, WithoutAWindowTheKeysComeFromTheTerminal) {
    StreamFeeder feeder({{patternedBytes(50000, 13), 30s}});
    // The sound alone: the terminal shows only what the program says.
    TerminalRun run({"--display", "none", "-"}, {}, feeder.readEnd());
    feeder.started();
    // In the stall once every whole device buffer written has been heard.
    const std::string stream = patternedBytes(50000, 13).substr(0, 50000 / 256 * 256);
    ASSERT_TRUE(waitUntilHeard(run, stream, stream.size() - 1)) << run.output();
    run.type("q");
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1)) << run.output();
    EXPECT_TRUE(sameTerminalSettings(run.settings(), run.settingsBefore()));
    const CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::Cut);
    EXPECT_TRUE(check.ok) << describe(check, stream);
}

// Bad input on standard input: nothing at all (which says that nothing was
// played), a stream that ends in the middle of a sample, bytes that are
// mostly NUL. None hangs, none loses a byte.
TEST(ProgramStandardInput, BadInputNeitherHangsNorLosesBytes) {
    std::string nulBytes = patternedBytes(30001, 14);
    for (size_t i = 0; i < nulBytes.size(); i += 3) nulBytes[i] = '\0';
    struct Row {
        const char* name;
        std::string stream;
        std::string out;
    };
    const Row rows[] = {
        {"a pipe closed at once", "", "played nothing: the files found are empty\n"},
        {"a pipe that ends in the middle of a frame", patternedBytes(10001, 15), ""},
        {"NUL bytes", nulBytes, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StreamFeeder feeder({{row.stream}});
        ProgramRun run("-", fedFrom(feeder));
        feeder.started();
        ASSERT_EQ(run.waitExit(20s), std::optional<int>(1));
        EXPECT_EQ(run.err(), "");
        EXPECT_EQ(run.out(), row.out);
        const std::string stream = heardOf(row.stream);
        const CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
        EXPECT_TRUE(check.ok) << describe(check, stream);
    }
}

namespace {

// The render of standard input fed by `steps`: its decoded sound, pictures
// and their times, and the program's status.
struct Rendered {
    int status = -1;
    std::string out, err, sound, pictures;
    std::vector<writers_testing::PictureTime> times;
};

Rendered renderFed(std::vector<Step> steps) {
    TempDir here;
    const std::string path = here / "fed.mkv";
    StreamFeeder feeder(std::move(steps));
    Rendered rendered;
    {
        Process program({kProgram, "--render", path, "-"},
                        ProcessOptions{{"DISPLAY=", "ALSA_CONFIG_PATH=/dev/null"}, here / "out", here / "err", "",
                                       feeder.readEnd()});
        feeder.started();
        rendered.status = program.waitFor(60s).value_or(-1);
    }
    rendered.out = readFile(here / "out");
    rendered.err = readFile(here / "err");
    rendered.sound = writers_testing::decodeAudio(path, "s16le");
    rendered.pictures = writers_testing::decodePictures(path);
    rendered.times = writers_testing::pictureTimes(path);
    return rendered;
}

}  // namespace

// A render waits for standard input rather than write silence: the same
// bytes through a pipe that stalls three times give the same file as through
// one that never does, its sound the bytes themselves.
TEST(ProgramStandardInput, ARenderWaitsForAStallingPipeAndIsTheSameAsWithout) {
    const std::string stream = patternedBytes(1500003, 16);
    const Rendered atOnce = renderFed({{stream}});
    const Rendered stalling = renderFed({{stream.substr(0, 300001), 700ms},
                                         {stream.substr(300001, 500001), 700ms},
                                         {stream.substr(800002, 3), 700ms},
                                         {stream.substr(800005)}});
    for (const Rendered* rendered : {&atOnce, &stalling}) {
        EXPECT_EQ(rendered->status, 0) << rendered->err;
        EXPECT_EQ(rendered->out.rfind("rendered ", 0), 0u) << rendered->out;
    }
    std::string expected = toRecordingOrder(heardOf(stream));
    expected.resize((expected.size() + 255) / 256 * 256, '\0');
    EXPECT_TRUE(atOnce.sound == expected) << "the sound is not the bytes";
    EXPECT_TRUE(stalling.sound == atOnce.sound) << "the stalls changed the sound";
    EXPECT_TRUE(stalling.pictures == atOnce.pictures) << "the stalls changed the pictures";
    ASSERT_EQ(stalling.times.size(), atOnce.times.size());
    for (size_t i = 0; i < atOnce.times.size(); ++i) EXPECT_EQ(stalling.times[i].start, atOnce.times[i].start) << i;
}

// ---- lists of paths ----

// find's own list, NUL-ended, piped into --files-from - -0, over names with a
// newline and a byte that is not UTF-8: every file plays, in find's order.
TEST(ProgramLists, FindPrint0PlaysEveryFileInTheListsOrder) {
    TempDir tree;
    ASSERT_EQ(mkdir((tree / "sub").c_str(), 0755), 0);
    const std::vector<std::string> names = {"plain", "new\nline", "caf\xe9", "sub/inner", "sub/\xff\xfe"};
    for (size_t i = 0; i < names.size(); ++i) writeFile(tree / names[i], patternedBytes(20001 + 1000 * i, 20 + i));
    const CommandResult found = runCommand({"find", tree.path(), "-type", "f", "-print0"});
    ASSERT_EQ(found.status, 0);
    std::vector<std::string> order;
    for (size_t at = 0; at < found.out.size();) {
        const size_t end = found.out.find('\0', at);
        order.push_back(found.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(order.size(), names.size());
    const std::string stream = heardOf(concatenate(order));
    const std::vector<std::string> pipeline = {
        "sh", "-c", "tree=$1; shift; find \"$tree\" -type f -print0 | \"$@\"", "sh", tree.path()};
    ProgramRun run({"--files-from", "-", "-0"}, Sound::Device, {}, pipeline);
    ASSERT_EQ(run.waitExit(30s), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
    const CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
    EXPECT_TRUE(check.ok) << describe(check, stream);
}

// Lists that hold what a list may hold: blank lines, a directory (walked),
// a path that is missing (one line, and the others play), the same file
// 100,000 times, and a list that comes slowly through a pipe. Each plays
// every listed file in order, bit for bit.
TEST(ProgramLists, EachListedPathPlaysInOrderWhateverTheListHolds) {
    TempDir files;
    const std::string a = files / "a", b = files / "b", folder = files / "folder", missing = files / "missing";
    writeFile(a, patternedBytes(20003, 30));
    writeFile(b, patternedBytes(7001, 31));
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (int i = 0; i < 3; ++i)
        writeFile(folder + "/f" + std::to_string(i), patternedBytes(5000 + 3 * size_t(i), 32 + unsigned(i)));
    const std::string tiny = files / "tiny";
    writeFile(tiny, "\x12\x34\x56\x78");
    std::string hundredThousand;
    for (int i = 0; i < 100000; ++i) hundredThousand += tiny + "\n";

    struct Row {
        const char* name;
        std::string list;
        std::vector<std::string> played;
        std::string err;
        std::chrono::milliseconds pause{0};  // between the lines, through a pipe; 0: a file
    };
    const Row rows[] = {
        {"blank lines and a directory", "\n" + a + "\n\n\n" + folder + "\n\n" + b + "\n",
         [&] {
             std::vector<std::string> played = {a};
             for (const std::string& path : testing_support::plainWalk(folder)) played.push_back(path);
             played.push_back(b);
             return played;
         }(),
         ""},
        {"a missing path among others", a + "\n" + missing + "\n" + b, {a, b},
         "noisebox: cannot walk " + missing + ": No such file or directory\n"},
        {"100,000 paths", hundredThousand, std::vector<std::string>(100000, tiny), ""},
        {"a list that comes slowly", a + "\n" + b + "\n" + a + "\n", {a, b, a}, "", 700ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Step> steps;
        if (row.pause.count() > 0) {
            for (size_t at = 0; at < row.list.size();) {
                const size_t end = row.list.find('\n', at) + 1;
                steps.push_back({row.list.substr(at, end - at), row.pause});
                at = end;
            }
        }
        StreamFeeder feeder(steps);
        RunSetup setup;
        std::vector<std::string> arguments = {"--files-from", "-"};
        if (row.pause.count() > 0) {
            setup.standardInput = feeder.readEnd();
        } else {
            writeFile(files / "list", row.list);
            arguments.back() = files / "list";
        }
        ProgramRun run(arguments, setup);
        feeder.started();
        ASSERT_EQ(run.waitExit(60s), std::optional<int>(1));
        EXPECT_EQ(run.err(), row.err);
        const std::string stream = heardOf(concatenate(row.played));
        const CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
        EXPECT_TRUE(check.ok) << describe(check, stream);
    }
}

// ---- devices ----

// /dev/zero is a stream of silence without end: it plays at the sound card's
// byte rate (the title's count keeps pace with what the device has played),
// and the sound is silence, until q.
TEST(ProgramDevices, DevZeroPlaysSilenceAtTheFullByteRate) {
    ProgramRun run("/dev/zero");
    ASSERT_NE(run.window(), 0u);
    const size_t recordedAtStart = run.recordedBytes();
    std::string title;
    waitForTitle(run, [](const std::string& t) { return playedIn(t) > 2.0 * kBytesPerSecond; }, title);
    const double played = playedIn(title);
    const double devicePlayed = double(run.recordedBytes() - recordedAtStart);
    std::printf("the title says %.0f bytes played; the device played %.0f since the program started\n", played,
                devicePlayed);
    EXPECT_TRUE(title.find(" played at 0x") != std::string::npos && endsWith(title, ") - 1 file")) << title;
    // The title is told once a second and rounded to 100 kB; the device
    // holds 0.2 s, and the program started a little after the recording.
    EXPECT_NEAR(played, devicePlayed, 2.0 * kBytesPerSecond) << title;
    EXPECT_GT(played, 2.0 * kBytesPerSecond) << title;
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
    const std::string recording = run.recording();
    EXPECT_EQ(recording.find_first_not_of('\0'), std::string::npos) << "/dev/zero made a sound";
}

// A FIFO that a writer opens a while after the program did, and writes to
// now and then, as bytes come down a serial line: the program waits for it,
// plays every byte in order, and ends when the writer has gone.
TEST(ProgramDevices, AFifoWrittenToNowAndThenStandsInForASerialLine) {
    TempDir files;
    const std::string fifo = files / "serial";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::vector<Step> steps;
    std::string stream;
    for (int i = 0; i < 12; ++i) {
        steps.push_back({patternedBytes(9001 + size_t(i), 40 + unsigned(i)), 150ms});
        stream += steps.back().bytes;
    }
    ProgramRun run(fifo);
    ASSERT_TRUE(waitUntil([&] { return holdsOpen(run.program().pid(), fifo); })) << "the program never opened it";
    // Real time is the subject: the program waits for a writer that has not come yet.
    std::this_thread::sleep_for(500ms);
    FifoWriter writer(fifo, steps);
    ASSERT_TRUE(writer.finished()) << "no reader came, or it stopped reading";
    ASSERT_EQ(run.waitExit(20s), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
    const std::string heard = heardOf(stream);
    const CaptureCheck check = checkCapture(heard, run.recording(), StreamEnd::PaddedTail);
    EXPECT_TRUE(check.ok) << describe(check, heard);
}

// A block device plays as a file of its size: a loop device over a file of
// known bytes, each played in order, the title telling the device's size.
TEST(ProgramDevices, ALoopDeviceOfKnownBytesPlaysBitExact) {
    if (findProgram("losetup").empty()) GTEST_SKIP() << "losetup is not installed";
    TempDir files;
    const std::string backing = files / "disk.img", stream = patternedBytes(512 * 800, 50);
    writeFile(backing, stream);
    const CommandResult attached = runCommand({"losetup", "--find", "--show", "--read-only", backing});
    if (attached.status != 0)
        GTEST_SKIP() << "no loop device can be attached here (losetup needs root and /dev/loop-control): "
                     << attached.err;
    const std::string device = attached.out.substr(0, attached.out.find('\n'));
    struct Detach {
        std::string device;
        ~Detach() { runCommand({"losetup", "--detach", device}); }
    } detach{device};

    ProgramRun run(device);
    std::string title;
    EXPECT_TRUE(waitForTitle(
        run, [](const std::string& t) { return t.find("% of 409.6 kB at 0x") != std::string::npos; }, title))
        << title;
    ASSERT_EQ(run.waitExit(30s), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
    const CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
    EXPECT_TRUE(check.ok) << describe(check, stream);
}

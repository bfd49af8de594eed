// The program without pictures, on a pseudo-terminal: the sound plays, the
// keys typed on the terminal act, and the terminal's settings are as they
// were after every way the run ends. Where no pictures can be drawn (output
// to a file, TERM=dumb), one line at most says why and nothing else is
// written: no escape sequence, no echo of what was typed.
#include "byte_stream.h"
#include "capture_check.h"
#include "plain_walk.h"
#include "program_run.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace program_testing;
using namespace std::chrono_literals;

namespace {

const std::string kNoDisplayLine = "No display: playing the sound only\r\n";
const std::string kDumbLine = "No pictures: a terminal of TERM=dumb cannot draw them; playing the sound only\r\n";
const std::string kNotATerminalLine = "No pictures: standard output is not a terminal; playing the sound only\r\n";

// Waits until the program has taken the terminal's keys: its settings no
// longer echo what is typed.
bool waitForKeysTaken(TerminalRun& run, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return !(run.settings().c_lflag & ECHO); }, timeout);
}

// Each row ends a run in its own way, or draws no pictures for its own
// reason. The terminal must show the row's line alone (or, when an X server
// refused, SDL's reason before it); standard output, when it is a file,
// nothing at all; the settings as before; and the sound the stream itself,
// whole at the end of the list, else from its start.
TEST(ProgramWithoutDisplay, PlaysTheSoundTakesTheTerminalsKeysAndLeavesTheTerminalAsFound) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> env;
        bool outputToFile;
        const char* end;      // typed on the terminal, or "SIGTERM", or "" to play to the end of the list
        double playSeconds;   // the tree's middle file
        std::string line;     // what the terminal shows
    };
    const Row rows[] = {
        {"--display none, q typed", {"--display", "none"}, {}, false, "q", 30, ""},
        {"--display none, the end of the list", {"--display", "none"}, {}, false, "", 1, ""},
        {"--display none, Ctrl+C typed", {"--display", "none"}, {}, false, "\x03", 30, ""},
        {"--display none, a plain kill", {"--display", "none"}, {}, false, "SIGTERM", 30, ""},
        {"output to a file, then q", {}, {}, true, "q", 30, kNoDisplayLine},
        {"--display terminal, output to a file", {"--display", "terminal"}, {}, true, "q", 30, kNotATerminalLine},
        {"TERM=dumb", {}, {"TERM=dumb"}, false, "q", 30, kDumbLine},
        {"an X server that refuses, TERM=dumb, then q", {}, {"DISPLAY=:1789", "TERM=dumb"}, false, "q", 30, kDumbLine},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir tree, outputFolder;
        const std::string stream = makeLongTree(tree, row.playSeconds);
        TerminalSetup setup;
        setup.env = row.env;
        if (row.outputToFile) setup.outputFile = outputFolder / "out";
        std::vector<std::string> arguments = row.options;
        arguments.push_back(tree.path());
        TerminalRun run(arguments, setup);
        const bool refused = !row.env.empty() && row.env[0].rfind("DISPLAY=", 0) == 0;
        ASSERT_TRUE(waitForKeysTaken(run, 10s)) << run.output();
        ASSERT_TRUE(row.line.empty() || run.waitForOutput(row.line, 10s)) << run.output();
        const std::string end = row.end;
        if (!end.empty()) {
            // Ended once more than the second checked below has been heard,
            // however slowly a busy machine starts the sound.
            waitUntilHeard(run, stream, 176400 * 3 / 2);
            EXPECT_TRUE(run.waitExit(0ms) == std::nullopt) << "ended before it was asked to";
            if (end == "SIGTERM") ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
            else run.type(end);
        }
        EXPECT_EQ(run.waitExit(end.empty() ? 30s : 1s), std::optional<int>(1));
        const std::string output = run.output();
        EXPECT_EQ(output.find('\x1b'), std::string::npos) << "something was drawn on the terminal: " << output;
        if (refused) {
            EXPECT_EQ(output.rfind("Unable to init SDL: ", 0), 0u) << output;
            EXPECT_EQ(output.substr(output.find('\n') + 1), row.line);
        } else {
            EXPECT_EQ(output, row.line);
        }
        if (row.outputToFile) {
            EXPECT_EQ(readFile(setup.outputFile), "") << "pictures went to the file";
        }
        EXPECT_TRUE(sameTerminalSettings(run.settings(), run.settingsBefore())) << "the terminal was left changed";

        CaptureCheck check = checkCapture(stream, run.recording(), end.empty() ? StreamEnd::PaddedTail : StreamEnd::Cut);
        EXPECT_TRUE(check.ok) << check.problem;
        if (!end.empty()) {
            EXPECT_GT(check.streamBytesHeard, 176400u) << "less than a second was played";
        }
        EXPECT_EQ(check.silenceRuns, 0u);
    }
}

// Space pauses and plays on, n skips to the next file, all typed on the
// terminal as single keys: the sound heard is the stream with the rest of
// the first file left out, and nothing lost or repeated around the pause.
TEST(ProgramWithoutDisplay, TheTerminalsKeysPauseAndSkip) {
    TempDir tree;
    const std::vector<std::string> order = makeFiles(tree, 4);
    const size_t sizes[] = {1000, 30 * 176400, 3 * 176400, 1000};
    for (size_t i = 0; i < order.size(); ++i) writeFile(order[i], patternedBytes(sizes[i], unsigned(i)));
    TerminalRun run({"--display", "none", tree.path()});
    ASSERT_TRUE(waitForKeysTaken(run, 10s)) << run.output();
    const std::string second = readFile(order[1]), third = readFile(order[2]);
    ASSERT_TRUE(waitUntilHeard(run, second, 176400)) << "the second file was not heard";
    run.type(" ");
    ASSERT_TRUE(waitUntilFallenSilent(run)) << "the pause was not heard";
    const size_t heardAtPause = checkCapture(second, run.recordedSoFar(), StreamEnd::Cut).streamBytesHeard;
    run.type("p");
    // Half a second heard after the pause, and more than two in all, before n.
    ASSERT_TRUE(waitUntilHeard(run, second, std::max<size_t>(heardAtPause + 176400 / 2, 2 * 176400 + 176400 / 4)));
    run.type("n");
    EXPECT_EQ(run.waitExit(10s), std::optional<int>(1)) << "the run did not end after the last file";
    EXPECT_EQ(run.output(), "");
    EXPECT_TRUE(sameTerminalSettings(run.settings(), run.settingsBefore()));

    // Heard: a part of the second file with the pause in it, then the whole third one.
    const std::string recording = run.recording();
    const size_t thirdStarts = recording.find(toRecordingOrder(third.substr(0, 1024)));
    ASSERT_NE(thirdStarts, std::string::npos) << "the next file's start was never heard";
    CaptureCheck head = checkCapture(second, recording.substr(0, thirdStarts), StreamEnd::Cut);
    EXPECT_TRUE(head.ok) << "before the next file: " << head.problem;
    EXPECT_GE(head.silenceRuns, 1u) << "no pause was heard";
    EXPECT_GT(head.streamBytesHeard, 176400u * 2);
    EXPECT_LT(head.streamBytesHeard, 176400u * 6) << "n did not skip the rest of the file";
    CaptureCheck tail = checkCapture(third, recording.substr(thirdStarts), StreamEnd::PaddedTail);
    EXPECT_TRUE(tail.ok) << "from the next file on: " << tail.problem;
}

}  // namespace

// The program without a display, on a pseudo-terminal: one line says so, the
// sound plays, the keys typed on the terminal act, nothing is drawn on it,
// and the terminal's settings are as they were after every way the run ends.
#include "byte_stream.h"
#include "capture_check.h"
#include "plain_walk.h"
#include "program_run.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <thread>

using namespace program_testing;
using namespace std::chrono_literals;

namespace {

const std::string kNoDisplayLine = "No display: playing the sound only\r\n";

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Each row ends a run in its own way. The output must be the one line alone
// (no escape sequence, no echo of what was typed), or, when an X server
// refused, SDL's reason before it; the settings as before; and the sound the
// stream itself, whole at the end of the list, else from its start.
TEST(ProgramWithoutDisplay, PlaysTheSoundTakesTheTerminalsKeysAndLeavesTheTerminalAsFound) {
    struct Row {
        const char* name;
        const char* display;  // DISPLAY for the run; "" unset
        const char* end;      // typed on the terminal, or "SIGTERM", or "" to play to the end of the list
        double playSeconds;   // the tree's middle file
    };
    const Row rows[] = {
        {"q typed", "", "q", 30},
        {"the end of the list", "", "", 1},
        {"Ctrl+C typed", "", "\x03", 30},
        {"a plain kill", "", "SIGTERM", 30},
        {"an X server that refuses, then q", ":1789", "q", 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir tree;
        const std::string stream = makeLongTree(tree, row.playSeconds);
        const bool refused = *row.display != '\0';
        TerminalRun run({tree.path()}, refused ? std::vector<std::string>{std::string("DISPLAY=") + row.display}
                                               : std::vector<std::string>{});
        ASSERT_TRUE(run.waitForOutput(kNoDisplayLine, 10s)) << run.output();
        const std::string end = row.end;
        if (!end.empty()) {
            std::this_thread::sleep_for(2s);
            EXPECT_TRUE(run.waitExit(0ms) == std::nullopt) << "ended before it was asked to";
            if (end == "SIGTERM") ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
            else run.type(end);
        }
        EXPECT_EQ(run.waitExit(end.empty() ? 30s : 1s), std::optional<int>(1));
        const std::string output = run.output();
        EXPECT_EQ(occurrences(output, "No display"), 1u) << output;
        EXPECT_EQ(output.find('\x1b'), std::string::npos) << "something was drawn on the terminal: " << output;
        if (refused) {
            EXPECT_EQ(output.rfind("Unable to init SDL: ", 0), 0u) << output;
        } else {
            EXPECT_EQ(output, kNoDisplayLine);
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
    TerminalRun run({tree.path()});
    ASSERT_TRUE(run.waitForOutput(kNoDisplayLine, 10s)) << run.output();
    std::this_thread::sleep_for(2s);
    run.type(" ");
    std::this_thread::sleep_for(1s);
    run.type("p");
    std::this_thread::sleep_for(1s);
    run.type("n");
    EXPECT_EQ(run.waitExit(10s), std::optional<int>(1)) << "the run did not end after the last file";
    EXPECT_EQ(run.output(), kNoDisplayLine);
    EXPECT_TRUE(sameTerminalSettings(run.settings(), run.settingsBefore()));

    // Heard: a part of the second file with the pause in it, then the whole third one.
    const std::string recording = run.recording();
    const std::string second = readFile(order[1]), third = readFile(order[2]);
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

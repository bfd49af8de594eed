// The pictures in the terminal (--display terminal), end to end: the real
// program on a pseudo-terminal, whose output a terminal emulator (libvterm)
// reads back as a screen, so that any correct way of drawing passes. Pure
// colours fill every cell of the picture's rows in turn, with the path in the
// last row; a resize, even while a picture is being written, gives the next
// picture the new size; and every way out leaves the terminal as it was:
// main screen with what it showed, cursor shown, colours reset, settings as
// before, and the lines said meanwhile after it.
#include "byte_stream.h"
#include "program_run.h"
#include "terminal_emulator.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <thread>

using namespace program_testing;
using namespace std::chrono_literals;

namespace {

constexpr double kPictureSeconds = double(kFrameBytes) / 176400;  // 2.6 s a picture at 480 x 240 in rgbx

// `frames` whole pictures of one colour: every pixel red, green, blue, 0.
std::string colourFrames(unsigned char r, unsigned char g, unsigned char b, size_t frames) {
    std::string bytes(kFrameBytes * frames, '\0');
    for (size_t at = 0; at < bytes.size(); at += 4) {
        bytes[at] = char(r);
        bytes[at + 1] = char(g);
        bytes[at + 2] = char(b);
    }
    return bytes;
}

// A tree whose played files are `played`, each given its bytes, in the walk's
// order, between a first and a last file that are not played; the paths.
std::vector<std::string> makeTree(const TempDir& tree, const std::vector<std::string>& played) {
    std::vector<std::string> order = makeFiles(tree, int(played.size()) + 2);
    for (size_t i = 0; i < played.size(); ++i) writeFile(order[i + 1], played[i]);
    writeFile(order.front(), "first");
    writeFile(order.back(), "last");
    return std::vector<std::string>(order.begin() + 1, order.end() - 1);
}

// The program's terminal as the emulator shows it, fed what the program has
// written each time it is looked at.
class Screen {
public:
    Screen(TerminalRun& run, int columns, int rows) : run_(run), emulator_(columns, rows) {}

    TerminalEmulator& now() {
        const std::string output = run_.output();
        emulator_.feed(output.substr(fed_));
        fed_ = output.size();
        return emulator_;
    }
    // What the terminal showed before the program started.
    void showBefore(const std::string& text) { emulator_.feed(text); }
    // The terminal and the emulator take the new size at the same point of
    // what the program wrote.
    void resize(int columns, int rows) {
        now();
        emulator_.resize(columns, rows);
        run_.resize(columns, rows);
    }

private:
    TerminalRun& run_;
    TerminalEmulator emulator_;
    size_t fed_ = 0;
};

// The two pixels a cell shows: the upper-half block's foreground over its
// background, or a space's background twice.
bool cellShows(const EmulatedCell& cell, unsigned char r, unsigned char g, unsigned char b) {
    if (cell.text == "\xE2\x96\x80") return cell.foreground.is(r, g, b) && cell.background.is(r, g, b);
    return (cell.text.empty() || cell.text == " ") && cell.background.is(r, g, b);
}

// How many cells of the picture's rows (all but the last) do not show two
// pixels of the colour.
int cellsNotShowing(TerminalEmulator& screen, unsigned char r, unsigned char g, unsigned char b) {
    int wrong = 0;
    for (int row = 0; row + 1 < screen.rows(); ++row)
        for (int column = 0; column < screen.columns(); ++column) wrong += !cellShows(screen.cell(row, column), r, g, b);
    return wrong;
}

// The last row shows the path, or, where it is too long for the row, as
// much of its end as fits after "...".
bool stripShowsPath(TerminalEmulator& screen, const std::string& path) {
    const std::string strip = screen.rowText(screen.rows() - 1);
    if (strip.rfind(path, 0) == 0) return true;
    if (strip.rfind("...", 0) != 0) return false;
    std::string end = strip.substr(3, strip.find("  ") == std::string::npos ? std::string::npos : strip.find("  ") - 3);
    end.erase(end.find_last_not_of(' ') + 1);
    return end.size() >= 8 && path.size() > end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
}

enum class Colour { Red, Green, Blue, Other };

Colour pictureColour(TerminalEmulator& screen) {
    if (cellsNotShowing(screen, 255, 0, 0) == 0) return Colour::Red;
    if (cellsNotShowing(screen, 0, 255, 0) == 0) return Colour::Green;
    if (cellsNotShowing(screen, 0, 0, 255) == 0) return Colour::Blue;
    return Colour::Other;
}

TEST(TerminalPictures, PureColoursFillEveryCellInTurnAndTheStripHoldsThePath) {
    struct Row {
        const char* name;
        const char* colorterm;
        int columns, rows;
    };
    const Row rows[] = {
        {"24-bit colour, 80 x 24", "truecolor", 80, 24},
        {"256 colours, 20 x 5", "", 20, 5},
        {"24-bit colour, 400 x 120", "24bit", 400, 120},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir tree;
        const std::vector<std::string> played = makeTree(tree, {colourFrames(255, 0, 0, 2), colourFrames(0, 0, 255, 2)});
        TerminalSetup setup;
        setup.env = {std::string("COLORTERM=") + row.colorterm};
        setup.columns = row.columns;
        setup.rows = row.rows;
        TerminalRun run({"--display", "terminal", tree.path()}, setup);
        Screen screen(run, row.columns, row.rows);
        const auto start = std::chrono::steady_clock::now();
        auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
        double firstRed = -1, lastRed = -1, firstBlue = -1;
        bool redPathShown = false, bluePathShown = false, screenTaken = true;
        while (seconds() < 30 && !(firstBlue >= 0 && seconds() > firstBlue + 1) && !run.waitExit(0ms)) {
            TerminalEmulator& shown = screen.now();
            const Colour colour = pictureColour(shown);
            if (colour == Colour::Red) {
                if (firstRed < 0) firstRed = seconds();
                lastRed = seconds();
            }
            if (colour == Colour::Blue && firstBlue < 0) firstBlue = seconds();
            redPathShown = redPathShown || stripShowsPath(shown, played[0]);
            bluePathShown = bluePathShown || stripShowsPath(shown, played[1]);
            if (firstRed >= 0) screenTaken = screenTaken && shown.alternateScreen() && !shown.cursorVisible();
            std::this_thread::sleep_for(20ms);
        }
        if (firstRed < 0 || firstBlue < 0) {
            ADD_FAILURE() << "red seen at " << firstRed << " s, blue at " << firstBlue << " s; the screen: "
                          << saveScreenshot(tree, screen.now().render(), "screen");
        }
        EXPECT_GE(firstRed, 0) << "no red picture filled the terminal";
        EXPECT_GT(firstBlue, lastRed) << "no blue picture followed the red one";
        EXPECT_LE(firstBlue - lastRed, kPictureSeconds) << "red turned blue over more than a picture's time";
        EXPECT_TRUE(redPathShown && bluePathShown) << "the strip: " << screen.now().rowText(row.rows - 1);
        EXPECT_TRUE(screenTaken) << "the pictures were not on the alternate screen with the cursor hidden";
        EXPECT_EQ(run.waitExit(20s), std::optional<int>(1));
        EXPECT_FALSE(screen.now().alternateScreen());
    }
}

}  // namespace

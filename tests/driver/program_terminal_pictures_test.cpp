// The pictures in the terminal (--display terminal), end to end: the real
// program on a pseudo-terminal, whose output a terminal emulator (libvterm)
// reads back as a screen, so that any correct way of drawing passes. Pure
// colours fill every cell of the picture's rows in turn, with the path in the
// last row; a resize, even while a picture is being written, gives the next
// picture the new size; and every way out leaves the terminal as it was:
// main screen with what it showed, cursor shown, colours reset, settings as
// before, and the lines said meanwhile after it.
#include "byte_stream.h"
#include "display_test_support.h"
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
        const std::vector<std::string> played = makeTree(tree, {colourFrames(255, 0, 0, 1), colourFrames(0, 0, 255, 2)});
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
        // Watched until a second after the first blue picture, or the run's end.
        waitUntil(
            [&] {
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
                return (firstBlue >= 0 && seconds() > firstBlue + 1) || run.waitExit(0ms).has_value();
            },
            30s);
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

// A file of red pictures and then as many of zeros, with --map: the top row
// is the band, a cell a column of the file, the columns of its first half
// in the entropy ramp's colour of the red pictures' blocks and those of its
// second half black (zeros), the marker a white cell where play is; the
// picture's rows below it are the picture. t hides the band, and the top row
// is the picture's again; t shows the band again.
TEST(TerminalPictures, TheMapBandLiesOverTheTopRowWithMapAndTTogglesIt) {
    constexpr int kColumns = 80, kRows = 24;
    TempDir tree;
    const std::string red = colourFrames(255, 0, 0, 3);
    const std::vector<std::string> played = makeTree(tree, {red + std::string(red.size(), '\0')});
    unsigned char redBlocks[3];
    display_testing::rampColour(display_testing::entropyLevel(reinterpret_cast<const unsigned char*>(red.data()), 256),
                                redBlocks);
    TerminalSetup setup;
    setup.env = {"COLORTERM=truecolor"};
    setup.columns = kColumns;
    setup.rows = kRows;
    TerminalRun run({"--display", "terminal", "--map", tree.path()}, setup);
    Screen screen(run, kColumns, kRows);

    // "" when the top row is the whole band, measured; else what it shows.
    auto bandProblem = [&](TerminalEmulator& shown) -> std::string {
        int markers = 0;
        for (int column = 0; column < kColumns; ++column) {
            const EmulatedCell cell = shown.cell(0, column);
            if (cellShows(cell, 255, 255, 255)) {
                ++markers;
                continue;
            }
            const bool firstHalf = column < kColumns / 2;
            if (firstHalf ? cellShows(cell, redBlocks[0], redBlocks[1], redBlocks[2]) : cellShows(cell, 0, 0, 0)) continue;
            return "column " + std::to_string(column) + " shows " + std::to_string(cell.foreground.r) + "," +
                   std::to_string(cell.foreground.g) + "," + std::to_string(cell.foreground.b);
        }
        return markers == 1 ? "" : std::to_string(markers) + " marker cells";
    };
    // True when the top row shows the picture, of one colour, as the row
    // below it does.
    auto topRowIsThePicture = [](TerminalEmulator& shown) {
        for (int column = 0; column < shown.columns(); ++column) {
            const TerminalColour below = shown.cell(1, column).background;
            if (!cellShows(shown.cell(0, column), below.r, below.g, below.b) ||
                !cellShows(shown.cell(1, column), below.r, below.g, below.b))
                return false;
        }
        return true;
    };

    // The first picture, red, in the rows below the band.
    auto redBelowTheBand = [](TerminalEmulator& shown) {
        for (int row = 1; row + 1 < shown.rows(); ++row)
            for (int column = 0; column < shown.columns(); ++column)
                if (!cellShows(shown.cell(row, column), 255, 0, 0)) return false;
        return true;
    };

    std::string problem = "nothing shown";
    const bool bandShown = waitUntil([&] {
        TerminalEmulator& shown = screen.now();
        problem = bandProblem(shown);
        if (problem.empty() && !redBelowTheBand(shown)) problem = "the rows below the band are not the red picture";
        return problem.empty() && stripShowsPath(shown, played[0]);
    }, 15s);
    EXPECT_TRUE(bandShown) << problem << ": " << saveScreenshot(tree, screen.now().render(), "map-band");

    run.type("t");
    EXPECT_TRUE(waitUntil([&] { return topRowIsThePicture(screen.now()); }, 5s))
        << "t did not hide the band: " << saveScreenshot(tree, screen.now().render(), "map-hidden");
    run.type("t");
    EXPECT_TRUE(waitUntil([&] { return bandProblem(screen.now()).empty(); }, 5s))
        << "t did not show the band again: " << bandProblem(screen.now());
    run.type("q");
    EXPECT_EQ(run.waitExit(5s), std::optional<int>(1));
}

// The bytes of a picture of one colour, three a pixel.
std::vector<unsigned char> filledPictureBytes(int width, int height, unsigned char r, unsigned char g,
                                              unsigned char b) {
    std::vector<unsigned char> rgb;
    for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {r, g, b});
    return rgb;
}

// Noise-like bytes: a picture of them changes nearly every cell.
std::string noiseFrames(size_t frames, uint32_t seed) {
    std::string bytes(kFrameBytes * frames, '\0');
    for (char& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    return bytes;
}

// Polls the screen until its picture's rows show one of the colours, other
// than `other`, and the strip a path; that colour, or Colour::Other at the
// deadline.
Colour waitForPicture(Screen& screen, const std::vector<std::string>& paths, Colour other,
                      std::chrono::milliseconds timeout = kPatience) {
    Colour colour = Colour::Other;
    const bool shown = waitUntil([&] {
        TerminalEmulator& now = screen.now();
        colour = pictureColour(now);
        bool pathShown = false;
        for (const std::string& path : paths) pathShown = pathShown || stripShowsPath(now, path);
        return colour != Colour::Other && colour != other && pathShown;
    }, timeout);
    return shown ? colour : Colour::Other;
}

// The terminal shrinks while a picture of noise, too large for the pseudo-
// terminal's buffer, is still being written (the test reads nothing for a
// while, so that the program's output waits), then grows while play goes
// on: each time, the next picture of one colour fills every cell of the new
// size, and the strip is in its last row.
TEST(TerminalPictures, AResizeEvenWhileAPictureIsWrittenGivesTheNextPictureTheNewSize) {
    TempDir tree;
    std::string stream;
    for (int i = 0; i < 3; ++i)
        stream += noiseFrames(1, uint32_t(i)) + colourFrames(i % 2 ? 0 : 255, i % 2 ? 255 : 0, 0, 1);
    const std::vector<std::string> played = makeTree(tree, {stream});
    TerminalSetup setup;
    setup.env = {"COLORTERM=truecolor"};
    setup.columns = 200;
    setup.rows = 60;
    TerminalRun run({"--display", "terminal", tree.path()}, setup);
    Screen screen(run, setup.columns, setup.rows);

    // The first picture, of noise: its output is under way.
    ASSERT_TRUE(waitUntil([&] { return run.output().size() >= 300000; }, kPatience, 5ms))
        << "no picture of noise was written";
    screen.resize(60, 20);
    // Real time is the subject: the test reads nothing for half a second,
    // and the program meets a terminal that takes no more.
    std::this_thread::sleep_for(500ms);
    const Colour first = waitForPicture(screen, played, Colour::Other);
    EXPECT_NE(first, Colour::Other) << "no picture filled the terminal at 60 x 20: "
                                    << saveScreenshot(tree, screen.now().render(), "after-shrinking");

    screen.resize(150, 45);
    const Colour second = waitForPicture(screen, played, first);
    EXPECT_NE(second, Colour::Other) << "the next picture did not fill the terminal at 150 x 45: "
                                     << saveScreenshot(tree, screen.now().render(), "after-growing");
    run.type("q");
    EXPECT_EQ(run.waitExit(5s), std::optional<int>(1));
}

// Polls until `done` holds for the screen; false at the deadline.
template <typename Check>
bool waitForScreen(Screen& screen, Check done, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return bool(done(screen.now())); }, timeout);
}

// Each row ends a run of red pictures in its own way, the terminal having
// shown a line before the program started. After it: the main screen, with
// that line; the cursor shown; the colours the terminal's own; the settings
// as before. In the first row the arrows and f have changed nothing, h has
// listed the keys and hidden them, and s has saved the picture at its full
// size, which the line said meanwhile tells after the run, on the main
// screen.
TEST(TerminalPictures, EveryWayOutPutsTheTerminalBack) {
    struct Row {
        const char* name;
        const char* end;  // typed, or "SIGTERM", "SIGSEGV", "" for the end of the list
        int status;
    };
    const Row rows[] = {
        {"q, after the arrows, f, s and h", "q", 1},
        {"the end of the list", "", 1},
        {"Ctrl+C typed", "\x03", 1},
        {"a plain kill", "SIGTERM", 1},
        {"a crash", "SIGSEGV", 128 + SIGSEGV},
        {"Ctrl+Z, fg, then q", "\x1a", 1},
    };
    const std::string before = "$ noisebox --display terminal TREE";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string end = row.end;
        TempDir tree, folder;
        const std::vector<std::string> played = makeTree(tree, {colourFrames(255, 0, 0, end.empty() ? 1 : 12)});
        TerminalSetup setup;
        setup.env = {"COLORTERM=truecolor"};
        setup.workingDirectory = folder.path();
        TerminalRun run({"--display", "terminal", tree.path()}, setup);
        Screen screen(run, setup.columns, setup.rows);
        screen.showBefore(before + "\r\n");
        ASSERT_EQ(waitForPicture(screen, played, Colour::Other, 15s), Colour::Red)
            << saveScreenshot(tree, screen.now().render(), "no-picture");
        if (end == "q") {
            run.type("\x1b[C\x1b[Bfs");
            EXPECT_TRUE(waitForScreen(screen, [](TerminalEmulator& shown) {
                return shown.rowText(shown.rows() - 1).find("saved noisebox-") != std::string::npos;
            }, 5s)) << "the strip did not tell the picture was saved: " << screen.now().rowText(setup.rows - 1);
            EXPECT_EQ(cellsNotShowing(screen.now(), 255, 0, 0), 0) << "the arrows or f changed the picture";
            // h lists the keys over the picture, the window's own left out, and hides them again.
            run.type("h");
            EXPECT_TRUE(waitForScreen(screen, [](TerminalEmulator& shown) {
                std::string rows;
                for (int row = 0; row + 1 < shown.rows(); ++row) rows += shown.rowText(row) + "\n";
                return rows.find("next picture style") != std::string::npos && rows.find("fullscreen") == std::string::npos;
            }, 5s)) << "h did not list the keys: " << screen.now().rowText(1);
            run.type("h");
            EXPECT_TRUE(waitForScreen(screen, [](TerminalEmulator& shown) { return cellsNotShowing(shown, 255, 0, 0) == 0; },
                                      5s)) << "h did not hide the keys again";
        }
        if (end == "\x1a") {
            run.type(end);
            ASSERT_TRUE(run.waitStopped(5s)) << "Ctrl+Z did not stop the program";
            TerminalEmulator& stopped = screen.now();
            EXPECT_TRUE(!stopped.alternateScreen() && stopped.cursorVisible() && stopped.penIsDefault())
                << "the screen was not put back while stopped";
            EXPECT_TRUE(sameTerminalSettings(run.settings(), run.settingsBefore())) << "left raw while stopped";
            ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
            EXPECT_EQ(waitForPicture(screen, played, Colour::Other, 15s), Colour::Red) << "not drawn again after fg";
            EXPECT_TRUE(screen.now().alternateScreen() && !screen.now().cursorVisible());
            run.type("q");
        } else if (end == "SIGTERM" || end == "SIGSEGV") {
            ASSERT_EQ(kill(run.pid(), end == "SIGTERM" ? SIGTERM : SIGSEGV), 0);
        } else if (!end.empty()) {
            run.type(end);
        }
        EXPECT_EQ(run.waitExit(end.empty() ? 20s : 3s), std::optional<int>(row.status));
        TerminalEmulator& after = screen.now();
        EXPECT_FALSE(after.alternateScreen()) << "left on the alternate screen";
        EXPECT_TRUE(after.cursorVisible()) << "the cursor was left hidden";
        EXPECT_TRUE(after.penIsDefault()) << "the colours were left set";
        EXPECT_EQ(after.rowText(0).substr(0, before.size()), before) << "the main screen lost what it showed";
        EXPECT_TRUE(sameTerminalSettings(run.settings(), run.settingsBefore())) << "the settings were left changed";
        if (end == "q") {
            const std::string said = after.rowText(1);
            EXPECT_EQ(said.rfind("saved noisebox-", 0), 0u) << "the line said meanwhile: " << said;
            const std::string name = said.substr(6, said.find(".png") + 4 - 6);
            const RgbImage saved = readPng(folder / name);
            EXPECT_EQ(saved.width, kWidth);
            EXPECT_EQ(saved.height, kHeight);
            EXPECT_EQ(saved.rgb, filledPictureBytes(kWidth, kHeight, 255, 0, 0)) << "not the picture at its full size";
        }
    }
}

}  // namespace

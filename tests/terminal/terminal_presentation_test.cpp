// What the terminal shows of a scene, read back through a terminal emulator
// (libvterm): the picture in every row but the last, the map band over its
// top row, the keys that act in the terminal over the picture below the
// band (the window's own keys left out, as the key table marks them), the
// strip in the last row; black rows before the first picture; nothing
// written when nothing changed.
#include "terminal_presentation.h"

#include "key_table.h"
#include "terminal_emulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::TerminalEmulator;

constexpr int kColumns = 60, kRows = 30;
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

// A picture of one colour, four bytes a pixel.
std::vector<unsigned char> filled(int width, int height, uint32_t rgb) {
    std::vector<unsigned char> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {(unsigned char)(rgb >> 16), (unsigned char)(rgb >> 8), (unsigned char)rgb, 0});
    return pixels;
}

// Whether every cell of a row shows two pixels of one colour.
bool rowIsAll(const TerminalEmulator& screen, int row, uint32_t rgb) {
    const unsigned char r = rgb >> 16, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    for (int column = 0; column < screen.columns(); ++column) {
        const auto cell = screen.cell(row, column);
        if (!cell.foreground.is(r, g, b) || !cell.background.is(r, g, b)) return false;
    }
    return true;
}

// The band's colours: blue in the left half, green in the right.
std::vector<uint32_t> halvesBand(int columns) {
    std::vector<uint32_t> band(size_t(columns), kGreen);
    std::fill(band.begin(), band.begin() + columns / 2, kBlue);
    return band;
}

struct Shown {
    TerminalPresentation presentation;
    TerminalEmulator screen{kColumns, kRows};
    Shown() {
        presentation.SetColours(TerminalColours::TrueColour);
        presentation.Resize(kColumns, kRows);
        screen.feed("\x1b[?7l");  // as the program takes the screen
    }
    // What the draw wrote.
    std::string draw(const TerminalScene& scene) {
        std::string out;
        presentation.Draw(scene, out);
        screen.feed(out);
        return out;
    }
};

TEST(TerminalPresentation, ThePictureTheBandAndTheStripEachHaveTheirRows) {
    Shown shown;
    const std::vector<unsigned char> red = filled(8, 6, kRed);
    TerminalScene scene;
    scene.pixels = red.data();
    scene.width = 8;
    scene.height = 6;
    scene.stripLeft = "/music/song.wav";
    scene.stripRight = "12% of 3";

    shown.draw(scene);
    for (int row = 0; row < kRows - 1; ++row) EXPECT_TRUE(rowIsAll(shown.screen, row, 0)) << "row " << row;

    shown.presentation.PictureTaken();
    shown.draw(scene);
    for (int row = 0; row < kRows - 1; ++row) EXPECT_TRUE(rowIsAll(shown.screen, row, kRed)) << "row " << row;
    const std::string strip = shown.screen.rowText(kRows - 1);
    EXPECT_EQ(strip.find("/music/song.wav"), 0u) << strip;
    EXPECT_EQ(strip.substr(strip.find_last_not_of(' ') + 1 - 8, 8), "12% of 3") << strip;
    EXPECT_EQ(shown.draw(scene), "") << "nothing changed, yet something was written";

    scene.band = halvesBand(kColumns);
    shown.draw(scene);
    for (int column = 0; column < kColumns; ++column) {
        const auto cell = shown.screen.cell(0, column);
        const bool left = column < kColumns / 2;
        EXPECT_TRUE(cell.foreground.is(0, left ? 0 : 255, left ? 255 : 0)) << "column " << column;
        EXPECT_TRUE(cell.background.is(0, left ? 0 : 255, left ? 255 : 0)) << "column " << column;
    }
    EXPECT_TRUE(rowIsAll(shown.screen, 1, kRed));

    // A band made for another width is not drawn: the picture's top row comes back.
    scene.band = halvesBand(kColumns + 1);
    shown.draw(scene);
    EXPECT_TRUE(rowIsAll(shown.screen, 0, kRed));
}

TEST(TerminalPresentation, TheKeysThatActHereAreListedBelowTheBand) {
    Shown shown;
    const std::vector<unsigned char> red = filled(8, 6, kRed);
    TerminalScene scene;
    scene.pixels = red.data();
    scene.width = 8;
    scene.height = 6;
    scene.stripLeft = "file";
    scene.band = halvesBand(kColumns);
    shown.presentation.PictureTaken();
    shown.draw(scene);
    scene.keysShown = true;
    shown.draw(scene);

    EXPECT_TRUE(shown.screen.cell(0, 0).background.is(0, 0, 255)) << "the band stays over the top row";
    EXPECT_TRUE(shown.screen.cell(0, kColumns - 1).background.is(0, 255, 0)) << "the band stays over the top row";
    // The panel's part of each row below the band: the text before the
    // picture's cells, which go on at its right.
    std::vector<std::string> lines;
    for (int row = 1; row < kRows - 1; ++row) {
        const std::string text = shown.screen.rowText(row);
        lines.push_back(text.substr(0, text.find("\u2580")));
    }
    EXPECT_NE(lines[0], "");
    EXPECT_EQ(lines[0].find_first_not_of(' '), std::string::npos) << "a margin above the keys: " << lines[0];
    size_t line = 1;
    for (int n = 0; n < kPanelLineCount; ++n) {
        const PanelLine key = PanelLineAt(n);
        if (ChangesTheWindow(key.action)) {
            for (const std::string& shownLine : lines)
                EXPECT_EQ(shownLine.find(key.text), std::string::npos) << key.name << " has no window to change";
            continue;
        }
        ASSERT_LT(line, lines.size());
        SCOPED_TRACE(lines[line]);
        EXPECT_EQ(lines[line].find(' ' + std::string(key.name) + ' '), 0u);
        EXPECT_NE(lines[line].find(key.text), std::string::npos);
        ++line;
    }
    EXPECT_TRUE(rowIsAll(shown.screen, kRows - 2, kRed)) << "the picture goes on below the keys";

    scene.keysShown = false;
    shown.draw(scene);
    for (int row = 1; row < kRows - 1; ++row) EXPECT_TRUE(rowIsAll(shown.screen, row, kRed)) << "row " << row;
}

}  // namespace

// terminal_screenshot COLUMNS ROWS SECONDS OUTPUT.png [--type KEYS] PROGRAM [ARGUMENT]...
//
// Runs PROGRAM as from a shell without a display (over ssh, say): on a
// pseudo-terminal of COLUMNS x ROWS cells that takes 24-bit colour
// (TERM=xterm-256color, COLORTERM=truecolor), with its sound on a private
// sound server. After SECONDS it reads the terminal's screen through the
// terminal emulator (libvterm) and writes it as a picture, 8 x 16 pixels a
// cell, then ends the program. With --type, KEYS are typed on the terminal
// a second before. The README's terminal screenshot:
//
//   build/test-e2e/tests/driver/terminal_screenshot 120 40 12 docs/terminal.png
//       build/test-e2e/src/driver/noisebox --style class /usr/bin
// (one command).
#include "png_writer.h"
#include "sound_server.h"
#include "terminal_child.h"
#include "terminal_emulator.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace testing_support;

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: terminal_screenshot COLUMNS ROWS SECONDS OUTPUT.png [--type KEYS] PROGRAM [ARGUMENT]...\n");
        return 2;
    }
    const int columns = std::stoi(argv[1]), rows = std::stoi(argv[2]);
    const double seconds = std::stod(argv[3]);
    const std::string output = argv[4];
    int first = 5;
    std::string keys;
    if (std::string(argv[first]) == "--type" && argc > first + 2) {
        keys = argv[first + 1];
        first += 2;
    }
    SoundServer sound;
    TerminalChildOptions options;
    options.env = {"DISPLAY=", "SDL_VIDEODRIVER=", "TERM=xterm-256color", "COLORTERM=truecolor"};
    for (const std::string& entry : sound.clientEnv()) options.env.push_back(entry);
    options.columns = columns;
    options.rows = rows;
    TerminalChild program(std::vector<std::string>(argv + first, argv + argc), options);
    TerminalEmulator screen(columns, rows);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const auto typeAt = end - std::chrono::seconds(1);
    size_t fed = 0;
    while (std::chrono::steady_clock::now() < end && !program.waitExit(std::chrono::milliseconds(0))) {
        if (!keys.empty() && std::chrono::steady_clock::now() >= typeAt) {
            program.type(keys);
            keys.clear();
        }
        const std::string& written = program.output();
        screen.feed(written.substr(fed));
        fed = written.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const RgbImage picture = screen.render();
    program.type("q");
    program.waitExit(std::chrono::seconds(3));
    if (!writePng(output, picture.width, picture.height, picture.rgb.data())) {
        std::fprintf(stderr, "terminal_screenshot: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

// terminal_bench [SECONDS] [ROUNDS] [PROGRAM]: what the pictures in a
// terminal cost, against the window's.
//
// 1. Steady play: the program plays a tree of noise-like bytes (the worst
//    case: every cell changes with every picture) twice at once on a private
//    sound server, once with its window in a private X server (480 x 240) and
//    once with --display terminal on a pseudo-terminal of 120 x 40 cells in
//    24-bit colour, whose output this benchmark reads as a terminal would.
//    After both have settled it measures ROUNDS (default 5) windows of
//    SECONDS (default 10): the CPU time of all the threads of each per wall
//    second, and their ratio (goal: at most 3), and the bytes the terminal
//    run writes a picture.
// 2. The bytes a picture costs when every cell changes, 120 x 40 cells in
//    24-bit and in 256 colours, against the bytes the picture needs: every
//    cell's two colours, each in the shortest sequence that sets them, and
//    its character, with the cursor moving on by itself from cell to cell
//    (goal: at most 2).
#include "bench_support.h"
#include "play_stage.h"
#include "process.h"
#include "sound_server.h"
#include "temp_dir.h"
#include "terminal_child.h"
#include "terminal_picture.h"
#include "x_display.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace bench_support;
using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kBytesPerSecond = 176400;
constexpr double kSettleSeconds = 17;
constexpr double kPictureSeconds = 480.0 * 240 * 4 / kBytesPerSecond;
constexpr int kColumns = 120, kRows = 40;

// CPU seconds of every thread of a process so far; negative when it is gone.
double cpuSeconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return -1;
    double seconds = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        unsigned long long onCpu = 0;
        if (stat >> onCpu) seconds += double(onCpu) / 1e9;
    }
    closedir(dir);
    return seconds;
}

// Reads the terminal's output for `seconds`, as a terminal would; the bytes read.
size_t drain(TerminalChild& terminal, double seconds, size_t& seen) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        terminal.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const size_t total = terminal.output().size();
    const size_t read = total - seen;
    seen = total;
    return read;
}

int steadyPlay(double seconds, int rounds, const std::string& programPath) {
    const size_t played = size_t((kSettleSeconds + seconds * rounds + 10) * kBytesPerSecond);
    PlayStage stage(played);
    if (!stage.ok()) return 1;
    Process window(std::vector<std::string>{programPath, stage.tree.path()}, stage.windowRun());
    TerminalChildOptions options;
    options.env = joined({"DISPLAY=", "SDL_VIDEODRIVER=", "TERM=xterm-256color", "COLORTERM=truecolor"},
                       stage.sound.clientEnv());
    options.columns = kColumns;
    options.rows = kRows;
    TerminalChild terminal({programPath, "--display", "terminal", stage.tree.path()}, options);
    size_t seen = 0;
    drain(terminal, kSettleSeconds, seen);

    std::vector<double> windowShares, terminalShares, ratios, bytesPerPicture;
    std::printf("steady play, CPU seconds per wall second (%% of one core), %d rounds of %.0f s:\n", rounds, seconds);
    for (int round = 0; round < rounds; ++round) {
        const double windowBefore = cpuSeconds(window.pid()), terminalBefore = cpuSeconds(terminal.pid());
        const auto start = Clock::now();
        const size_t bytes = drain(terminal, seconds, seen);
        const double windowAfter = cpuSeconds(window.pid()), terminalAfter = cpuSeconds(terminal.pid());
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        if (windowAfter < 0 || terminalAfter < 0) {
            std::fprintf(stderr, "a run ended before the measurement did\n");
            return 1;
        }
        windowShares.push_back((windowAfter - windowBefore) / wall);
        terminalShares.push_back((terminalAfter - terminalBefore) / wall);
        ratios.push_back(terminalShares.back() / windowShares.back());
        bytesPerPicture.push_back(double(bytes) / (wall / kPictureSeconds));
        std::printf("  round %d: window %.3f%%, terminal %.3f%%, ratio %.2f; the terminal took %zu bytes\n",
                    round + 1, 100 * windowShares.back(), 100 * terminalShares.back(), ratios.back(), bytes);
    }
    terminal.type("q");
    terminal.waitExit(std::chrono::seconds(3));
    window.stop();
    printSpread("window, 480 x 240:", spreadOf(windowShares), 100, "%", 34);
    printSpread("terminal, 120 x 40 cells:", spreadOf(terminalShares), 100, "%", 34);
    printSpread("ratio terminal / window:", spreadOf(ratios), 1, "", 34);
    printSpread("bytes written a picture:", spreadOf(bytesPerPicture), 1, "", 34);
    std::printf("  goal: the ratio at most 3 (median)\n");
    return 0;
}

// The shortest sequence that sets a cell's two colours, and its character.
size_t neededBytes(const TerminalCell& cell, TerminalColours colours) {
    auto digits = [](unsigned value) { return value >= 100 ? 3u : value >= 10 ? 2u : 1u; };
    auto colour = [&](uint32_t rgb) {
        if (colours == TerminalColours::Palette256) return 5 + digits(NearestPaletteIndex(rgb));  // "38;5;N"
        return 5 + digits(rgb >> 16 & 0xFF) + 1 + digits(rgb >> 8 & 0xFF) + 1 + digits(rgb & 0xFF);  // "38;2;R;G;B"
    };
    return 2 + colour(cell.upper) + 1 + colour(cell.lower) + 1 + 3;  // ESC [ ... ; ... m, then U+2580
}

// Pictures whose every cell differs from the last one's.
void bytesPerPicture() {
    std::printf("bytes a picture when every cell changes, %d x %d cells:\n", kColumns, kRows);
    std::mt19937 random(1);
    for (TerminalColours colours : {TerminalColours::TrueColour, TerminalColours::Palette256}) {
        TerminalPainter painter(colours);
        painter.Resize(kColumns, kRows);
        std::vector<TerminalCell> cells(size_t(kColumns) * kRows);
        double written = 0, needed = 0;
        const int pictures = 50;
        for (int picture = 0; picture <= pictures; ++picture) {
            std::vector<TerminalCell> next(cells.size());
            size_t need = 0;
            // Channels below 96 in one picture and from 160 up in the next:
            // another colour of the 256 too, every time.
            auto randomColour = [&](bool high) {
                uint32_t rgb = 0;
                for (int channel = 0; channel < 3; ++channel) rgb = rgb << 8 | uint32_t(random() % 96 + (high ? 160 : 0));
                return rgb;
            };
            for (size_t i = 0; i < next.size(); ++i) {
                next[i] = TerminalCell{randomColour(picture % 2), randomColour(picture % 2 == 0), kUpperHalfBlock};
                need += neededBytes(next[i], colours);
            }
            std::string out;
            painter.Paint(next, out);
            cells = next;
            if (picture == 0) continue;  // the first paint also has the screen to learn
            written += double(out.size());
            needed += double(need);
        }
        std::printf("  %-12s %.0f bytes written, %.0f needed: %.2f times (goal: at most 2)\n",
                    colours == TerminalColours::TrueColour ? "24-bit:" : "256 colours:", written / pictures,
                    needed / pictures, written / needed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench_support::LeaveOutConfigFiles();
    const double seconds = argc > 1 ? std::stod(argv[1]) : 10;
    const int rounds = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
    const std::string programPath = argc > 3 ? argv[3] : NOISEBOX_BINARY;
    bytesPerPicture();
    return steadyPlay(seconds, rounds, programPath);
}

// exit_bench [ROUNDS] [PROGRAM]: how soon q ends the program while a read of
// the file being played hangs (a dead network mount, made by the tests'
// fault library), against q while it plays normally.
//
// Each round plays the stage's tree in a window twice, one run after the
// other on the same X server and sound server: once with every read of the
// file being played held for ever, once as it is. After the window is up
// and 1.5 s have passed (the read is then stuck, and the strip says so), q
// is pressed; the time is from xdotool's return (the key is with the X
// server) until the process has ended, polled every 5 ms. Prints each round
// and the median and range of both, and of their difference.
#include "bench_support.h"
#include "plain_walk.h"
#include "play_stage.h"
#include "process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace bench_support;
using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds from q to the end of one run; negative when the run did not start
// or end as it should.
double secondsFromQToExit(PlayStage& stage, const std::string& program, const std::vector<std::string>& faults) {
    ProcessOptions options = stage.windowRun();
    options.env.insert(options.env.end(), faults.begin(), faults.end());
    Process run(std::vector<std::string>{program, stage.tree.path()}, options);
    const WindowId window = stage.x.findWindow("Noisebox");
    if (window == 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the read is stuck by now
    if (!stage.x.sendKeys(window, {"q"})) return -1;
    const auto pressed = Clock::now();
    if (!run.waitFor(std::chrono::seconds(10))) return -1;
    return std::chrono::duration<double>(Clock::now() - pressed).count();
}

}  // namespace

int main(int argc, char** argv) {
    bench_support::LeaveOutConfigFiles();
    const int rounds = argc > 1 ? std::max(1, std::stoi(argv[1])) : 5;
    const std::string program = argc > 2 ? argv[2] : NOISEBOX_BINARY;
    PlayStage stage(size_t(60) * 176400);
    if (!stage.ok()) return 1;
    // The walk's first and last files are not played: the middle one is.
    const std::string played = plainWalk(stage.tree.path())[1];
    const std::vector<std::string> stuck = {"LD_PRELOAD=" FAULT_INJECTION_LIBRARY, "FAULT_READ_FILE=" + played,
                                            "FAULT_READ=hang"};
    std::vector<double> stuckSeconds, playingSeconds, differences;
    std::printf("from q to the end of the program, %d rounds:\n", rounds);
    for (int round = 0; round < rounds; ++round) {
        const double whileStuck = secondsFromQToExit(stage, program, stuck);
        const double whilePlaying = secondsFromQToExit(stage, program, {});
        if (whileStuck < 0 || whilePlaying < 0) {
            std::fprintf(stderr, "a run did not start, or did not end on q\n");
            return 1;
        }
        stuckSeconds.push_back(whileStuck);
        playingSeconds.push_back(whilePlaying);
        differences.push_back(whileStuck - whilePlaying);
        std::printf("  round %d: a read stuck %.3f s, playing %.3f s\n", round + 1, whileStuck, whilePlaying);
    }
    printSpread("a read stuck:", spreadOf(stuckSeconds), 1, " s", 24);
    printSpread("playing:", spreadOf(playingSeconds), 1, " s", 24);
    printSpread("stuck less playing:", spreadOf(differences), 1, " s", 24);
    std::printf("  goal: a read stuck under 0.2 s (median, idle machine)\n");
    return 0;
}

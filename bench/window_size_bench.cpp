// window_size_bench [SECONDS] [ROUNDS] [PROGRAM]: what a large window costs.
//
// Plays one generated tree of noise with the real program twice at the same
// time, in rgbx on one private sound server: in a 480 x 240 window (the
// starting size) on one private X server, and in a 1920 x 1080 window on
// another whose screen is that size. After both have settled it measures
// ROUNDS (default 3) windows of SECONDS (default 40) each: the CPU time of
// every thread of each run per wall second, and of its main thread (the
// pump loop, which draws the pictures). Prints each round, then the median
// and range of both shares and of their ratio.
//
// The larger window moves 18 times the pixels a picture; at the same byte
// rate its pictures come 18 times less often (one every 47 s against every
// 2.6 s), so the pixels a second are the same and only what a picture costs
// beyond its bytes, or what a large window costs while no picture comes,
// tells them apart. A round of 40 s holds about one large picture; several
// rounds see it drawn. The goal: the large window at most 4 times the small
// one's CPU.
#include "bench_support.h"
#include "play_stage.h"
#include "process.h"
#include "x_display.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace bench_support;
using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kBytesPerSecond = 176400;
// Start-up is not steady play: the first seconds fill the queues and touch
// their storage for the first time.
constexpr double kSettleSeconds = 17;

struct Seconds {
    double all = 0;
    double main = 0;
};

// CPU seconds of a process so far, all its threads and its main thread
// alone (the one whose id is the process's), from the scheduler's
// nanosecond counts.
Seconds secondsOf(pid_t pid) {
    Seconds seconds;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return seconds;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        unsigned long long onCpu = 0;
        if (!(stat >> onCpu)) continue;
        seconds.all += double(onCpu) / 1e9;
        if (std::to_string(pid) == entry->d_name) seconds.main += double(onCpu) / 1e9;
    }
    closedir(dir);
    return seconds;
}

struct Shares {
    std::vector<double> all, main;
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::stod(argv[1]) : 40;
    const int rounds = argc > 2 ? std::max(1, std::stoi(argv[2])) : 3;
    const std::string programPath = argc > 3 ? argv[3] : NOISEBOX_BINARY;
    const size_t played = size_t((kSettleSeconds + seconds * rounds + 10) * kBytesPerSecond);
    PlayStage stage(played);
    XServer large(1920, 1080);
    if (!stage.ok() || !large.ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const std::string& tree = stage.tree.path();
    Process small(std::vector<std::string>{programPath, tree}, stage.windowRun());
    Process big(std::vector<std::string>{programPath, "--size", "1920x1080", tree},
                ProcessOptions{joined(large.clientEnv(), stage.sound.clientEnv()), "", "", ""});
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    if (large.windowSize(large.findWindow("Noisebox")).width != 1920) {
        std::fprintf(stderr, "the large window is not 1920 pixels wide\n");
        return 1;
    }

    Shares smallShares, bigShares;
    std::vector<double> ratios, mainRatios;
    std::printf("steady play in rgbx, CPU seconds per wall second (%% of one core), %d rounds of %.0f s:\n", rounds,
                seconds);
    for (int round = 0; round < rounds; ++round) {
        const Seconds smallBefore = secondsOf(small.pid()), bigBefore = secondsOf(big.pid());
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const Seconds smallAfter = secondsOf(small.pid()), bigAfter = secondsOf(big.pid());
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        if (!small.running() || !big.running()) {
            std::fprintf(stderr, "a player ended before the measurement did\n");
            return 1;
        }
        smallShares.all.push_back((smallAfter.all - smallBefore.all) / wall);
        smallShares.main.push_back((smallAfter.main - smallBefore.main) / wall);
        bigShares.all.push_back((bigAfter.all - bigBefore.all) / wall);
        bigShares.main.push_back((bigAfter.main - bigBefore.main) / wall);
        ratios.push_back(bigShares.all.back() / smallShares.all.back());
        mainRatios.push_back(bigShares.main.back() / smallShares.main.back());
        std::printf("  round %d: 480 x 240 %.3f%% (main thread %.3f%%), 1920 x 1080 %.3f%% (main thread %.3f%%), "
                    "ratio %.2f (main threads %.2f)\n",
                    round + 1, 100 * smallShares.all.back(), 100 * smallShares.main.back(), 100 * bigShares.all.back(),
                    100 * bigShares.main.back(), ratios.back(), mainRatios.back());
    }
    small.stop();
    big.stop();
    printSpread("480 x 240 window:", spreadOf(smallShares.all), 100, "%", 30);
    printSpread("  its main thread:", spreadOf(smallShares.main), 100, "%", 30);
    printSpread("1920 x 1080 window:", spreadOf(bigShares.all), 100, "%", 30);
    printSpread("  its main thread:", spreadOf(bigShares.main), 100, "%", 30);
    printSpread("ratio 1920 x 1080 / 480 x 240:", spreadOf(ratios), 1, "", 30);
    printSpread("  of the main threads:", spreadOf(mainRatios), 1, "", 30);
    std::printf("  goal: the 1920 x 1080 window at most 4 times the 480 x 240 one's CPU (medians)\n");
    return 0;
}

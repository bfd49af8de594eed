// width_playback_bench [SECONDS] [ROUNDS] [ROOT] [STYLE]: what the width
// found in each file costs in play. Two runs of the program play ROOT
// (default /usr/lib, whose many files each have their width found) side by
// side in a private X server on a private sound server, in STYLE (default
// gray, whose pictures come four times as often as rgbx's), one with
// --width auto and one without; after they have settled, ROUNDS (default 5)
// windows of SECONDS (default 10) measure the CPU time of each process per
// wall second. Prints each round, then the medians and ranges and the ratio
// (goal: at most 1.10).
#include "bench_support.h"
#include "play_stage.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace bench_support;
using testing_support::Process;
using Clock = std::chrono::steady_clock;

constexpr double kSettleSeconds = 3;

// Time on the processor of every thread of a process, in seconds, as the
// scheduler counts it (to the nanosecond: the shares measured are small).
double cpuSeconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double seconds = 0;
    DIR* folder = opendir(tasks.c_str());
    if (!folder) return 0;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
        double nanoseconds = 0;
        if (schedstat >> nanoseconds) seconds += nanoseconds / 1e9;
    }
    closedir(folder);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    bench_support::LeaveOutConfigFiles();
    const double seconds = argc > 1 ? std::stod(argv[1]) : 10;
    const int rounds = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
    const std::string root = argc > 3 ? argv[3] : "/usr/lib";
    const std::string style = argc > 4 ? argv[4] : "gray";
    PlayStage stage(1000);
    if (!stage.ok()) return 1;
    Process plain(std::vector<std::string>{NOISEBOX_BINARY, "--style", style, root}, stage.windowRun());
    Process found(std::vector<std::string>{NOISEBOX_BINARY, "--style", style, "--width", "auto", root},
                  stage.windowRun());
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    std::vector<double> plainShares, foundShares, ratios;
    std::printf("playing %s in %s, CPU seconds per wall second (%% of one core), %d rounds of %.0f s:\n",
                root.c_str(), style.c_str(), rounds, seconds);
    for (int round = 0; round < rounds; ++round) {
        const double plainBefore = cpuSeconds(plain.pid()), foundBefore = cpuSeconds(found.pid());
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        if (!plain.running() || !found.running()) {
            std::fprintf(stderr, "a player ended early\n");
            return 1;
        }
        plainShares.push_back((cpuSeconds(plain.pid()) - plainBefore) / wall);
        foundShares.push_back((cpuSeconds(found.pid()) - foundBefore) / wall);
        ratios.push_back(foundShares.back() / plainShares.back());
        std::printf("  round %d: without %.2f%%, --width auto %.2f%%, ratio %.3f\n", round + 1,
                    100 * plainShares.back(), 100 * foundShares.back(), ratios.back());
    }
    printSpread("without --width", spreadOf(plainShares), 100, "%", 22);
    printSpread("--width auto", spreadOf(foundShares), 100, "%", 22);
    printSpread("ratio (goal <= 1.10)", spreadOf(ratios), 1, "", 22);
    plain.stop();
    found.stop();
    return 0;
}

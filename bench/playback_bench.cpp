// playback_bench [SECONDS]: what steady playback costs.
//
// Plays a generated tree with the real program in a private X server on a
// private sound server, and measures the program's CPU time (all its threads)
// over SECONDS of steady play (default 10), after it has settled. Then
// plays the same bytes through aplay (S16_BE, 2 channels, 44100 Hz) to the
// same device and measures it the same way. Prints both CPU shares (CPU
// seconds per wall second) and their ratio.
#include "process.h"
#include "sound_server.h"
#include "temp_dir.h"
#include "x_display.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kBytesPerSecond = 176400;
// Start-up is not steady play. The program's first 17 s also touch its video
// queue's 2.88 MB for the first time, which costs page faults only once.
constexpr double kProgramSettleSeconds = 17;
constexpr double kReferenceSettleSeconds = 2;

// CPU seconds a process has run so far, all its threads, from the
// scheduler's nanosecond counts; negative when it is gone.
double cpuSeconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return -1;
    unsigned long long nanoseconds = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        unsigned long long onCpu = 0;
        if (stat >> onCpu) nanoseconds += onCpu;
    }
    closedir(dir);
    return double(nanoseconds) / 1e9;
}

// Noise-like bytes, like those of compressed files.
std::string noise(size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 12345;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return bytes;
}

struct Share {
    double cpu = -1;
    double wall = 0;
    double perWallSecond() const { return cpu / wall; }
};

// CPU share of a running process over `seconds`, after `settle` seconds.
Share measure(Process& process, double settle, double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    Share share;
    double before = cpuSeconds(process.pid());
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double after = cpuSeconds(process.pid());
    share.wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (before >= 0 && after >= 0 && process.running()) share.cpu = after - before;
    return share;
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::stod(argv[1]) : 10;
    const size_t played = size_t((kProgramSettleSeconds + seconds + 5) * kBytesPerSecond);
    TempDir tree;
    // The list's first and last files are never played, and which file is in
    // the middle depends on the directory's order: all three are long enough.
    for (const char* name : {"a", "b", "c"}) writeFile(tree / name, noise(played));
    writeFile(tree.path() + ".raw", noise(played));

    XServer x;
    SoundServer sound;
    if (!x.ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }

    Process program(std::vector<std::string>{NOISEBOX_BINARY, tree.path()},
                    ProcessOptions{join(x.clientEnv(), sound.clientEnv()), "", ""});
    Share noisebox = measure(program, kProgramSettleSeconds, seconds);
    program.stop();

    Process aplay(std::vector<std::string>{"aplay", "-q", "-t", "raw", "-f", "S16_BE", "-c", "2", "-r",
                                           "44100", tree.path() + ".raw"},
                  ProcessOptions{sound.clientEnv(), "", ""});
    Share reference = measure(aplay, kReferenceSettleSeconds, seconds);
    aplay.stop();
    unlink((tree.path() + ".raw").c_str());

    if (noisebox.cpu < 0 || reference.cpu < 0) {
        std::fprintf(stderr, "a player ended before the measurement did\n");
        return 1;
    }
    std::printf("steady play over %.1f s of wall time, CPU seconds per wall second:\n", noisebox.wall);
    std::printf("  noisebox (sound + pictures): %.4f (%.2f%% of one core)\n", noisebox.perWallSecond(),
                100 * noisebox.perWallSecond());
    std::printf("  aplay (sound only):          %.4f (%.2f%% of one core)\n", reference.perWallSecond(),
                100 * reference.perWallSecond());
    if (reference.cpu > 0)
        std::printf("  ratio noisebox / aplay:      %.2f\n", noisebox.perWallSecond() / reference.perWallSecond());
    return 0;
}

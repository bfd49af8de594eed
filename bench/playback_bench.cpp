// playback_bench [SECONDS] [ROUNDS] [PROGRAM [REFERENCE]] | playback_bench --map-only:
// what steady playback costs, and how soon the map of a large file is
// complete (--map-only: that alone).
//
// Plays a generated tree with the real program in a private X server on a
// private sound server and, at the same time, the same kind of bytes through
// aplay (S16_BE, 2 channels, 44100 Hz) to the same device, so that both meet
// the same machine; a second run of the program with the map shown (--map)
// plays the same tree beside them, in a second window, so that the map's
// cost is measured against the same machine too. After both have settled it measures ROUNDS (default 5)
// windows of SECONDS (default 10) each: the CPU time of every thread of each
// player per wall second. Prints each round, then the median and range of the
// two shares, of the program's main thread alone (the thread whose id is the
// process id: the pump loop, which reads the files and draws the pictures)
// and of the ratio, how often the main thread waits (its sleeps, and the
// system calls that block, such as a round trip to the X server: each ends
// in a wake-up), and the program's threads by name. PROGRAM (default: this
// build's noisebox) lets another build be measured the same way; REFERENCE,
// another build (an earlier commit's, say), plays the same tree beside them
// and is measured in the same rounds, so that the two are compared on the
// same machine at the same moment.
//
// Then the map's sampler on its own: the time from asking for the map of a
// 4 GB sparse file, and of a 1 GB file of noise on disk (written for the
// purpose and dropped from the page cache), at 480 and 800 columns, until
// every column is measured; against the same samples read one after another
// on one thread, without asking the kernel for them first.
#include "map_sampler.h"
// Then, while both still play, for twice SECONDS: how long the device thread
// of a player in this process, playing to the same device from its start,
// waits for its queue's lock while this thread writes the queue as the
// program's reading does (each time the queue has fallen to half full, one
// write of what fits, at most the reading's piece of 128,000 bytes). Prints
// the longest wait, beside the time one device buffer plays, how many waits
// took longer than 10 microseconds, and the longest a write held the lock.
// On a busy machine the longest wait is mostly the device thread's own
// stops by the scheduler, which happen alike whatever holds the lock.
#include "bench_support.h"
#include "data_audio.h"
#include "play_stage.h"
#include "process.h"
#include "sound_server.h"
#include "temp_dir.h"
#include "x_display.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace bench_support;
using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kBytesPerSecond = 176400;
// The reading's largest piece: one read and one write to each queue.
constexpr unsigned int kReadingPieceBytes = 128000;
// Start-up is not steady play. The program's first 17 s also touch its video
// queue's 2.88 MB for the first time, which costs page faults only once.
constexpr double kSettleSeconds = 17;

// CPU seconds of each thread of a process so far, by thread name, from the
// scheduler's nanosecond counts; empty when the process is gone.
std::map<std::string, double> threadSeconds(pid_t pid) {
    std::map<std::string, double> seconds;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return seconds;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + entry->d_name;
        std::ifstream stat(task + "/schedstat");
        std::ifstream comm(task + "/comm");
        unsigned long long onCpu = 0;
        std::string name;
        std::getline(comm, name);
        if (stat >> onCpu) seconds[name + " (" + entry->d_name + ")"] += double(onCpu) / 1e9;
    }
    closedir(dir);
    return seconds;
}

// How many times the main thread has given up the processor of its own
// accord so far (its waits), from its status; 0 when it is gone.
double waitsOf(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status";
    std::ifstream status(path);
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size()));
    return 0;
}

// The main thread's part of threadSeconds: its key ends in " (PID)".
double mainThread(const std::map<std::string, double>& seconds, pid_t pid) {
    const std::string suffix = " (" + std::to_string(pid) + ")";
    for (const auto& entry : seconds) {
        const std::string& key = entry.first;
        if (key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
            return entry.second;
    }
    return 0;
}

double total(const std::map<std::string, double>& seconds) {
    double sum = 0;
    for (const auto& entry : seconds) sum += entry.second;
    return sum;
}

// ---- the map's sampler ----

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds from asking for the map of the file open on `fd` until every
// column is measured.
double mapMs(int fd, uint64_t size, int columns) {
    MapSampler map;
    const auto start = Clock::now();
    map.Measure(fd, size, 1, columns);
    map.WaitUntilComplete(std::chrono::seconds(120));
    return msSince(start);
}

// The same samples read one after another on this thread, without asking
// the kernel for them first: the reference the sampler is measured against.
double plainReadsMs(int fd, uint64_t size, int columns) {
    static unsigned char sample[MapSampler::kSampleBytes];
    const auto start = Clock::now();
    for (int column = 0; column < columns; ++column) {
        const uint64_t first = MapColumnStart(uint64_t(column), uint64_t(columns), size) / 256 * 256;
        if (pread(fd, sample, size_t(std::min<uint64_t>(sizeof sample, size - first)), off_t(first)) < 0) break;
    }
    return msSince(start);
}

// The file's pages out of the page cache, so that the next reads go to disk.
void dropFromCache(int fd) {
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

// A file of `size` bytes of noise, written in large pieces.
bool writeNoise(const std::string& path, uint64_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::vector<uint64_t> piece(1 << 20);
    uint64_t x = 88172645463325252ull;
    bool ok = true;
    for (uint64_t written = 0; ok && written < size; written += piece.size() * 8) {
        for (uint64_t& word : piece) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            word = x;
        }
        ok = write(fd, piece.data(), piece.size() * 8) == ssize_t(piece.size() * 8);
    }
    close(fd);
    return ok;
}

// Each file, each width: the median of `rounds` maps and of as many plain
// reads, taken in turn, each from a cold cache where the file is on disk.
void measureMaps(const TempDir& dir, int rounds) {
    const std::string sparse = dir / "sparse-4GB", onDisk = dir / "noise-1GB";
    const uint64_t sparseSize = 4000000000ull, diskSize = 1000000000ull;
    const int sparseFd = open(sparse.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (sparseFd < 0 || ftruncate(sparseFd, off_t(sparseSize)) != 0 || !writeNoise(onDisk, diskSize)) {
        std::fprintf(stderr, "the map's files could not be made in %s\n", dir.path().c_str());
        return;
    }
    const int diskFd = open(onDisk.c_str(), O_RDONLY | O_CLOEXEC);
    struct File {
        const char* name;
        int fd;
        uint64_t size;
        bool cold;
    };
    std::printf("the map complete, ms (median of %d, range), against the same reads one after another:\n", rounds);
    for (const File& file : {File{"4 GB sparse file", sparseFd, sparseSize, false},
                             File{"1 GB file on disk, not cached", diskFd, diskSize, true}}) {
        for (int columns : {480, 800}) {
            std::vector<double> maps, reads;
            for (int round = 0; round < rounds; ++round) {
                if (file.cold) dropFromCache(file.fd);
                maps.push_back(mapMs(file.fd, file.size, columns));
                if (file.cold) dropFromCache(file.fd);
                reads.push_back(plainReadsMs(file.fd, file.size, columns));
            }
            const Spread map = spreadOf(maps), plain = spreadOf(reads);
            std::printf("  %-30s %d columns: map %.1f (%.1f to %.1f), plain reads %.1f (%.1f to %.1f), ratio %.2f\n",
                        file.name, columns, map.median, map.low, map.high, plain.median, plain.low, plain.high,
                        map.median / plain.median);
        }
    }
    std::printf("  goal: the map complete within 1000 ms\n");
    close(sparseFd);
    close(diskFd);
    unlink(sparse.c_str());
    unlink(onDisk.c_str());
}

struct LockFigures {
    bool played = false;
    unsigned long writes = 0;
    DataAudio::LockTimes times;
};

// Plays `seconds` through a player of this process on `sound`'s device while
// this thread writes its queue as the program's reading does.
LockFigures measureLockWaits(const SoundServer& sound, double seconds) {
    sound.useInThisProcess();
    LockFigures figures;
    DataAudio audio;
    audio.TimeTheLock();
    if (!audio.Run()) return figures;
    const std::string piece = noise(kReadingPieceBytes, 12345);
    const unsigned int half = audio.QueueLimitBytes() / 2;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        const unsigned int room = audio.FreeSpace();
        if (room >= half) {
            audio.FifoWrite(piece.data(), std::min(room, kReadingPieceBytes));
            ++figures.writes;
            continue;
        }
        std::this_thread::sleep_for(
            std::chrono::duration<double>((half - room) / double(audio.BytesPerSecond()) + 0.001));
    }
    figures.times = audio.LockTimesSoFar();
    figures.played = true;
    audio.Quit();
    return figures;
}

void printLockFigures(const LockFigures& figures, double seconds) {
    const DataAudio::LockTimes& times = figures.times;
    const double bufferUs = 1e6 * DataAudio::kFramesPerBuffer / 44100;
    std::printf("the device thread's waits for the queue's lock, %.0f s of play beside both players,\n"
                "%lu writes of up to %u bytes:\n",
                seconds, figures.writes, kReadingPieceBytes);
    std::printf("  longest wait %.1f us (%.2f%% of the %.0f us a device buffer plays), %llu of %llu waits over "
                "10 us\n",
                times.longestWaitNs / 1e3, 100 * times.longestWaitNs / 1e3 / bufferUs, bufferUs,
                (unsigned long long)times.waitsOver10Us, (unsigned long long)times.waits);
    std::printf("  longest hold of the lock by a write %.1f us\n", times.longestHoldNs / 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    bench_support::LeaveOutConfigFiles();
    if (argc == 2 && std::string(argv[1]) == "--map-only") {
        TempDir dir;
        measureMaps(dir, 5);
        return 0;
    }
    const double seconds = argc > 1 ? std::stod(argv[1]) : 10;
    const int rounds = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
    const std::string programPath = argc > 3 ? argv[3] : NOISEBOX_BINARY;
    const std::string referencePath = argc > 4 ? argv[4] : "";
    const double lockSeconds = 2 * seconds;
    const size_t played = size_t((kSettleSeconds + seconds * rounds + lockSeconds + 10) * kBytesPerSecond);
    PlayStage stage(played);
    if (!stage.ok()) return 1;
    const std::string& tree = stage.tree.path();
    const SoundServer& sound = stage.sound;
    writeFile(tree + ".raw", noise(played, 12345));

    Process program(std::vector<std::string>{programPath, tree}, stage.windowRun());
    Process mapped(std::vector<std::string>{programPath, "--map", tree}, stage.windowRun());
    std::unique_ptr<Process> reference;
    if (!referencePath.empty())
        reference = std::make_unique<Process>(std::vector<std::string>{referencePath, tree}, stage.windowRun());
    Process aplay(std::vector<std::string>{"aplay", "-q", "-t", "raw", "-f", "S16_BE", "-c", "2", "-r", "44100",
                                           tree + ".raw"},
                  ProcessOptions{sound.clientEnv(), "", "", ""});
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));

    std::vector<double> programShares, mainShares, mainWaits, aplayShares, ratios, mappedShares, mapRatios;
    std::vector<double> referenceShares, referenceRatios;
    std::map<std::string, double> programThreads;
    double wallTotal = 0;
    std::printf("steady play, CPU seconds per wall second (%% of one core), %d rounds of %.0f s:\n", rounds, seconds);
    for (int round = 0; round < rounds; ++round) {
        const auto programBefore = threadSeconds(program.pid());
        const double waitsBefore = waitsOf(program.pid());
        const double aplayBefore = total(threadSeconds(aplay.pid()));
        const double mappedBefore = total(threadSeconds(mapped.pid()));
        const double referenceBefore = reference ? total(threadSeconds(reference->pid())) : 0;
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const auto programAfter = threadSeconds(program.pid());
        const double waitsAfter = waitsOf(program.pid());
        const double aplayAfter = total(threadSeconds(aplay.pid()));
        const double mappedAfter = total(threadSeconds(mapped.pid()));
        const double referenceAfter = reference ? total(threadSeconds(reference->pid())) : 0;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        if (!program.running() || !aplay.running() || !mapped.running() || programAfter.empty() ||
            (reference && !reference->running())) {
            std::fprintf(stderr, "a player ended before the measurement did\n");
            return 1;
        }
        for (const auto& entry : programAfter) {
            auto before = programBefore.find(entry.first);
            programThreads[entry.first] += entry.second - (before == programBefore.end() ? 0 : before->second);
        }
        wallTotal += wall;
        programShares.push_back((total(programAfter) - total(programBefore)) / wall);
        mainShares.push_back((mainThread(programAfter, program.pid()) - mainThread(programBefore, program.pid())) / wall);
        mainWaits.push_back((waitsAfter - waitsBefore) / wall);
        aplayShares.push_back((aplayAfter - aplayBefore) / wall);
        ratios.push_back(programShares.back() / aplayShares.back());
        mappedShares.push_back((mappedAfter - mappedBefore) / wall);
        mapRatios.push_back(mappedShares.back() / programShares.back());
        std::printf("  round %d: noisebox %.3f%% (main thread %.3f%%, %.1f waits a second), aplay %.3f%%, ratio %.2f;"
                    " with the map %.3f%%, %.2f times\n",
                    round + 1, 100 * programShares.back(), 100 * mainShares.back(), mainWaits.back(),
                    100 * aplayShares.back(), ratios.back(), 100 * mappedShares.back(), mapRatios.back());
        if (!reference) continue;
        referenceShares.push_back((referenceAfter - referenceBefore) / wall);
        referenceRatios.push_back(programShares.back() / referenceShares.back());
        std::printf("           the reference %.3f%%, noisebox / reference %.2f\n", 100 * referenceShares.back(),
                    referenceRatios.back());
    }
    const LockFigures lock = measureLockWaits(sound, lockSeconds);
    program.stop();
    mapped.stop();
    if (reference) reference->stop();
    aplay.stop();
    unlink((tree + ".raw").c_str());

    printSpread("noisebox (sound + pictures):", spreadOf(programShares), 100, "%", 28);
    printSpread("noisebox's main thread:", spreadOf(mainShares), 100, "%", 28);
    printSpread("its waits a second:", spreadOf(mainWaits), 1, "", 28);
    printSpread("aplay (sound only):", spreadOf(aplayShares), 100, "%", 28);
    printSpread("ratio noisebox / aplay:", spreadOf(ratios), 1, "", 28);
    printSpread("noisebox with the map:", spreadOf(mappedShares), 100, "%", 28);
    printSpread("with the map / without:", spreadOf(mapRatios), 1, "", 28);
    if (reference) {
        printSpread("the reference:", spreadOf(referenceShares), 100, "%", 28);
        printSpread("noisebox / the reference:", spreadOf(referenceRatios), 1, "", 28);
    }
    std::printf("  goals: the main thread at most 0.050%%, the ratio at most 2, the map at most 1.10 times (medians)\n");
    std::printf("  noisebox by thread, over all rounds:\n");
    for (const auto& entry : programThreads)
        std::printf("    %-30s %.3f%%\n", entry.first.c_str(), 100 * entry.second / wallTotal);
    if (!lock.played) {
        std::fprintf(stderr, "the player in this process could not play\n");
        return 1;
    }
    printLockFigures(lock, lockSeconds);
    measureMaps(stage.tree, 5);
    return 0;
}

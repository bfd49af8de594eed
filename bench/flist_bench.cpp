// flist_bench [FILES] [ROUNDS]
//
// Builds a tree of at least FILES empty regular files (default 200,000) in
// nested directories under a new temporary directory, then times, round by
// round in one process: the file list's scanner walking the tree, a bare walk
// of the same tree (the directory calls alone: openat, getdents64 and close,
// nothing kept), and `find ROOT -type f` writing its paths to /dev/null. The
// list and the bare walk take turns at going first. Each runs once untimed
// first, so the directories are in the cache for every timed round. Prints
// the median and range of ROUNDS rounds (default 11) of each time and of the
// ratios walk / bare walk and walk / find, each round's walk against the bare
// walk and the find of the same round; the same for the CPU time of the walk
// and the bare walk; and the list's memory per path against its allowance.
// The list's walk in natural order (--sort) is timed in each round too,
// against the walk in the file system's order; and so are both on a folder
// of 100,000 files side by side, which the sorted walk reads whole before it
// lists a path. The trees are removed at the end.
#include "bench_support.h"
#include "flist.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <time.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using bench_support::median;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the whole process, all its threads (also those that have
// ended) together. It leaves out the time a walk waited while other
// processes of this system ran, though not the time the host took the
// virtual CPU away.
double processCpuMilliseconds() {
    timespec time;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) * 1000 + static_cast<double>(time.tv_nsec) / 1e6;
}

[[noreturn]] void fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

struct Tree {
    size_t files = 0;
    size_t directories = 0;
};

// Every directory holds `filesEach` files; directories go `fanout` wide and
// `levels` deep below the root. Names are of everyday length.
void buildLevel(const std::string& path, int level, int levels, int fanout, int filesEach, Tree& tree) {
    if (mkdir(path.c_str(), 0755) != 0 && level != 0) fail("mkdir " + path);
    ++tree.directories;
    char name[64];
    for (int i = 0; i < filesEach; ++i) {
        std::snprintf(name, sizeof name, "/recording_%04d.wav", i);
        int fd = open((path + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) fail("create " + path + name);
        close(fd);
        ++tree.files;
    }
    if (level == levels) return;
    for (int i = 0; i < fanout; ++i) {
        std::snprintf(name, sizeof name, "/album_%02d", i);
        buildLevel(path + name, level + 1, levels, fanout, filesEach, tree);
    }
}

double timeFind(const std::string& root) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"find", root.c_str(), "-type", "f", nullptr};
    Clock::time_point start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ) != 0) fail("find");
    int status = 0;
    waitpid(pid, &status, 0);
    double elapsed = millisecondsSince(start);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "find failed\n");
        std::exit(1);
    }
    return elapsed;
}

// The floor under any walk that reads every directory: the directory calls
// alone, on this thread. Each directory is opened with openat(O_DIRECTORY |
// O_NOFOLLOW | O_CLOEXEC) relative to its parent, read with getdents64 into a
// 32 KiB buffer kept for its depth, and closed; entries named ".", ".." or
// "dev" are skipped, as the list skips them, and every other entry's type is
// taken from the directory entry: DT_DIR is walked, DT_REG counted. No path
// is built and nothing is kept.
class BareWalk {
public:
    static constexpr size_t kBufferBytes = 32768;

    // Files found below `root`, which is opened as the subdirectories are.
    size_t walk(const std::string& root) {
        const int directory = openat(AT_FDCWD, root.c_str(), O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (directory < 0) fail("open " + root);
        const size_t files = walkOpen(directory, 0);
        close(directory);
        return files;
    }

private:
    static bool skippedName(const char* name) {
        if (name[0] == '.') return name[1] == '\0' || (name[1] == '.' && name[2] == '\0');
        return name[0] == 'd' && name[1] == 'e' && name[2] == 'v' && name[3] == '\0';
    }

    size_t walkOpen(int directory, size_t depth) {
        // Buffers are made once for each depth and kept for later walks.
        while (buffers.size() <= depth) buffers.emplace_back(new uint64_t[kBufferBytes / sizeof(uint64_t)]);
        char* buffer = reinterpret_cast<char*>(buffers[depth].get());
        size_t files = 0;
        for (;;) {
            const ssize_t n = getdents64(directory, buffer, kBufferBytes);
            if (n <= 0) break;
            for (ssize_t offset = 0; offset < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
                offset += entry->d_reclen;
                if (skippedName(entry->d_name)) continue;
                if (entry->d_type == DT_REG) ++files;
                if (entry->d_type != DT_DIR) continue;
                const int child = openat(directory, entry->d_name, O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child < 0) continue;
                files += walkOpen(child, depth + 1);
                close(child);
            }
        }
        return files;
    }

    std::vector<std::unique_ptr<uint64_t[]>> buffers;  // uint64_t: aligned for dirent64
};

// Wall and CPU time of one walk, in milliseconds.
struct WalkTime {
    double wallMs = 0;
    double cpuMs = 0;
};

WalkTime timeBareWalk(BareWalk& bare, const std::string& root, size_t expectedFiles) {
    const double cpuStart = processCpuMilliseconds();
    const Clock::time_point start = Clock::now();
    const size_t files = bare.walk(root);
    const WalkTime time{millisecondsSince(start), processCpuMilliseconds() - cpuStart};
    if (files != expectedFiles) {
        std::fprintf(stderr, "the bare walk found %zu files, the tree has %zu\n", files, expectedFiles);
        std::exit(1);
    }
    return time;
}

struct ListRun {
    WalkTime walk;              // Run until the walk has ended (the main thread waits)
    double walkAndWriteMs = 0;  // the same, then every path taken out and written to /dev/null
    size_t paths = 0;
};

ListRun timeList(const std::string& root, size_t expectedPaths, FILE* devNull,
                 EntryOrder order = EntryOrder::AsRead) {
    ListRun run;
    const double cpuStart = processCpuMilliseconds();
    const Clock::time_point start = Clock::now();
    Flist list;
    list.Run({ScanRoot{ScanRoot::Kind::Path, root}}, Crossing::AnyFileSystem, RootLinks::NotFollowed, {}, order);
    list.waitForScan();
    run.walk = WalkTime{millisecondsSince(start), processCpuMilliseconds() - cpuStart};
    run.paths = list.size();
    // The first path is not handed out by getNextItem; getFirstItem gives it.
    std::string path = list.getFirstItem();
    for (;;) {
        std::fwrite(path.data(), 1, path.size(), devNull);
        std::fputc('\n', devNull);
        path = list.getNextItem();
        if (path == Flist::kEndOfList) break;
    }
    std::fflush(devNull);
    run.walkAndWriteMs = millisecondsSince(start);
    if (run.paths != expectedPaths) {
        std::fprintf(stderr, "the list holds %zu paths, the tree %zu files\n", run.paths, expectedPaths);
        std::exit(1);
    }
    return run;
}

// Resident anonymous memory of the process, from /proc/self/status.
size_t residentAnonymousBytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    size_t kilobytes = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "RssAnon: %zu kB", &kilobytes) == 1) break;
    std::fclose(status);
    return kilobytes * 1024;
}

struct MemoryUse {
    size_t paths = 0;
    double pathBytes = 0;       // as handed out
    double listBytes = 0;       // what the list reports holding for them
    double residentGrowth = 0;  // also counts the scanner's stack and walk buffers
};

MemoryUse measureMemory(const std::string& root) {
    const size_t residentBefore = residentAnonymousBytes();
    Flist list;
    list.Run(root);
    list.waitForScan();
    MemoryUse use;
    use.residentGrowth = static_cast<double>(residentAnonymousBytes()) - static_cast<double>(residentBefore);
    use.paths = list.size();
    use.pathBytes = static_cast<double>(list.pathBytes());
    use.listBytes = static_cast<double>(list.memoryBytes());
    return use;
}

void printTimes(const char* what, const std::vector<double>& milliseconds) {
    const auto range = std::minmax_element(milliseconds.begin(), milliseconds.end());
    std::printf("  %-44s median %7.1f ms   range %.1f to %.1f\n", what, median(milliseconds), *range.first,
                *range.second);
}

void printRatios(const char* what, const std::vector<double>& ratios) {
    const auto range = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("  %-44s median %7.2f      range %.2f to %.2f\n", what, median(ratios), *range.first,
                *range.second);
}

// 16 wide and 3 deep: 4,369 directories; files spread evenly over them.
Tree buildTree(const std::string& root, long wantedFiles) {
    const int fanout = 16, levels = 3;
    const long directories = 1 + 16 + 256 + 4096;
    const int filesEach = static_cast<int>((wantedFiles + directories - 1) / directories);
    Tree tree;
    Clock::time_point start = Clock::now();
    buildLevel(root, 0, levels, fanout, filesEach, tree);
    std::printf("tree: %zu files in %zu directories under %s (built in %.1f s)\n", tree.files,
                tree.directories, root.c_str(), millisecondsSince(start) / 1000);
    sync();  // no write-back of the new tree while the walks are timed
    return tree;
}

struct Rounds {
    std::vector<double> walkMs, bareMs, findMs, walkCpuMs, bareCpuMs, walkAndWriteMs, sortedMs, sortedToWalk;
    // Each round's walk against the bare walk and the find of the same round.
    std::vector<double> walkToBare, walkToBareCpu, walkToFind, bareToFind;
};

// Untimed warm-up of each, then the rounds. The list and the bare walk take
// turns at going first; find comes last in every round.
Rounds timeRounds(const std::string& root, int rounds, size_t files) {
    FILE* devNull = std::fopen("/dev/null", "w");
    if (!devNull) fail("/dev/null");
    BareWalk bare;
    timeFind(root);
    timeList(root, files, devNull);
    timeBareWalk(bare, root, files);
    Rounds times;
    for (int round = 0; round < rounds; ++round) {
        const bool bareFirst = round % 2 == 0;
        const WalkTime earlyBare = bareFirst ? timeBareWalk(bare, root, files) : WalkTime{};
        const ListRun list = timeList(root, files, devNull);
        const WalkTime bareTime = bareFirst ? earlyBare : timeBareWalk(bare, root, files);
        const double find = timeFind(root);
        const ListRun sorted = timeList(root, files, devNull, EntryOrder::Natural);
        times.sortedMs.push_back(sorted.walk.wallMs);
        times.sortedToWalk.push_back(sorted.walk.wallMs / list.walk.wallMs);
        times.walkMs.push_back(list.walk.wallMs);
        times.bareMs.push_back(bareTime.wallMs);
        times.findMs.push_back(find);
        times.walkCpuMs.push_back(list.walk.cpuMs);
        times.bareCpuMs.push_back(bareTime.cpuMs);
        times.walkAndWriteMs.push_back(list.walkAndWriteMs);
        times.walkToBare.push_back(list.walk.wallMs / bareTime.wallMs);
        times.walkToBareCpu.push_back(list.walk.cpuMs / bareTime.cpuMs);
        times.walkToFind.push_back(list.walk.wallMs / find);
        times.bareToFind.push_back(bareTime.wallMs / find);
    }
    std::fclose(devNull);
    return times;
}

void printRounds(const Rounds& times) {
    std::printf("time: %zu rounds, warm cache; each ratio is against the runs of the same round\n",
                times.findMs.size());
    printTimes("list: walk until the scan has ended", times.walkMs);
    printTimes("bare walk: openat, getdents64, close", times.bareMs);
    printTimes("find ROOT -type f > /dev/null", times.findMs);
    printRatios("ratio, walk / bare walk (goal: at most 1.1)", times.walkToBare);
    printRatios("ratio, walk / find", times.walkToFind);
    printRatios("ratio, bare walk / find", times.bareToFind);
    std::printf("CPU time of the process (leaves out waiting for other processes):\n");
    printTimes("list: walk until the scan has ended", times.walkCpuMs);
    printTimes("bare walk", times.bareCpuMs);
    printRatios("ratio, walk / bare walk", times.walkToBareCpu);
    std::printf("in natural order (--sort):\n");
    printTimes("list: walk in natural order", times.sortedMs);
    printRatios("ratio, natural order / file system's order", times.sortedToWalk);
    std::printf("reading the list back:\n");
    printTimes("list: walk, then every path to /dev/null", times.walkAndWriteMs);
}

void printMemory(const MemoryUse& memory) {
    const double paths = static_cast<double>(memory.paths);
    const double allowance = 1.25 * memory.pathBytes + 16 * paths;
    std::printf("memory: paths of %.1f bytes on average\n", memory.pathBytes / paths);
    std::printf("  the list holds                %6.1f bytes a path\n", memory.listBytes / paths);
    std::printf("  allowance 1.25 x path + 16    %6.1f bytes a path\n", allowance / paths);
    std::printf("  held / allowance              %6.3f (goal: at most 1)\n", memory.listBytes / allowance);
    std::printf("  resident memory growth while the list filled: %.1f bytes a path (%.3f of the allowance)\n",
                memory.residentGrowth / paths, memory.residentGrowth / allowance);
}

// One folder of `count` empty files, named "file N" in the order they are
// made; the two orders' walks of it, each the median of `rounds`.
void timeFlatFolder(const std::string& root, size_t count, int rounds) {
    if (mkdir(root.c_str(), 0755) != 0) fail(root);
    for (size_t i = count; i > 0; --i) {
        const int fd = open((root + "/file " + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) fail("a file of the folder");
        close(fd);
    }
    sync();
    FILE* devNull = std::fopen("/dev/null", "w");
    if (!devNull) fail("/dev/null");
    timeList(root, count, devNull, EntryOrder::Natural);
    std::vector<double> asRead, natural, ratios;
    for (int round = 0; round < rounds; ++round) {
        asRead.push_back(timeList(root, count, devNull).walk.wallMs);
        natural.push_back(timeList(root, count, devNull, EntryOrder::Natural).walk.wallMs);
        ratios.push_back(natural.back() / asRead.back());
    }
    std::fclose(devNull);
    std::printf("one folder of %zu files:\n", count);
    printTimes("list: walk in the file system's order", asRead);
    printTimes("list: walk in natural order", natural);
    printRatios("ratio, natural order / file system's order", ratios);
}

}  // namespace

int main(int argc, char** argv) {
    const long wantedFiles = argc > 1 ? std::atol(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 11;
    if (wantedFiles < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: flist_bench [FILES] [ROUNDS]\n");
        return 2;
    }
    char pattern[] = "/tmp/nb-flist-bench.XXXXXX";
    if (!mkdtemp(pattern)) fail("mkdtemp");
    const std::string root = pattern;
    const Tree tree = buildTree(root, wantedFiles);

    // Memory first, while the process has freed no list yet: resident memory
    // grows only by what this list takes (the C library keeps freed memory
    // for later lists).
    const MemoryUse memory = measureMemory(root);
    if (memory.paths != tree.files) {
        std::fprintf(stderr, "the list holds %zu paths, the tree %zu files\n", memory.paths, tree.files);
        return 1;
    }
    printRounds(timeRounds(root, rounds, tree.files));
    printMemory(memory);
    timeFlatFolder(root + "-flat", 100000, rounds);

    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::filesystem::remove_all(root + "-flat", ignored);
    return 0;
}

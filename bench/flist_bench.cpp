// flist_bench [FILES] [ROUNDS]
//
// Builds a tree of at least FILES empty regular files (default 200,000) in
// nested directories under a new temporary directory, then times, in turns,
// `find ROOT -type f` writing its paths to /dev/null and the file list's
// scanner walking the same tree. Each walk runs once untimed first, so the
// directories are in the cache for every timed round. Prints the median and
// range of ROUNDS rounds (default 7) of both times and of their ratio, each
// round's walk against the find beside it, and the list's memory per path
// against its allowance. The tree is removed at the end.
#include "flist.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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

// The floor under any walk that reads every directory: the same directory
// calls as the list's scanner (open, getdents64 into one buffer, close), on
// this thread, keeping nothing and looking at no entry but to count files and
// find subdirectories. Trusts every entry's type.
size_t bareWalk(int directory, size_t depth, std::vector<std::vector<char>>& buffers) {
    if (buffers.size() <= depth) buffers.emplace_back(32768);
    char* buffer = buffers[depth].data();
    size_t files = 0;
    for (;;) {
        const ssize_t n = getdents64(directory, buffer, buffers[depth].size());
        if (n <= 0) break;
        for (ssize_t offset = 0; offset < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            if (entry->d_type == DT_REG) ++files;
            if (entry->d_type != DT_DIR || std::strcmp(entry->d_name, ".") == 0 ||
                std::strcmp(entry->d_name, "..") == 0)
                continue;
            const int child = openat(directory, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (child < 0) continue;
            files += bareWalk(child, depth + 1, buffers);
            buffer = buffers[depth].data();  // the vector of buffers may have grown
            close(child);
        }
    }
    return files;
}

double timeBareWalk(const std::string& root, size_t expectedFiles) {
    Clock::time_point start = Clock::now();
    const int directory = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) fail("open " + root);
    std::vector<std::vector<char>> buffers;
    const size_t files = bareWalk(directory, 0, buffers);
    close(directory);
    const double elapsed = millisecondsSince(start);
    if (files != expectedFiles) {
        std::fprintf(stderr, "the bare walk found %zu files, the tree has %zu\n", files, expectedFiles);
        std::exit(1);
    }
    return elapsed;
}

struct ListRun {
    double walkMs = 0;         // Run until the walk has ended
    double walkAndWriteMs = 0; // the same, then every path taken out and written to /dev/null
    size_t paths = 0;
};

ListRun timeList(const std::string& root, FILE* devNull) {
    ListRun run;
    Clock::time_point start = Clock::now();
    Flist list;
    list.Run(root);
    list.waitForScan();
    run.walkMs = millisecondsSince(start);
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
    std::printf("  %-42s median %7.1f ms   range %.1f to %.1f\n", what, median(milliseconds), *range.first,
                *range.second);
}

void printRatios(const char* what, const std::vector<double>& ratios) {
    const auto range = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("  %-42s median %7.2f      range %.2f to %.2f\n", what, median(ratios), *range.first,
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
    std::vector<double> findMs, walkMs, walkAndWriteMs, bareMs;
    // Each round's time against the find of the same round.
    std::vector<double> walkRatios, walkAndWriteRatios, bareRatios;
};

// Untimed warm-up of find and the list, then the rounds, alternating which of
// the two goes first; the bare directory calls come last in every round.
Rounds timeRounds(const std::string& root, int rounds, size_t files) {
    FILE* devNull = std::fopen("/dev/null", "w");
    if (!devNull) fail("/dev/null");
    timeFind(root);
    timeList(root, devNull);
    Rounds times;
    for (int round = 0; round < rounds; ++round) {
        const bool findFirst = round % 2 == 0;
        const double earlyFind = findFirst ? timeFind(root) : 0;
        const ListRun run = timeList(root, devNull);
        const double find = findFirst ? earlyFind : timeFind(root);
        const double bare = timeBareWalk(root, files);
        times.findMs.push_back(find);
        times.walkMs.push_back(run.walkMs);
        times.walkAndWriteMs.push_back(run.walkAndWriteMs);
        times.bareMs.push_back(bare);
        times.walkRatios.push_back(run.walkMs / find);
        times.walkAndWriteRatios.push_back(run.walkAndWriteMs / find);
        times.bareRatios.push_back(bare / find);
    }
    std::fclose(devNull);
    return times;
}

void printRounds(const Rounds& times) {
    std::printf("time: %zu rounds, warm cache; each ratio is against the find run beside it\n",
                times.findMs.size());
    printTimes("find ROOT -type f > /dev/null", times.findMs);
    printTimes("list: walk until the scan has ended", times.walkMs);
    printRatios("ratio, walk / find (goal: at most 0.50)", times.walkRatios);
    printTimes("list: walk, then every path to /dev/null", times.walkAndWriteMs);
    printRatios("ratio, walk and write / find", times.walkAndWriteRatios);
    printTimes("directory calls alone, nothing kept", times.bareMs);
    printRatios("ratio, directory calls alone / find", times.bareRatios);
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

}  // namespace

int main(int argc, char** argv) {
    const long wantedFiles = argc > 1 ? std::atol(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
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

    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}

// flist_bench [FILES] [ROUNDS]
//
// Builds a tree of at least FILES empty regular files (default 200,000) in
// nested directories under a new temporary directory, then times, in turns,
// `find ROOT -type f` writing its paths to /dev/null and the file list's
// scanner walking the same tree. Each walk runs once untimed first, so the
// directories are in the cache for every timed round. Prints the median times
// of ROUNDS rounds (default 7), their ratio, and the list's memory per path.
// The tree is removed at the end.
#include "flist.h"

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

    // 16 wide and 3 deep: 4,369 directories; files spread evenly over them.
    const int fanout = 16, levels = 3;
    const long directories = 1 + 16 + 256 + 4096;
    const int filesEach = static_cast<int>((wantedFiles + directories - 1) / directories);
    Tree tree;
    Clock::time_point buildStart = Clock::now();
    buildLevel(root, 0, levels, fanout, filesEach, tree);
    std::printf("tree: %zu files in %zu directories under %s (built in %.1f s)\n", tree.files,
                tree.directories, root.c_str(), millisecondsSince(buildStart) / 1000);

    sync();  // no write-back of the new tree while the walks are timed

    FILE* devNull = std::fopen("/dev/null", "w");
    if (!devNull) fail("/dev/null");

    // Untimed warm-up of both, then the rounds, alternating which goes first.
    timeFind(root);
    ListRun check = timeList(root, devNull);
    if (check.paths != tree.files) {
        std::fprintf(stderr, "the list holds %zu paths, the tree %zu files\n", check.paths, tree.files);
        return 1;
    }
    std::vector<double> findMs, walkMs, walkAndWriteMs;
    for (int round = 0; round < rounds; ++round) {
        ListRun run;
        if (round % 2 == 0) {
            findMs.push_back(timeFind(root));
            run = timeList(root, devNull);
        } else {
            run = timeList(root, devNull);
            findMs.push_back(timeFind(root));
        }
        walkMs.push_back(run.walkMs);
        walkAndWriteMs.push_back(run.walkAndWriteMs);
    }

    // Memory: what the list reports holding, and, independently, how much the
    // process's resident memory grew while the list was filled; the latter
    // also counts the scanner's stack and walk buffers, which the C library
    // keeps after the walk.
    const size_t residentBefore = residentAnonymousBytes();
    Flist list;
    list.Run(root);
    list.waitForScan();
    const double residentGrowth = static_cast<double>(residentAnonymousBytes() - residentBefore);
    const double paths = static_cast<double>(list.size());
    const double pathBytes = static_cast<double>(list.pathBytes());
    const double memory = static_cast<double>(list.memoryBytes());
    const double allowance = 1.25 * pathBytes + 16 * paths;

    const double findMedian = median(findMs);
    std::printf("rounds: %d, medians, warm cache\n", rounds);
    std::printf("  find ROOT -type f > /dev/null            %8.1f ms\n", findMedian);
    std::printf("  list: walk until the scan has ended      %8.1f ms   ratio %.2f\n", median(walkMs),
                median(walkMs) / findMedian);
    std::printf("  list: walk, then every path to /dev/null %8.1f ms   ratio %.2f\n", median(walkAndWriteMs),
                median(walkAndWriteMs) / findMedian);
    std::printf("memory: %.1f bytes a path, for paths of %.1f bytes on average\n", memory / paths,
                pathBytes / paths);
    std::printf("  %.3f of the allowance 1.25 x path bytes + 16 bytes a path\n", memory / allowance);
    std::printf("  resident memory growth while filling it: %.1f bytes a path (%.3f of the allowance)\n",
                residentGrowth / paths, residentGrowth / allowance);

    std::fclose(devNull);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}

// render_bench [ROUNDS] [.mkv|.mp4]
//
// How fast the real program renders. It builds a fixture tree in a new
// folder under /tmp: text (the system's licence texts, else sentences),
// copies of programs from /usr/bin, zeros and random bytes, about 16 MB in
// all, more than a minute of sound at the default 176,400 bytes a second.
// Then it runs `noisebox --render FILE -y --seconds 60 --size 480x240 TREE`
// into .mkv and into .mp4, ROUNDS times each (default 5), and prints each
// round's speed as a multiple of real time (60 s of sound over the run's
// wall-clock time, from start to exit), then the median and range, and the
// median against the processor time the run used (all its threads), which
// other work on a shared machine disturbs less. The folder is removed at the
// end.
//
// With an extension, only the renders to that container run.
#include "bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace bench_support;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSeconds = 60;
constexpr size_t kMegabyte = 1000000;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "render_bench: %s\n", what.c_str());
    std::exit(1);
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) fail("cannot write " + path.string());
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// About `bytes` of text: the licence texts Debian ships, repeated, or
// sentences where there are none.
std::string text(size_t bytes) {
    std::string licences;
    const fs::path folder = "/usr/share/common-licenses";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file()) licences += readBytes(entry.path());
    if (licences.empty()) licences = "The scanner walks the tree depth first and lists every regular file.\n";
    std::string result;
    while (result.size() < bytes) result += licences;
    result.resize(bytes);
    return result;
}

std::string randomBytes(size_t bytes, uint32_t seed) {
    std::mt19937 generator(seed);
    std::string result(bytes, '\0');
    for (char& byte : result) byte = char(generator());
    return result;
}

// Programs from /usr/bin, in name order, until `bytes` are copied.
std::vector<std::string> programs(size_t bytes) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator("/usr/bin"))
        if (entry.is_regular_file() && !entry.is_symlink()) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    std::vector<std::string> copies;
    size_t total = 0;
    for (const fs::path& name : names) {
        if (total >= bytes) break;
        const std::string program = readBytes(name);
        if (program.size() < 50000 || program.size() > 2 * kMegabyte) continue;
        copies.push_back(program);
        total += program.size();
    }
    return copies;
}

// The tree, its kinds of bytes taking turns so that the first minute holds
// some of each.
void makeTree(const fs::path& tree) {
    fs::create_directories(tree);
    std::vector<std::string> files;
    const std::vector<std::string> copies = programs(8 * kMegabyte);
    for (size_t i = 0; i < 4; ++i) {
        files.push_back(text(kMegabyte / 4));
        files.push_back(std::string(3 * kMegabyte / 4, '\0'));
        files.push_back(randomBytes(3 * kMegabyte / 4, uint32_t(i)));
        for (size_t c = i; c < copies.size(); c += 4) files.push_back(copies[c]);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%03zu", i);
        writeBytes(tree / name, files[i]);
    }
}

// One run of the program, its output thrown away; fails on a status but 0.
Speed renderOnce(const std::string& file, const fs::path& tree) {
    // -y: each round replaces the file of the round before.
    const std::vector<std::string> arguments = {NOISEBOX_BINARY, "--render", file, "-y", "--seconds",
                                                std::to_string(kSeconds), "--size", "480x240", tree.string()};
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const double processorStart = processorSeconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) fail("cannot start the program");
    int status = 0;
    waitpid(pid, &status, 0);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the render of " + file + " failed");
    return {kSeconds / wall, kSeconds / (processorSeconds(RUSAGE_CHILDREN) - processorStart)};
}

void benchContainer(const std::string& extension, const fs::path& folder, int rounds) {
    const std::string file = (folder / ("render" + extension)).string();
    std::printf("  %s:", extension.c_str());
    printSpeedRounds(rounds, [&] { return renderOnce(file, folder / "tree"); }, file);
}

}  // namespace

int main(int argc, char** argv) {
    bench_support::LeaveOutConfigFiles();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string only = argc > 2 ? argv[2] : "";
    char pattern[] = "/tmp/render_bench.XXXXXX";
    if (!mkdtemp(pattern)) fail("cannot make a folder in /tmp");
    const fs::path folder = pattern;
    makeTree(folder / "tree");
    size_t treeBytes = 0;
    for (const auto& entry : fs::directory_iterator(folder / "tree")) treeBytes += entry.file_size();
    std::printf("render: %d s of sound from a tree of %.1f MB (text, programs, zeros, random bytes), "
                "480 x 240, rgbx; speed x real time\n",
                kSeconds, double(treeBytes) / 1e6);
    for (const std::string extension : {".mkv", ".mp4"})
        if (only.empty() || only == extension) benchContainer(extension, folder, rounds);
    fs::remove_all(folder);
    return 0;
}

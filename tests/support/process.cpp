/*
 * Starts child processes with fork and execvp, each in a process group of its own whose id is the
 * child's pid, so signals sent to minus that pid reach the child and anything it starts. Process
 * keeps the decoded status once waitpid has reaped the child; running, waitFor and stop all go
 * through it, and the destructor calls stop. stopGroup and killGroup also poll /proc until the
 * group has no live member. runCommand sends a command's output to files in a temporary folder and
 * reads them back after the process has ended.
 */
#include "process.h"

#include "temp_dir.h"
#include "wait_until.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testing_support {
namespace {

int decodeStatus(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    // A death by signal is reported the way shells report it: SIGKILL (9) gives 137.
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

void redirect(int targetFd, const std::string& path) {
    const char* file = path.empty() ? "/dev/null" : path.c_str();
    int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        dup2(fd, targetFd);
        close(fd);
    }
}

// Runs in the child between fork and exec.
[[noreturn]] void execChild(const std::vector<std::string>& argv, const ProcessOptions& options) {
    int in = options.standardInput >= 0 ? options.standardInput : open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    redirect(1, options.stdoutPath);
    redirect(2, options.stderrPath);
    setpgid(0, 0);  // its own group, so that stop() reaches helpers it starts
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
    for (const std::string& entry : options.env) {
        auto eq = entry.find('=');
        std::string name = entry.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : entry.substr(eq + 1);
        // An entry with nothing after "=", or with no "=", removes the name; for example
        // "DISPLAY=" unsets DISPLAY.
        if (value.empty()) unsetenv(name.c_str());
        else setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; 127, like 126 for a failed chdir, matches the shell's codes.
    // _exit skips the atexit handlers and stdio buffers the child shares with the parent.
    _exit(127);
}

// Whether a process other than a zombie still belongs to `group`. Zombies
// count as gone: whoever adopted them reaps them in its own time.
bool groupHasLiveMembers(pid_t group) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process that ends meanwhile reads as "".
        const std::string stat = readFile(entry.path() / "stat");
        // "pid (command) state ppid pgrp ...": the command may hold anything, even ")".
        const size_t afterCommand = stat.rfind(')');
        if (afterCommand == std::string::npos) continue;
        char state = 0;
        long parent = 0, memberGroup = 0;
        // After the last ")", the fields are state, parent pid and process group; a line that
        // yields fewer than three fields is skipped.
        if (std::sscanf(stat.c_str() + afterCommand + 1, " %c %ld %ld", &state, &parent, &memberGroup) == 3 &&
            memberGroup == group && state != 'Z')
            return true;
    }
    return false;
}

bool waitForGroupToEnd(pid_t group, std::chrono::milliseconds timeout) {
    return waitUntil([group] { return !groupHasLiveMembers(group); }, timeout, std::chrono::milliseconds(10));
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const ProcessOptions& options) {
    if (argv.empty()) throw std::invalid_argument("empty command");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) execChild(argv, options);
    // Both the parent and the child call setpgid, so the group exists before either side signals
    // it, whichever runs first.
    setpgid(pid_, pid_);
}

Process::~Process() { stop(); }

bool Process::running() {
    // Once the child is reaped, its status is kept, because a second waitpid on that pid would
    // find no child.
    if (status_) return false;
    int raw = 0;
    pid_t r = waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) status_ = decodeStatus(raw);
    return !status_;
}

std::optional<int> Process::waitFor(std::chrono::milliseconds timeout) {
    if (!waitUntil([this] { return !running(); }, timeout, std::chrono::milliseconds(5))) return std::nullopt;
    return status_;
}

void Process::stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0 || !running()) return;
    // The child is also signalled by its own pid, which reaches it even if it has left its group.
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
    if (waitFor(grace)) return;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitFor(std::chrono::seconds(5));
}

void Process::stopGroup(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return;
    stop(grace);
    if (waitForGroupToEnd(pid_, grace)) return;
    kill(-pid_, SIGKILL);
    waitForGroupToEnd(pid_, std::chrono::seconds(5));
}

void Process::killGroup() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    waitFor(std::chrono::seconds(5));
    waitForGroupToEnd(pid_, std::chrono::seconds(5));
}

CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         std::chrono::milliseconds timeout) {
    TempDir dir;
    ProcessOptions options{env, dir / "out", dir / "err", ""};
    CommandResult result;
    {
        Process process(argv, options);
        auto status = process.waitFor(timeout);
        // Kills the child if the timeout passed; the Process is destroyed before the files are
        // read, so all output has been written.
        process.stop();
        result.status = status ? *status : -1;
    }
    result.out = readFile(dir / "out");
    result.err = readFile(dir / "err");
    return result;
}

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The test is "<=" so that an empty last entry after a trailing ":" is tried as well, giving
    // "/name".
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

}  // namespace testing_support

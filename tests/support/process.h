// Child processes for tests: servers and the program under test are started
// here and always stopped by their process id, never by name.
// A Process that is still running when it goes out of scope is terminated.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessOptions {
    std::vector<std::string> env;  // extra "NAME=value" entries; "NAME=" with nothing after removes NAME
    std::string stdoutPath;        // empty: /dev/null
    std::string stderrPath;        // empty: /dev/null
    std::string workingDirectory;  // empty: the test's own
    int standardInput = -1;        // the child's standard input; -1: /dev/null
};

class Process {
public:
    Process(const std::vector<std::string>& argv, const ProcessOptions& options = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Exit status (0..255), or 128 + signal number; nothing if still running at the deadline.
    std::optional<int> waitFor(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL after a grace period; reaps the child. Harmless when already gone.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    // As stop(), then waits until the rest of the child's process group is
    // gone too: a daemon's helpers (started by it, then left to init) may
    // outlive it otherwise. Those still there after the grace period get SIGKILL.
    void stopGroup(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    // SIGKILL to the child's whole group at once, as a crash would; returns
    // once every process of the group is gone.
    void killGroup();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a command to its end (killed after the timeout) and returns its status and output.
CommandResult runCommand(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Path of a program on PATH, or empty.
std::string findProgram(const std::string& name);

}  // namespace testing_support

// A child process on a pseudo-terminal of its own, as from a shell: a
// session of its own whose controlling terminal is the pseudo-terminal, with
// it in the foreground, on standard input, output and error (standard output
// may go to a file instead). The test types on the terminal, resizes it, and
// reads everything the child wrote. The child is ended by its id, never by
// name, when the object is dropped; it writes no core file.
//
// One thread at a time.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct TerminalChildOptions {
    std::vector<std::string> env;  // "NAME=value" entries; "NAME=" with nothing after removes NAME
    int columns = 80;
    int rows = 24;
    std::string stdoutPath;        // empty: standard output on the terminal too
    std::string workingDirectory;  // empty: the test's own
    int standardInput = -1;        // standard input in the terminal's place; -1: the terminal
};

class TerminalChild {
public:
    TerminalChild(const std::vector<std::string>& argv, const TerminalChildOptions& options);
    ~TerminalChild();
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    pid_t pid() const { return pid_; }
    // Writes `bytes` to the terminal as if typed; false when they did not all go.
    bool type(const std::string& bytes);
    // Gives the terminal a new size: the child's foreground group gets SIGWINCH.
    bool resize(int columns, int rows);
    // Everything the child has written to the terminal so far.
    const std::string& output();
    // The terminal's settings now, and as they were before the child started.
    termios settings() const;
    const termios& settingsBefore() const { return before_; }
    // The exit status (0..255, or 128 + the signal's number), once it has ended.
    std::optional<int> waitExit(std::chrono::milliseconds timeout);
    // Whether it has been stopped (Ctrl+Z) by the deadline.
    bool waitStopped(std::chrono::milliseconds timeout);

private:
    int master_ = -1;
    int terminal_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string output_;
    termios before_{};
};

}  // namespace testing_support

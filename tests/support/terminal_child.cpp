/*
 * Runs a program as a child on a fresh pseudo-terminal and drives it from the master side. The
 * constructor opens the pair, makes the master non-blocking, records the settings and forks; the
 * child takes the slave as its controlling terminal and execs. The parent keeps both ends: the
 * master for typing, resizing and draining output into output_, the slave for reading settings.
 * waitExit and waitStopped poll waitpid every 5 ms while draining output.
 */
#include "terminal_child.h"

#include "wait_until.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

namespace {

// "NAME=value" sets NAME; "NAME=" removes it.
void applyEnv(const std::vector<std::string>& env) {
    for (const std::string& entry : env) {
        const size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : entry.substr(equals + 1);
        // An entry without '=', or with nothing after it, removes the variable.
        if (value.empty()) unsetenv(name.c_str());
        else setenv(name.c_str(), value.c_str(), 1);
    }
}

// In the child between fork and exec: a session of its own whose controlling
// terminal is `terminal`, on standard input, output and error. No core file:
// some tests end the child with a signal that would write one.
[[noreturn]] void execOnTerminal(int terminal, int master, const std::vector<std::string>& argv,
                                 const TerminalChildOptions& options) {
    close(master);
    // setsid leaves the child without a controlling terminal, which TIOCSCTTY needs before it can
    // take `terminal`; the new session's group becomes the terminal's foreground group.
    setsid();
    // The exit codes 126, 125, 124 and 127 tell which step failed, as waitExit reports them.
    if (ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(126);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(terminal, fd);
    if (options.standardInput >= 0) dup2(options.standardInput, STDIN_FILENO);
    // Closed only when it is not one of the standard descriptors it was just copied onto.
    if (terminal > STDERR_FILENO) close(terminal);
    if (!options.stdoutPath.empty()) {
        const int file = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || dup2(file, STDOUT_FILENO) < 0) _exit(125);
        close(file);
    }
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(124);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    applyEnv(options.env);
    std::vector<char*> args;
    for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    // execv searches no PATH: argv[0] must be the program's path.
    execv(args[0], args.data());
    _exit(127);
}

winsize sizeOf(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    return size;
}

}  // namespace

TerminalChild::TerminalChild(const std::vector<std::string>& argv, const TerminalChildOptions& options) {
    winsize size = sizeOf(options.columns, options.rows);
    if (openpty(&master_, &terminal_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    // Non-blocking, so output() returns once nothing is pending instead of waiting.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Read before fork, so it holds the settings before the child can change them.
    tcgetattr(terminal_, &before_);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) execOnTerminal(terminal_, master_, argv, options);
}

TerminalChild::~TerminalChild() {
    if (pid_ > 0 && !waitExit(std::chrono::milliseconds(0))) {
        // A child not found to have exited is killed and reaped, so it does not stay a zombie.
        kill(pid_, SIGKILL);
        waitExit(std::chrono::seconds(5));
    }
    close(master_);
    close(terminal_);
}

bool TerminalChild::type(const std::string& bytes) {
    // One write on the non-blocking master: a full terminal buffer may take only part, which gives
    // false.
    return write(master_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

bool TerminalChild::resize(int columns, int rows) {
    const winsize size = sizeOf(columns, rows);
    return ioctl(master_, TIOCSWINSZ, &size) == 0;
}

const std::string& TerminalChild::output() {
    char bytes[65536];
    for (ssize_t count; (count = read(master_, bytes, sizeof bytes)) > 0;) output_.append(bytes, size_t(count));
    return output_;
}

termios TerminalChild::settings() const {
    termios now{};
    tcgetattr(terminal_, &now);
    return now;
}

std::optional<int> TerminalChild::waitExit(std::chrono::milliseconds timeout) {
    waitUntil(
        [this] {
            output();  // a full terminal would hold the child's writes
            int raw = 0;
            // Set only once, since a reaped child cannot be waited for again; a child ended by
            // SIGKILL (9) gives 137.
            if (!status_ && waitpid(pid_, &raw, WNOHANG) == pid_)
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return status_.has_value();
        },
        timeout, std::chrono::milliseconds(5));
    // A last drain catches what the child wrote just before it ended.
    output();
    return status_;
}

bool TerminalChild::waitStopped(std::chrono::milliseconds timeout) {
    return waitUntil(
        [this] {
            output();
            int raw = 0;
            // WUNTRACED reports a stop only once, so a later call waits for a new stop.
            return waitpid(pid_, &raw, WNOHANG | WUNTRACED) == pid_ && WIFSTOPPED(raw);
        },
        timeout, std::chrono::milliseconds(5));
}

}  // namespace testing_support

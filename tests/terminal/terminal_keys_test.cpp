// The terminal's keys for a run without a window: the bytes a terminal sends
// read as the window's keys, and the terminal's settings taken and put back,
// on a pseudo-terminal of a child process's own, also when a crash signal or
// Ctrl+Z comes while the keys are taken.
#include "terminal_keys.h"
#include "wait_until.h"

#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using testing_support::kPatience;
using testing_support::waitUntil;

namespace {

TEST(TerminalKeys, BytesReadAsTheWindowsKeys) {
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<SDLKey> keys;
    };
    const Row rows[] = {
        {"letters and digits by their characters", "qn90m", {SDLK_q, SDLK_n, SDLK_9, SDLK_0, SDLK_m}},
        {"capitals as their lower-case keys", "QP", {SDLK_q, SDLK_p}},
        {"space and punctuation", " ,.", {SDLK_SPACE, SDLK_COMMA, SDLK_PERIOD}},
        {"Page Up, Page Down and Home, as terminals send them", "\x1b[5~\x1b[6~\x1b[H\x1bOH\x1b[1~\x1b[7~",
         {SDLK_PAGEUP, SDLK_PAGEDOWN, SDLK_HOME, SDLK_HOME, SDLK_HOME, SDLK_HOME}},
        {"arrows, as terminals send them in either mode", "\x1b[A\x1b[B\x1bOC\x1bOD",
         {SDLK_UP, SDLK_DOWN, SDLK_RIGHT, SDLK_LEFT}},
        {"other sequences stand for nothing, and the keys around them stay", "a\x1b[1;5Ab\x1b[15~c\x1bxd\x1b[5;5~e\x1b[2Hf",
         {SDLK_a, SDLK_b, SDLK_c, SDLK_d, SDLK_e, SDLK_f}},
        {"control bytes, DEL and bytes from 128 up stand for nothing", std::string("\r\n\t\x7f\x80\xe9q", 7),
         {SDLK_q}},
        {"an escape sequence cut short at the end", "n\x1b[", {SDLK_n}},
        {"nothing", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(KeysFromTerminalBytes(row.bytes), row.keys);
    }
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A child whose standard input is a new pseudo-terminal's, controlling it
// from the foreground, runs `body`; the parent keeps both ends.
class TerminalChild {
public:
    explicit TerminalChild(int (*body)()) {
        EXPECT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(tcgetattr(terminal, &before), 0);
        pid = fork();
        if (pid == 0) {
            setsid();
            ioctl(terminal, TIOCSCTTY, 0);
            dup2(terminal, STDIN_FILENO);
            close(master);
            _exit(body());
        }
    }
    ~TerminalChild() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(master);
        close(terminal);
    }
    termios now() const {
        termios settings{};
        tcgetattr(terminal, &settings);
        return settings;
    }
    // Waits until the terminal leaves canonical mode (the keys were taken).
    bool waitUntilRaw() const {
        return waitUntil([this] { return !(now().c_lflag & ICANON); }, kPatience, std::chrono::milliseconds(5));
    }
    int wait(int options = 0) const {
        int status = 0;
        waitpid(pid, &status, options);
        return status;
    }

    int master = -1, terminal = -1;
    pid_t pid = -1;
    termios before{};
};

// Holds the keys until a 'q' is typed, then puts the terminal back.
int takeUntilQ() {
    if (!TakeTerminalKeys()) return 2;
    const auto typedQ = [] {
        for (SDLKey key : ReadTerminalKeys())
            if (key == SDLK_q) return true;
        return false;
    };
    if (!waitUntil(typedQ, kPatience, std::chrono::milliseconds(5))) return 3;
    ReleaseTerminalKeys();
    return 0;
}

int takeAndHold() {
    if (!TakeTerminalKeys()) return 2;
    for (;;) pause();
}

TEST(TerminalKeys, TakenRawWithoutEchoAndPutBackAsFound) {
    TerminalChild child(takeUntilQ);
    ASSERT_TRUE(child.waitUntilRaw());
    const termios taken = child.now();
    EXPECT_EQ(taken.c_lflag & ECHO, 0u) << "what is typed would show";
    EXPECT_NE(taken.c_lflag & ISIG, 0u) << "Ctrl+C must still interrupt";
    ASSERT_EQ(write(child.master, "q", 1), 1);  // one key, no Enter
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "q was not read as it was typed";
    EXPECT_TRUE(sameSettings(child.now(), child.before));
}

TEST(TerminalKeys, PutBackWhenTheProcessEndsBySignalOrExit) {
    struct Row {
        const char* name;
        int signal;  // sent to the child; 0: the child calls exit
        int (*body)();
    };
    const Row rows[] = {
        {"a crash", SIGSEGV, takeAndHold},
        {"Ctrl+\\", SIGQUIT, takeAndHold},
        {"an abort", SIGABRT, takeAndHold},
        {"exit without releasing", 0, [] {
             if (!TakeTerminalKeys()) return 2;
             std::exit(0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TerminalChild child(row.body);
        if (row.signal) {
            ASSERT_TRUE(child.waitUntilRaw());
            ASSERT_EQ(kill(child.pid, row.signal), 0);
        }
        const int status = child.wait();
        if (row.signal) {
            ASSERT_TRUE(WIFSIGNALED(status)) << "the signal did not take its default course";
            EXPECT_EQ(WTERMSIG(status), row.signal);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        EXPECT_TRUE(sameSettings(child.now(), child.before));
    }
}

// Ctrl+Z: the settings are put back while the process is stopped, and taken
// again when it continues in the foreground.
TEST(TerminalKeys, PutBackWhileStoppedAndTakenAgainOnContinuing) {
    TerminalChild child(takeUntilQ);
    ASSERT_TRUE(child.waitUntilRaw());
    ASSERT_EQ(write(child.master, "\x1a", 1), 1);  // the terminal's suspend character
    const int stopped = child.wait(WUNTRACED);
    ASSERT_TRUE(WIFSTOPPED(stopped));
    EXPECT_TRUE(sameSettings(child.now(), child.before)) << "left raw while stopped";
    ASSERT_EQ(kill(child.pid, SIGCONT), 0);
    ASSERT_TRUE(child.waitUntilRaw()) << "not taken again after continuing";
    ASSERT_EQ(write(child.master, "q", 1), 1);
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(sameSettings(child.now(), child.before));
}

TEST(TerminalKeys, NotTakenWhenStandardInputIsNoTerminal) {
    const pid_t pid = fork();
    if (pid == 0) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0 || dup2(pipeEnds[0], STDIN_FILENO) < 0) _exit(2);
        const bool taken = TakeTerminalKeys();
        const bool keys = !ReadTerminalKeys().empty();
        ReleaseTerminalKeys();
        _exit(taken || keys ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

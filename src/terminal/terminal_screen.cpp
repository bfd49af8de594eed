#include "terminal_screen.h"

#include "messages.h"
#include "write_all.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

// Standard output, as the pictures' terminal: the descriptor the screen is
// taken and given back through, with blocking writes, so that these
// sequences always go out whole.
constexpr int kTerminal = STDOUT_FILENO;

// The alternate screen (with the cursor saved), the cursor hidden, no
// wrapping at the right margin, the colours reset and the screen cleared.
constexpr char kTake[] = "\x18\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
// CAN first: it cancels an escape sequence that a picture left half-written.
// Then the colours reset, wrapping on, the cursor shown, the main screen
// (and the cursor where it was).
constexpr char kGiveBack[] = "\x18\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

constexpr TerminalSize kUnknownSize{80, 24};

volatile sig_atomic_t taken = 0;
volatile sig_atomic_t shown = 0;
volatile sig_atomic_t changed = 0;
// Set before the handlers that call it are installed.
void (*wake)() = nullptr;
struct sigaction previousResize;
// The pictures' own descriptor on the same terminal, opened apart from
// standard output so that it alone does not block (a flag on standard
// output would be shared with the shell that started the program).
int pictures = -1;
std::string pending;
size_t pendingSent = 0;

bool InForeground() { return tcgetpgrp(kTerminal) == getpgrp(); }

void Enter() {
    WriteAll(kTerminal, kTake, sizeof kTake - 1);
    shown = 1;
    changed = 1;
}

void Leave() {
    if (!shown) return;
    WriteAll(kTerminal, kGiveBack, sizeof kGiveBack - 1);
    shown = 0;
}

void OnResize(int) {
    const int savedErrno = errno;
    changed = 1;
    if (wake) wake();
    errno = savedErrno;
}

int OpenPicturesDescriptor() {
    const char* name = ttyname(kTerminal);
    const int fd = name ? open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    return fd >= 0 ? fd : kTerminal;
}

}  // namespace

bool OutputIsATerminal() { return isatty(kTerminal) == 1; }

bool TakeTerminalScreen(void (*wakeLoop)()) {
    if (taken) return true;
    if (!OutputIsATerminal() || !InForeground()) return false;
    wake = wakeLoop;
    pictures = OpenPicturesDescriptor();
    struct sigaction action {};
    action.sa_handler = OnResize;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, &previousResize);
    HoldTerminalLines();
    taken = 1;
    Enter();
    return true;
}

void ReleaseTerminalScreen() {
    if (!taken) return;
    DropScreenOutput();
    Leave();
    taken = 0;
    sigaction(SIGWINCH, &previousResize, nullptr);
    if (pictures != kTerminal) close(pictures);
    pictures = -1;
    ReleaseTerminalLines();
}

void PutScreenBackForSignal() {
    const int savedErrno = errno;
    if (taken) Leave();
    errno = savedErrno;
}

void TakeScreenAgainForSignal() {
    const int savedErrno = errno;
    if (taken && !shown && InForeground()) {
        Enter();
        if (wake) wake();
    }
    errno = savedErrno;
}

bool TerminalScreenShown() {
    if (taken && shown && !InForeground()) {
        // In the background without being stopped (bg after Ctrl+Z put the
        // screen back): drawn again once it is brought back (fg continues it).
        return false;
    }
    return taken && shown;
}

bool TerminalScreenChanged() {
    if (!changed) return false;
    changed = 0;
    return true;
}

TerminalSize TerminalScreenSize() {
    struct winsize size {};
    if (ioctl(kTerminal, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return kUnknownSize;
    return {size.ws_col, size.ws_row};
}

void SendToScreen(const std::string& bytes) {
    if (!taken) return;
    pending += bytes;
    SendPendingToScreen();
}

bool SendPendingToScreen() {
    while (pendingSent < pending.size()) {
        const ssize_t written = write(pictures, pending.data() + pendingSent, pending.size() - pendingSent);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;  // the terminal takes no more now (EAGAIN), or is gone
        pendingSent += size_t(written);
    }
    if (pendingSent < pending.size()) return false;
    DropScreenOutput();
    return true;
}

bool ScreenOutputPending() { return pendingSent < pending.size(); }

void DropScreenOutput() {
    pending.clear();
    pendingSent = 0;
}

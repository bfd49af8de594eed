#include "terminal_keys.h"

#include "terminal_screen.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// The signals whose default course ends the process on the spot.
constexpr int kEndingSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
// Ctrl+Z, and the continuation after it.
constexpr int kStopSignals[] = {SIGTSTP, SIGCONT};

struct termios found;  // the settings as found, written before the keys are taken
volatile sig_atomic_t taken = 0;
// The handlers that put the terminal back are installed.
bool handlersHeld = false;
// The keys' terminal: standard input, or the controlling terminal opened for
// them (closed when they are released). Written before the keys are taken.
volatile sig_atomic_t keys = STDIN_FILENO;
bool keysOpened = false;
struct sigaction previousEnding[std::size(kEndingSignals)];
struct sigaction previousStop[std::size(kStopSignals)];

bool InForeground() { return tcgetpgrp(keys) == getpgrp(); }

void PutSettingsBack() {
    if (taken) tcsetattr(keys, TCSANOW, &found);
}

// Reads return at once with what has been typed, a byte or more, or nothing.
void MakeRaw() {
    struct termios raw = found;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(keys, TCSANOW, &raw);
}

// Installed with SA_RESETHAND and SA_NODEFER: the signal raised again here
// takes its default course at once.
void OnEndingSignal(int signal) {
    PutScreenBackForSignal();
    PutSettingsBack();
    raise(signal);
}

void OnStop(int) {
    const int savedErrno = errno;
    PutScreenBackForSignal();
    PutSettingsBack();
    kill(getpid(), SIGSTOP);
    errno = savedErrno;
}

void OnContinue(int) {
    const int savedErrno = errno;
    if (taken && InForeground()) MakeRaw();
    TakeScreenAgainForSignal();
    errno = savedErrno;
}

void Install(int signal, void (*handler)(int), int flags, struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, previous);
}

void PutTerminalBackAtExit() {
    ReleaseTerminalScreen();
    ReleaseTerminalKeys();
}

// The key a sequence's final byte names after ESC [ or ESC O: the arrows
// (A up, B down, C right, D left) and Home (H).
SDLKey KeyOfFinalByte(char final) {
    switch (final) {
    case 'A': return SDLK_UP;
    case 'B': return SDLK_DOWN;
    case 'C': return SDLK_RIGHT;
    case 'D': return SDLK_LEFT;
    case 'H': return SDLK_HOME;
    default: return SDLK_UNKNOWN;
    }
}

// The key of ESC [ NUMBER ~, as VT220 terminals and xterm send them: 1 and
// 7 Home (the console, rxvt), 5 Page Up, 6 Page Down.
SDLKey KeyOfNumber(std::string_view number) {
    if (number == "1" || number == "7") return SDLK_HOME;
    if (number == "5") return SDLK_PAGEUP;
    if (number == "6") return SDLK_PAGEDOWN;
    return SDLK_UNKNOWN;
}

// The key a control sequence names from its parameters and final byte. A
// sequence with a modifier (ESC [ 1 ; 5 H, Ctrl+Home) names none, as before
// for the arrows.
SDLKey KeyOfControlSequence(std::string_view parameters, char final) {
    if (final == '~') return KeyOfNumber(parameters);
    return parameters.empty() ? KeyOfFinalByte(final) : SDLK_UNKNOWN;
}

// Skips the escape sequence that begins at `at` (an ESC); returns the index
// after it and the key it names, if any. A control sequence is ESC [, then
// parameter and intermediate bytes, then one final byte from 0x40 to 0x7E;
// ESC O and one byte is what terminals in application mode send.
size_t TakeEscapeSequence(std::string_view bytes, size_t at, SDLKey& key) {
    key = SDLK_UNKNOWN;
    if (at + 1 >= bytes.size()) return at + 1;
    const char kind = bytes[at + 1];
    if (kind == 'O') {
        if (at + 2 < bytes.size()) key = KeyOfFinalByte(bytes[at + 2]);
        return at + 3;
    }
    if (kind != '[') return at + 2;
    size_t end = at + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    if (end < bytes.size()) key = KeyOfControlSequence(bytes.substr(at + 2, end - at - 2), bytes[end]);
    return end + 1;
}

SDLKey CharacterKey(unsigned char byte) {
    if (byte < 0x20 || byte >= 0x7F) return SDLK_UNKNOWN;
    if (byte >= 'A' && byte <= 'Z') byte = byte - 'A' + 'a';
    return SDLKey(byte);
}

// The terminal the keys come from, or -1 when there is none to take them from.
int KeysTerminal(StandardInput standardInput) {
    if (standardInput == StandardInput::Free) return STDIN_FILENO;
    // The bytes typed on a terminal that is standard input are what is played.
    if (isatty(STDIN_FILENO)) return -1;
    return open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

void CloseKeysTerminal() {
    if (keysOpened) close(keys);
    keysOpened = false;
    keys = STDIN_FILENO;
}

}  // namespace

void PutTerminalBackOnEveryWayOut() {
    static bool exitHookRegistered = false;
    if (!exitHookRegistered) exitHookRegistered = std::atexit(PutTerminalBackAtExit) == 0;
    if (handlersHeld) return;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i)
        Install(kEndingSignals[i], OnEndingSignal, SA_RESETHAND | SA_NODEFER, &previousEnding[i]);
    Install(SIGTSTP, OnStop, 0, &previousStop[0]);
    Install(SIGCONT, OnContinue, 0, &previousStop[1]);
    handlersHeld = true;
}

bool TakeTerminalKeys(StandardInput standardInput) {
    if (taken) return true;
    const int terminal = KeysTerminal(standardInput);
    if (terminal < 0) return false;
    keys = terminal;
    keysOpened = terminal != STDIN_FILENO;
    if (!isatty(keys) || !InForeground() || tcgetattr(keys, &found) != 0) {
        CloseKeysTerminal();
        return false;
    }
    PutTerminalBackOnEveryWayOut();
    taken = 1;
    MakeRaw();
    return true;
}

std::vector<SDLKey> ReadTerminalKeys() {
    if (!taken || !InForeground()) return {};
    // Everything waiting, in one piece, so that no escape sequence is split.
    std::string typed;
    char bytes[256];
    for (ssize_t count; (count = read(keys, bytes, sizeof bytes)) > 0;) {
        typed.append(bytes, size_t(count));
        if (size_t(count) < sizeof bytes) break;
    }
    return KeysFromTerminalBytes(typed);
}

TerminalKeysWatch WatchTerminalKeys() {
    if (!taken) return {-1, false};
    if (!InForeground()) return {-1, true};
    return {int(keys), false};
}

void ReleaseTerminalKeys() {
    PutSettingsBack();
    taken = 0;
    CloseKeysTerminal();
    if (!handlersHeld) return;
    handlersHeld = false;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &previousEnding[i], nullptr);
    for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &previousStop[i], nullptr);
}

std::vector<SDLKey> KeysFromTerminalBytes(std::string_view bytes) {
    std::vector<SDLKey> keys;
    for (size_t at = 0; at < bytes.size();) {
        SDLKey key = SDLK_UNKNOWN;
        if (bytes[at] == '\x1b') {
            at = TakeEscapeSequence(bytes, at, key);
        } else {
            key = CharacterKey(static_cast<unsigned char>(bytes[at]));
            ++at;
        }
        if (key != SDLK_UNKNOWN) keys.push_back(key);
    }
    return keys;
}

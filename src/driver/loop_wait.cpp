#include "loop_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Without the pipe, the longest sleep: a stop request may go unseen that long.
constexpr int kSleepWithoutPipeMs = 250;
constexpr size_t kMostInputs = 4;

int wakeUpPipe[2] = {-1, -1};  // read end, write end; written before any handler runs

void DrainPipe() {
    char bytes[64];
    while (read(wakeUpPipe[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace

bool PrepareSignalWakeUp() {
    if (wakeUpPipe[0] >= 0) return true;
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    wakeUpPipe[0] = ends[0];
    wakeUpPipe[1] = ends[1];
    return true;
}

// A full pipe already holds a wake-up: the failed write loses nothing.
void WakeFromSignal() {
    if (wakeUpPipe[1] < 0) return;
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakeUpPipe[1], &byte, 1);
    errno = savedErrno;
}

bool WaitForInput(int timeoutMs, const int* inputs, size_t count) {
    pollfd watched[kMostInputs + 1];
    nfds_t watchedCount = 0;
    const bool hasPipe = wakeUpPipe[0] >= 0;
    if (hasPipe) watched[watchedCount++] = pollfd{wakeUpPipe[0], POLLIN, 0};
    else if (timeoutMs < 0 || timeoutMs > kSleepWithoutPipeMs) timeoutMs = kSleepWithoutPipeMs;
    const nfds_t firstInput = watchedCount;
    for (size_t i = 0; i < count && i < kMostInputs; ++i)
        if (inputs[i] >= 0) watched[watchedCount++] = pollfd{inputs[i], POLLIN, 0};
    // Interrupted by a signal (EINTR) or not, the loop looks at what is due.
    if (poll(watched, watchedCount, timeoutMs) <= 0) return false;
    if (hasPipe && watched[0].revents) DrainPipe();
    for (nfds_t i = firstInput; i < watchedCount; ++i)
        if (watched[i].revents) return true;
    return false;
}

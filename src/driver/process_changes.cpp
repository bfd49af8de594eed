/*
 * Keeps the stop flag that SIGINT and SIGTERM set, and the exit hook for SDL; the handler only
 * stores a sig_atomic_t and wakes the loop, which does the stopping.
 */
#include "process_changes.h"

#include "loop_wait.h"

#include <SDL.h>

#include <csignal>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
    WakeFromSignal();
}

}  // namespace

bool StopOnSignals() {
    PrepareSignalWakeUp();
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    const bool interrupt = sigaction(SIGINT, &action, nullptr) == 0;
    const bool terminate = sigaction(SIGTERM, &action, nullptr) == 0;
    return interrupt && terminate;
}

bool StopRequested() { return stopRequested != 0; }

void CloseSdlAtExit() {
    // A function-local static is initialized once, so repeated calls register SDL_Quit only one
    // time.
    static const bool registered = std::atexit(SDL_Quit) == 0;
    (void)registered;
}

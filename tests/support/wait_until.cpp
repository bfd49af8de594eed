/*
 * Asks the condition on the steady clock, which wall-clock changes do not move, until it holds or
 * the deadline passes.
 */
#include "wait_until.h"

#include <algorithm>
#include <thread>

namespace testing_support {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
               std::chrono::milliseconds interval) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + deadline;
    while (!condition()) {
        const Clock::time_point now = Clock::now();
        if (now >= end) return false;
        // The sleep is capped at the time left: a 20 ms interval with 7 ms left sleeps 7 ms, so
        // the last ask falls on the deadline.
        std::this_thread::sleep_for(std::min<Clock::duration>(interval, end - now));
    }
    return true;
}

}  // namespace testing_support

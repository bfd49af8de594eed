// Waiting for what a test waits for: a condition asked again and again until
// it holds or a deadline passes, in place of a fixed sleep, which is too
// short on a busy machine and too long on an idle one. Any thread.
#pragma once

#include <chrono>
#include <functional>

namespace testing_support {

// How long a test waits for something that comes within a second or so on an
// idle machine before it calls it missing: a machine busy with other builds
// and tests may take many times as long, and a wait that succeeds costs only
// the time it took.
constexpr std::chrono::milliseconds kPatience{20000};

// Asks `condition` every `interval` until it answers true; false when it
// still has not once `deadline` has passed. It is asked at least once, and
// once more at the deadline.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kPatience,
               std::chrono::milliseconds interval = std::chrono::milliseconds(20));

}  // namespace testing_support

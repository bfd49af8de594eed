// The pace both clocks keep, the live loop's sound card and the render's
// count of frames: a cycle of the loop shows at most one picture, and the
// reading tops the audio queue up while it has room for a small piece.
// Constants only; any thread.
#pragma once

#include <cstdint>

// A cycle of the loop, and the least time between two pictures.
constexpr uint32_t kCycleMs = 60;
// The queue is topped up while it has room for at least this much.
constexpr uint32_t kTopUpBytes = 128;

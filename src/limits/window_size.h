// The sizes the pictures may have: the one range that --size, the arrow
// keys, a window resized with the mouse, fullscreen and a render's pictures
// are all kept within, and that whatever is sized for a whole picture (the
// pixel buffer, the map's columns) is sized by; the limits table holds it.
// Constants only.
#pragma once

#include "play_limits.h"

constexpr int kMinWidth = kSmallestWindow.width;
constexpr int kMinHeight = kSmallestWindow.height;
constexpr int kMaxWidth = kLargestWindow.width;
constexpr int kMaxHeight = kLargestWindow.height;

// The sizes the pictures may have: the one range that --size, the arrow
// keys, a window resized with the mouse, fullscreen and a render's pictures
// are all kept within, and that whatever is sized for a whole picture (the
// pixel buffer, the map's columns) is sized by. Constants only.
#pragma once

constexpr int kMinWidth = 100;
constexpr int kMinHeight = 100;
// An 8K screen's: 7680 x 4320.
constexpr int kMaxWidth = 7680;
constexpr int kMaxHeight = 4320;

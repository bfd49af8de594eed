// A private X server for tests that need a real window: Xvfb started on a free
// display (it picks the number itself) and stopped by its process id, plus the
// few things a test does with a client's window: find it by title, read its
// title and size, resize it as the window system would, take a screenshot as
// RGB pixels and send it key presses and clicks (xdotool).
//
// One XServer per test; it keeps one connection of its own to the server.
// Main test thread only.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "temp_dir.h"
#include "wait_until.h"

namespace testing_support {

// RGB pixels, 3 bytes each, rows top to bottom.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    unsigned char* at(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Writes the picture as NAME.png into `folder`, which is then kept after the
// test, and returns the file's path (or why it could not be written): for
// looking at a failure.
std::string saveScreenshot(TempDir& folder, const RgbImage& image, const std::string& name);

struct WindowSize {
    int width = 0;
    int height = 0;
};

using WindowId = unsigned long;

class XServer {
public:
    // Starts Xvfb with one screen of this size at 24 bits. ok() tells whether it came up.
    explicit XServer(int width = 1024, int height = 768);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return connection_ != nullptr; }
    const std::string& display() const { return display_; }  // ":N"
    // Environment for a client that must open a real window here:
    // DISPLAY, and SDL_VIDEODRIVER=x11 (SDL 1.2 otherwise may fall back to a text driver).
    std::vector<std::string> clientEnv() const;

    // A window anywhere below the root whose name is `title`, or `title` and
    // a space and more; 0 if none turns up within the timeout.
    WindowId findWindow(const std::string& title, std::chrono::milliseconds timeout = kPatience);
    // The window's name (its title) in UTF-8, as window managers read it:
    // _NET_WM_NAME, else WM_NAME; empty when it has none.
    std::string windowName(WindowId window);
    // Width 0 when the window cannot be queried.
    WindowSize windowSize(WindowId window);
    // Asks the X server to give the window this size, as a window manager
    // does when the mouse drags its edge (there is none here); false when
    // the request could not be sent.
    bool resizeWindow(WindowId window, WindowSize size);
    // Empty image when the window cannot be read (unmapped, gone).
    RgbImage screenshot(WindowId window);
    // The whole screen; fullscreen modes draw into a window of their own, so use this for them.
    RgbImage screenshotRoot();
    // Moves the pointer into the window and gives it focus (without a window
    // manager it has none otherwise), then presses and releases each key
    // (xdotool names: "Right", "q", "shift+q"), `gap` apart. False when
    // xdotool failed.
    bool sendKeys(WindowId window, const std::vector<std::string>& keys,
                  std::chrono::milliseconds gap = std::chrono::milliseconds(12));
    // Moves the pointer to (x, y) in the window, gives it focus and clicks
    // the left button there. False when xdotool failed.
    bool click(WindowId window, int x, int y);

private:
    struct Connection;
    std::unique_ptr<Process> server_;
    std::string display_;
    Connection* connection_ = nullptr;
};

}  // namespace testing_support

/*
 * Runs Xvfb as a child process and talks to it through one Xlib connection held in Connection. The
 * constructor gives Xvfb a pipe's write end through -displayfd, reads the display number from the
 * read end, then opens that display. connection_ stays null on any failure, and each query then
 * returns an empty value. Finding a window walks the window tree by name, retried through
 * waitUntil. Screenshots turn each pixel into RGB by its image's channel masks, and keys and
 * clicks go to xdotool run with DISPLAY set.
 */
#include "x_display.h"

#include "png_writer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace testing_support {

// Keeps Xlib's Display type out of the header; XServer owns it through a raw pointer that the
// destructor deletes.
struct XServer::Connection {
    Display* display = nullptr;
};

namespace {

// Queries about windows that have just gone away are expected in tests; the
// default handler would end the whole test program on them.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Reads the display number that Xvfb writes to the -displayfd pipe once it
// accepts connections; empty on timeout or end of file.
std::string readDisplayNumber(int fd, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string number;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fd, POLLIN, 0};
        // Waits in 100 ms steps so the deadline is checked even when nothing arrives; a poll error
        // also just retries.
        if (poll(&entry, 1, 100) <= 0) continue;
        char c = 0;
        // A read of 0 bytes means every write end is closed, which gives empty at once.
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return number;
        number += c;
    }
    return "";
}

// The window's name is the title, or the title followed by a space and more
// (the program tells its progress after its name).
bool titleMatches(const std::string& name, const std::string& title) {
    // rfind at position 0 is a prefix test: title "App" matches "App 40%" but not "Apple".
    return name == title || name.rfind(title + " ", 0) == 0;
}

void findNamedWindows(Display* display, Window parent, const std::string& title, Window& found) {
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return;
    // Depth first, stopping at the first match; found must start at 0 or the walk does nothing.
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (titleMatches(name, title)) found = children[i];
            XFree(name);
        }
        if (!found) findNamedWindows(display, children[i], title, found);
    }
    if (children) XFree(children);
}

// Scales a channel picked out by `mask` to 0..255.
unsigned char channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    // The shift is the mask's lowest set bit; mask 0 is returned above, because this loop would
    // never end for it.
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    unsigned long max = mask >> shift;
    // For a 5-6-5 red mask 0xF800: shift 11 and max 31, so a value of 31 gives 255 and 16 gives
    // 131.
    return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / max);
}

RgbImage readImage(Display* display, Window window) {
    RgbImage result;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return result;
    // XGetImage fails for a window that is not viewable, and the result then stays empty.
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return result;
    result.width = attributes.width;
    result.height = attributes.height;
    // The cast to size_t comes before the multiplication, so large sizes do not overflow int.
    result.rgb.resize(static_cast<size_t>(result.width) * result.height * 3);
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            unsigned char* out = &result.rgb[(static_cast<size_t>(y) * result.width + x) * 3];
            out[0] = channel(pixel, image->red_mask);
            out[1] = channel(pixel, image->green_mask);
            out[2] = channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return result;
}

}  // namespace

std::string saveScreenshot(TempDir& folder, const RgbImage& image, const std::string& name) {
    const std::string path = folder / (name + ".png");
    // On failure the returned text says why, and the folder is not kept.
    if (!writePng(path, image.width, image.height, image.rgb.data())) return "(cannot write " + path + ")";
    folder.keep();
    return path;
}

XServer::XServer(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);  // only the write end goes to Xvfb
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server_ = std::make_unique<Process>(std::vector<std::string>{
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"});
    // The parent's copy of the write end is closed so that, if Xvfb ends, the read sees end of
    // file instead of waiting the full 20 seconds.
    close(fds[1]);
    std::string number = readDisplayNumber(fds[0], std::chrono::seconds(20));
    close(fds[0]);
    // Without a number, display_ stays empty and ok() is false; server_ may still be running and
    // is stopped by the destructor.
    if (number.empty()) return;
    display_ = ":" + number;
    // Xlib's error handler is process-wide, so this covers every connection the test program
    // opens.
    XSetErrorHandler(ignoreXError);
    Display* display = XOpenDisplay(display_.c_str());
    if (!display) return;
    connection_ = new Connection{display};
}

XServer::~XServer() {
    if (connection_) XCloseDisplay(connection_->display);
    delete connection_;
    if (server_) server_->stop();
}

std::vector<std::string> XServer::clientEnv() const {
    return {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11"};
}

std::string XServer::windowName(WindowId window) {
    if (!connection_) return "";
    Display* display = connection_->display;
    // With False the atoms are created when absent, so both are always valid.
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string result;
    // Only UTF8_STRING in 8-bit units is taken. The length 65536 counts 32-bit units, so names up
    // to 256 KiB are read whole.
    if (XGetWindowProperty(display, window, netName, 0, 65536, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        type == utf8 && format == 8 && data)
        result.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    // An empty or missing _NET_WM_NAME falls back to WM_NAME through XFetchName.
    if (!result.empty()) return result;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) result = name;
    if (name) XFree(name);
    return result;
}

bool XServer::resizeWindow(WindowId window, WindowSize size) {
    // X refuses a zero width or height, so such sizes are turned away before any request.
    if (!connection_ || size.width < 1 || size.height < 1) return false;
    XResizeWindow(connection_->display, window, unsigned(size.width), unsigned(size.height));
    // XSync waits until the server has handled the request. Errors from it reach the ignoring
    // handler, so true only means the request was sent.
    XSync(connection_->display, False);
    return true;
}

WindowId XServer::findWindow(const std::string& title, std::chrono::milliseconds timeout) {
    if (!connection_) return 0;
    Display* display = connection_->display;
    Window found = 0;
    // The whole tree is walked again every 50 ms. The result of waitUntil is not needed, as found
    // is still 0 on timeout.
    waitUntil(
        [&] {
            findNamedWindows(display, DefaultRootWindow(display), title, found);
            return found != 0;
        },
        timeout, std::chrono::milliseconds(50));
    return found;
}

WindowSize XServer::windowSize(WindowId window) {
    XWindowAttributes attributes;
    // On failure {} is returned, whose width 0 tells the caller.
    if (!connection_ || !XGetWindowAttributes(connection_->display, window, &attributes)) return {};
    return {attributes.width, attributes.height};
}

RgbImage XServer::screenshot(WindowId window) {
    if (!connection_) return {};
    return readImage(connection_->display, window);
}

RgbImage XServer::screenshotRoot() {
    if (!connection_) return {};
    return readImage(connection_->display, DefaultRootWindow(connection_->display));
}

bool XServer::sendKeys(WindowId window, const std::vector<std::string>& keys, std::chrono::milliseconds gap) {
    std::string id = std::to_string(window);
    // Points at 10,10 inside the window before focusing. --sync makes xdotool wait until focus has
    // arrived before typing, and --delay is in milliseconds.
    std::vector<std::string> argv = {"xdotool", "mousemove", "--window", id, "10", "10",
                                     "windowfocus", "--sync", id, "key", "--delay", std::to_string(gap.count())};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return runCommand(argv, {"DISPLAY=" + display_}).status == 0;
}

bool XServer::click(WindowId window, int x, int y) {
    const std::string id = std::to_string(window);
    // x and y are relative to the window's top left corner; button 1 is the left button.
    return runCommand({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y), "windowfocus",
                       "--sync", id, "click", "1"},
                      {"DISPLAY=" + display_})
               .status == 0;
}

}  // namespace testing_support

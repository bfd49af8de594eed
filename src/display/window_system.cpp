#include "window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

namespace {

// The window's X11 connection and windows; false where there are none.
bool X11Window(SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11 &&
           info.info.x11.display && (info.info.x11.wmwindow || info.info.x11.window);
}

// The window the window manager sees: classic SDL 1.2 draws in a child of
// it; SDL 1.2 over SDL2 has one window and tells only that one.
Window ManagedWindow(const SDL_SysWMinfo& info) {
    return info.info.x11.wmwindow ? info.info.x11.wmwindow : info.info.x11.window;
}

// SDL's lock on its X11 connection, where it has one, while `use` runs.
template <typename Use>
void WithDisplayLocked(const SDL_SysWMinfo& info, Use use) {
    if (info.info.x11.lock_func) info.info.x11.lock_func();
    use(info.info.x11.display);
    XFlush(info.info.x11.display);
    if (info.info.x11.unlock_func) info.info.x11.unlock_func();
}

}  // namespace

bool ClassicSdl() {
    // sdl12-compat reports itself as SDL 1.2.50 and later; classic SDL 1.2
    // ended at 1.2.15.
    constexpr int kFirstCompatPatch = 50;
    const SDL_version* linked = SDL_Linked_Version();
    return linked && linked->major == 1 && linked->minor == 2 && linked->patch < kFirstCompatPatch;
}

void SetWindowTitle(const char* title, const char* iconTitle) {
    SDL_WM_SetCaption(title, iconTitle);
    SDL_SysWMinfo info;
    if (!X11Window(info)) return;
    WithDisplayLocked(info, [&](Display* display) {
        const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        XChangeProperty(display, ManagedWindow(info), name, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
    });
}

void PlaceFullscreenWindow() {
    SDL_SysWMinfo info;
    if (ClassicSdl() || !X11Window(info)) return;
    WithDisplayLocked(info, [&](Display* display) { XMoveWindow(display, ManagedWindow(info), 0, 0); });
}

bool WindowSystemSize(int& width, int& height) {
    SDL_SysWMinfo info;
    if (!X11Window(info)) return false;
    XWindowAttributes attributes{};
    Status asked = 0;
    WithDisplayLocked(info, [&](Display* display) {
        asked = XGetWindowAttributes(display, ManagedWindow(info), &attributes);
    });
    if (!asked) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

/*
 * Opens its own connection to the named display, sends the close message straight to the window,
 * and waits on the server before closing that connection.
 */
#include "window_close_request.h"

#include <X11/Xlib.h>

bool sendCloseRequest(const std::string& displayName, unsigned long window) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    // Flushes the queued event to the server, so it is delivered before the connection closes.
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

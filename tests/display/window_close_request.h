// Asks a client's window to close the way a window manager does: a
// WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. Kept apart from the
// tests because Xlib's macros clash with the test framework's names.
#pragma once

#include <string>

// False when the display cannot be opened or the message cannot be sent.
bool sendCloseRequest(const std::string& display, unsigned long window);

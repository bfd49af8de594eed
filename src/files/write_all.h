// Writing a whole buffer to a descriptor, however many pieces the descriptor
// takes it in, starting again where a signal cut a write short, so that a
// signal (Ctrl+C's handler) never costs the bytes. Async-signal-safe: the
// standard error filter and the terminal's restoring handlers use it.
//
// Any thread; nothing is kept between calls.
#pragma once

#include <cstddef>

// Writes `length` bytes at `bytes` to `descriptor`; stops early only when a
// write fails for another reason than a signal, or takes nothing.
void WriteAll(int descriptor, const char* bytes, size_t length);

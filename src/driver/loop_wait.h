// The main loop's sleep between cycles. A cycle does what is due and then
// sleeps until the next thing it must do (LoopWake says when), or until
// input comes sooner: a window event or a key typed on the terminal (their
// descriptors, which the caller passes), or a signal that ends the run.
//
// The signal wake-up is a pipe that the stop signals' handler writes a byte
// to: a signal may be delivered to any of the process's threads, and only
// the main thread's poll would be interrupted by it, so the pipe is what
// wakes the main thread wherever the signal lands. The pipe is kept for the
// life of the process.
//
// Threads: PrepareSignalWakeUp and WaitForInput on the main thread;
// WakeFromSignal from a signal handler, on any thread.
#pragma once

#include <cstddef>

// Makes the pipe; false when none could be had, and WaitForInput then sleeps
// no longer than a quarter of a second at a time, so that a stop request is
// still seen within a second. Harmless to repeat.
bool PrepareSignalWakeUp();
// Wakes the main thread's WaitForInput at once, or makes its next one return
// at once. Async-signal-safe: one write to the pipe, errno kept.
void WakeFromSignal();
// Sleeps for at most `timeoutMs` (negative: with no limit), and less when
// one of the `count` descriptors in `inputs` becomes readable (-1 entries are
// left out) or a signal wakes it. True when an input is readable. Takes the
// signal's bytes out of the pipe, never the inputs' bytes.
bool WaitForInput(int timeoutMs, const int* inputs, size_t count);

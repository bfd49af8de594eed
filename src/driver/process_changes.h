// Every change this program makes to the process as a whole, in one place.
// The driver makes them at start-up, and each is undone on every way out (q,
// the end of the list, Ctrl+C, kill, a crash, exit), or is meant to last as
// long as the process:
//   - SIGINT and SIGTERM end the run as q does: their handler sets a flag
//     that the loop reads once a cycle and wakes the loop (loop_wait.h). A
//     render reads the same flag each cycle and completes its file with
//     what it has made (render.h).
//     Installed once the paths are checked; they last until the process ends.
//   - SDL is shut down at exit in a live run, however the process ends
//     through exit, so a fullscreen mode never outlives it (a render starts
//     no video, and leaves SDL alone).
//   - FFmpeg's log is kept off the terminal, for a render: its errors become
//     the reasons the video writer gives (QuietVideoLibraries, called here;
//     video_file_writer.h).
//   - The terminal's mode while its keys are taken, put back on every way
//     out and while Ctrl+Z has the process stopped (terminal_keys.h).
//   - The terminal's screen while the pictures are drawn on it: the
//     alternate screen, the cursor hidden, wrapping off, SIGWINCH's handler,
//     and the lines said meanwhile held (terminal_screen.h); put back by the
//     same handlers and exit hook as the terminal's mode.
//   - XSync, defined ahead of the X library so that key presses survive a
//     change of video mode (x11_key_events.cpp: a symbol of the program
//     itself, linked in as an object file, not through a library).
//   - Standard error's filter (quiet_sound_libraries.h): put in place by
//     main before any other thread starts, for the life of the process;
//     with it, /dev/null as the standard error of every child process (a
//     sound server that PulseAudio's client library starts).
//   - The sound libraries' reporters (the same header): the one change made
//     below the driver, by the audio module before each start of PortAudio,
//     since a library loaded since the last start must be quieted again.
// Their tests: loop_wake_test (the signal's wake-up), program_test (Ctrl+C
// and kill end the run; the XSync override takes effect), x11_key_events_test,
// terminal_keys_test, program_terminal_test and program_terminal_pictures_test
// (the terminal put back),
// audio_test (standard error's filter).
//
// Main thread, at start-up; StopRequested may be read at any time.
#pragma once

// Ctrl+C and kill end the run as q does: installs the handlers (before SDL
// starts its video, which then leaves these signals alone) and the pipe that
// wakes the loop. False when a handler could not be installed; the default
// action, which ends the process at once, then stays.
bool StopOnSignals();
// True once SIGINT or SIGTERM has come.
bool StopRequested();
// SDL_Quit at exit, once however often it is asked.
void CloseSdlAtExit();

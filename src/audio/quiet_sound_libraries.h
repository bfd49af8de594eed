// Keeps the sound libraries' own diagnostics off the terminal.
//
// ALSA's library reports every underrun it recovers from, and PortAudio's
// ALSA layer traces each failing step ("Expression '...' failed in ...")
// when a device breaks. The program reports what matters in its own words,
// so these lines are dropped: ALSA's through its error handler, PortAudio's
// by a filter on the process's standard error stream that lets every other
// line through unchanged.
//
// Main thread, before the first PortAudio call; installing twice does nothing.
// Both stay in place for the life of the process.
#pragma once

void QuietSoundLibraries();

// True for a line that PortAudio's failure trace writes; exposed for tests.
bool IsSoundLibraryNoise(const char* line, unsigned long length);

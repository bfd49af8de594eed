// Keeps the sound libraries' own diagnostics off the terminal, each at the
// place where the library writes it, and lets every other line through.
//
// What they print, and where it is stopped:
// - ALSA's library and its plugins (pulse, jack, oss, usb_stream ...) report
//   every underrun they recover from and, while PortAudio looks for devices,
//   every device of the configuration that cannot be opened ("ALSA lib
//   pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM ..."): through ALSA's
//   error handler, which is replaced by one that keeps nothing.
// - JACK, which PortAudio and ALSA's jack plugin load, reports each failed
//   connection to a JACK server ("Cannot connect to server socket ...",
//   "jack server is not running or cannot be started") through its error
//   and information functions, which are replaced by ones that keep nothing.
//   The program does not link JACK: its functions are looked up by name in
//   what the process has loaded, so nothing happens where it is missing.
// - PortAudio's ALSA layer traces each failing step ("Expression '...'
//   failed in ...") with one formatted print on stdio's stderr, and
//   PulseAudio's client library, run by another user than the one whose
//   folders the environment names, says "Failed to create secure directory
//   (...): Permission denied", "XDG_RUNTIME_DIR (...) is not owned by us"
//   or "Failed to load cookie file from cookie: ..." the same way: the
//   process's stderr stream is replaced by a filter that drops those lines
//   and writes every other line unchanged, whole, to descriptor 2.
// - PulseAudio's client library, finding no server, starts one of the
//   user's own ("pulseaudio --start"): that process writes its lines ("E:
//   [pulseaudio] core-util.c: Failed to create secure directory ...", when
//   run by another user) straight to the descriptor it inherits, past the
//   filter. Every child of this process starts with /dev/null as its
//   standard error: the program starts none of its own, so every fork is a
//   library's.
// All of them write through these paths here (Debian 12: PortAudio 19.6,
// alsa-lib 1.2.8, JACK 2, PulseAudio 16.1). Descriptor 2 itself is never
// moved in this process, so a line of any thread reaches standard error.
//
// This module is the one place that changes standard error (the stream
// stdio's stderr names) and the libraries' reporters, for the life of the
// process: the filter keeps no line of its own back (a line is written as
// soon as it is whole, and exit flushes it like every stream), so there is
// nothing to put back on the way out. The stream is replaced before any
// other thread starts, so no thread ever writes to it while it changes;
// every line of any thread goes through the filter, under stdio's lock.
#pragma once

// Once, at the start of the process, before any other thread starts:
// replaces stdio's stderr with the filter, and gives every child process
// /dev/null as its standard error (pthread_atfork). Later calls do nothing.
// Without it the libraries' trace lines reach standard error.
void FilterStandardError();
// Main thread, before each Pa_Initialize. The first call installs ALSA's
// handler; every call silences JACK again, in case it was loaded (by a
// plugin) only since the last one.
void QuietSoundLibraries();

// True for a line that PortAudio's failure trace, or one of PulseAudio's
// lines above, begins with; exposed for tests.
bool IsSoundLibraryNoise(const char* line, unsigned long length);
// Whether JACK's reporters have been replaced: false where the process has
// not loaded JACK. For tests.
bool JackIsQuiet();

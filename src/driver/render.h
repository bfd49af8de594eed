// The render: a run that plays the list into a video file (--render FILE)
// instead of a window and a sound card, as fast as the machine allows. No
// window opens and no sound device: SDL's video and PortAudio are never
// started. Everything else is the live run's: the walk, the list rules and
// the reading (player.h), the audio queue and the one place device samples
// are made (DataAudio::FillOutput, the sound card's own call), the video
// queue, the picture styles and the strip, drawn by the same presentation
// code into an off-screen surface of the window's size.
//
// What paces it is the render's own clock: sound frames handed to the file.
// Each cycle of the live loop's length plays that much sound, in whole
// device buffers, and shows what the live loop would show in that cycle: a
// new picture goes into the file only when the picture or the strip
// changes, at the clock's time. It ends after --seconds of sound, or at the
// end of the list once the last sound is played out; it never plays
// underrun silence, but waits for the walk when it catches up with it, and
// for a stream (standard input) that has nothing yet.
//
// With --record the sound also goes into a sound file, opened with the
// video file and completed with it.
//
// Progress goes to standard error once a second, and one line at the end
// to standard output; exit status 0. Any failure (the file or the recording
// cannot be written, the name has no known extension, nothing to play, only
// empty files, no surface for the pictures) is one line and status 1, with
// no file left under either name. A file already there is replaced only
// with -y, and only once the new one is complete. Ctrl+C or kill stops the
// render and keeps what it made: both files are completed as at the end,
// one line says how much they hold, and the status is 1 (stopped before any
// sound was made, it is a failure as above).
//
// Main thread only.
#pragma once

#include <functional>

#include "play_options.h"
#include "player.h"

// Renders the player's list into options.render; returns the exit status.
// Once Ctrl+C or kill asks it to stop (process_changes.h), the run completes
// the file with what it has rendered.
// The walk is started by `startWalk` once the file is open, so that a render
// that cannot even begin ends before any other thread runs.
int RenderToFile(Player& p, const PlayOptions& options, const std::function<void()>& startWalk);

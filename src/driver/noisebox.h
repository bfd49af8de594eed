// The player's entry: walks the paths in order (else "/") and plays every
// regular file it finds as sound and pictures, as the options say, until q or
// the end of the list, or, with --render, into a video file. Returns the
// program's exit status: 1 for a live run, 0 for a render that is complete.
#pragma once

#include "play_options.h"

int SDL_main(const PlayOptions& options);

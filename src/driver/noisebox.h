// The player's entry: walks the paths in order (else "/") and plays every
// regular file it finds as sound and pictures, as the options say, until q or
// the end of the list. Always returns 1, the program's exit status.
#pragma once

#include "play_options.h"

int SDL_main(const PlayOptions& options);

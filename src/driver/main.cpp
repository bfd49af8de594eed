// The process entry. SDL 1.2 brings no start-up shell of its own on Linux:
// this one reads the config file and the command line first (help, version,
// bad options and files that would be written over are answered here,
// without starting SDL), then runs the player with the options and ends with its result.
#include "command_line.h"
#include "config_file.h"
#include "noisebox.h"
#include "quiet_sound_libraries.h"

#include <cstdlib>

int main(int argc, char** argv) {
    CommandLine line = ReadOptions(argc, argv);
    RefuseFilesThatExist(line);
    if (line.request != Request::Play) return AnswerWithoutPlaying(line);
    // Here no other thread runs yet, which might write to standard error
    // while it is replaced.
    FilterStandardError();
    std::exit(SDL_main(line.options));
}

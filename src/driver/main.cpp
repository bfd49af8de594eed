// The process entry. SDL 1.2 brings no start-up shell of its own on Linux:
// this one reads the command line first (help, version and bad options are
// answered here, without starting SDL), says in one line why a directory
// that cannot be walked cannot be, then runs the player with the options and
// ends with its result.
#include "command_line.h"
#include "noisebox.h"

#include <cstdlib>

int main(int argc, char** argv) {
    const CommandLine line = ParseCommandLine(argc, argv);
    if (line.request != Request::Play) return AnswerWithoutPlaying(line);
    // An unwalkable directory still plays as the program always has: an
    // empty list, "last item reached" and status 1; the line above says why.
    CheckWalkable(line.options.paths.empty() ? "/" : line.options.paths.front());
    std::exit(SDL_main(line.options));
}

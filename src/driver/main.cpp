// The process entry. SDL 1.2 brings no start-up shell of its own on Linux:
// this one reads the options first (help, version and unknown options are
// answered here, without starting SDL), says in one line why a directory
// that cannot be walked cannot be, then calls SDL_main with the directory as
// argv[1] (none: the default root) and ends with its result.
#include "command_line.h"
#include "noisebox.h"

#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const CommandLine line = ParseCommandLine(argc, argv);
    if (line.request != Request::Play) return AnswerWithoutPlaying(line);
    // An unwalkable directory still plays as the program always has: an
    // empty list, "last item reached" and status 1; the line above says why.
    CheckWalkable(line.root.value_or("/"));
    std::vector<char*> arguments{argv[0]};
    std::string root = line.root.value_or("");
    if (line.root) arguments.push_back(root.data());
    arguments.push_back(nullptr);
    std::exit(SDL_main(static_cast<int>(arguments.size()) - 1, arguments.data()));
}

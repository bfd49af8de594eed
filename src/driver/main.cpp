// SDL 1.2 brings no start-up shell of its own on Linux: this entry point calls
// SDL_main with the command line unchanged and ends with its result.
#include "noisebox.h"

#include <cstdlib>

int main(int argc, char** argv) { std::exit(SDL_main(argc, argv)); }

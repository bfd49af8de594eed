// The program's entry: scans the tree below argv[1] (else "/") and plays every
// regular file it finds as sound and pictures until q or the end of the list.
// Always returns 1, the program's exit status.
#pragma once

int SDL_main(int argc, char** argv);

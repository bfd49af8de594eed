// The place a live run stopped at, kept for the next run given the same
// paths that asks to go on from it (--resume): the file the picture on
// screen showed, where in it that picture began (down to a whole picture),
// and the file that followed it in the list, for when it is gone.
//
// One small file per set of paths, in $XDG_STATE_HOME/noisebox/ (else
// ~/.local/state/noisebox/), named by a hash of the paths' absolute forms;
// it holds those paths too, so that two sets of paths that share a hash are
// told apart. Every path in it is absolute, so that a run from another
// folder finds the same place.
//
// Pure functions over plain values, but for the state folder, which is
// read from the environment; any thread.
#pragma once

#include "play_options.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct KeptPlace {
    std::vector<std::string> roots;  // KeptRoots of the run that stopped
    std::string file;                // the file it stopped in, absolute
    uint64_t byte = 0;               // where in that file to go on from
    std::string next;                // the file after it in the list, absolute; "" for none
};

// `path` made absolute against `folder` (an absolute path: the working
// folder), written plainly: no empty or "." part, no "/" at the end. ".."
// stays as it is: what it leads to depends on the links above it.
std::string AbsolutePath(const std::string& path, const std::string& folder);

// What names a set of runs: each path given ("/" when none, and no list)
// and each list of paths, absolute, in the order given; a list is marked
// as one, and standard input ("-") is kept as it is.
std::vector<std::string> KeptRoots(const PlayOptions& options, const std::string& folder);

// The folder the places are kept in, from XDG_STATE_HOME and HOME as the
// environment gives them (either may be null); "" when neither names one.
std::string StateFolder(const char* stateHome, const char* home);
// The name of the file that keeps the place of the runs given `roots`:
// "place-" and 16 hexadecimal digits.
std::string PlaceFileName(const std::vector<std::string>& roots);

// The file's bytes, and back; false for bytes that are not a kept place.
std::string EncodePlace(const KeptPlace& place);
bool DecodePlace(std::string_view bytes, KeptPlace& place);

// `place` down to a whole number of pictures of `pictureBytes`, then of
// sample frames of `frameBytes`, counted from the file's first byte.
uint64_t PictureStart(uint64_t place, uint64_t pictureBytes, uint64_t frameBytes);

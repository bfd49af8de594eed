// Which of the command line's paths are walked, and by which rule the listed
// paths are played (play_order.h). Each path is checked once, before the walk
// starts; one that cannot be walked is told in one line ("noisebox: cannot
// walk PATH: REASON") and left out, and the others are walked in the order
// given. One directory alone (or no path: "/") plays with the list's first
// and last paths skipped, as the program always has; a file, or several
// paths, play every regular file found.
//
// Main thread, at start-up; keeps no state.
#pragma once

#include <string>
#include <vector>

#include "play_order.h"

struct PlayRoots {
    std::vector<std::string> paths;  // the paths that can be walked, in the order given
    ListEnds ends = ListEnds::Skipped;
};

// The roots of the walk for the command line's paths, saying one line on
// standard error for each path that cannot be walked.
PlayRoots ChoosePlayRoots(const std::vector<std::string>& commandLinePaths);

// Why `path` cannot be walked, as the line says it; "" when it can. A
// directory must be readable and searchable, a regular file readable; a
// symbolic link is not followed, and anything else is neither.
std::string WhyNotWalkable(const std::string& path);

// Which of the user's paths are walked, and by which rule the listed paths
// are played (play_order.h). Each path is checked once, before the walk
// starts; one that cannot be walked is told in one line ("noisebox: cannot
// walk PATH: REASON") and left out, and the others are walked in the order
// given. One directory alone (or no path: "/") plays with the list's first
// and last paths skipped, as the program always has, unless -a asks for
// them too; a file, or several paths, play every regular file found.
//
// A symbolic link given as a path is refused, or with -H followed to what it
// leads to; every path the user gives goes through WhyNotWalkable here and
// through StatRoot in the walk (tree_walker.h), by the same rule.
//
// Main thread, at start-up; keeps no state.
#pragma once

#include <string>
#include <vector>

#include "play_order.h"
#include "tree_walker.h"

// How the user's paths are taken.
struct PathRules {
    RootLinks links = RootLinks::NotFollowed;       // -H: RootLinks::Followed
    ListEnds oneDirectoryEnds = ListEnds::Skipped;  // -a: ListEnds::Played
};

struct PlayRoots {
    std::vector<std::string> paths;  // the paths that can be walked, in the order given
    ListEnds ends = ListEnds::Skipped;
};

// The roots of the walk for the user's paths, saying one line on standard
// error for each path that cannot be walked.
PlayRoots ChoosePlayRoots(const std::vector<std::string>& givenPaths, const PathRules& rules = {});

// Why `path` cannot be walked, as the line says it; "" when it can. A
// directory must be readable and searchable, a regular file readable; a
// symbolic link is not followed (with RootLinks::Followed, what it leads to
// is looked at instead), and anything else is neither.
std::string WhyNotWalkable(const std::string& path, RootLinks links = RootLinks::NotFollowed);

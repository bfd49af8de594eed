// Which of the user's paths and lists of paths are walked or read, and by
// which rule the listed paths are played (play_order.h). Each path is checked
// once, by RootChecker::Admit: the command line's before the walk starts,
// each path of a list of paths (--files-from) as the scanner reads it. One
// that cannot be walked is told in one line ("noisebox: cannot walk PATH:
// REASON") and left out, and the others are walked in the order given, each
// list in its place among the paths. One directory alone (or no path and no
// list: "/") plays with the list's first and last paths skipped, as the
// program always has, unless -a asks for them too; anything else plays every
// path listed.
//
// A symbolic link given as a path, on the command line or in a list, is
// refused, or with -H followed to what it leads to; every path the user
// gives goes through WhyNotWalkable here and through StatRoot in the walk
// (tree_walker.h), by the same rule.
//
// Standard input is one stream: it may be played once ("-") or read as one
// list of paths ("--files-from -"); a second use is told in one line.
//
// Threads: the main thread chooses the roots at start-up; the scanner thread
// then checks the listed paths through the same checker, which the driver
// keeps for the life of the process.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "flist.h"
#include "play_options.h"
#include "play_order.h"
#include "tree_walker.h"

// How the user's paths are taken.
struct PathRules {
    RootLinks links = RootLinks::NotFollowed;       // -H: RootLinks::Followed
    ListEnds oneDirectoryEnds = ListEnds::Skipped;  // -a: ListEnds::Played
};

// The rules the command line asks for.
PathRules PathRulesOf(const PlayOptions& options);

class RootChecker {
public:
    explicit RootChecker(const PathRules& rules = {}) : rules_(rules) {}

    // Whether `path` can be walked or played, by the rules; when not, says
    // why in one line. "-" is standard input, while it has not been taken.
    bool Admit(const std::string& path);
    // Whether the list of paths `file` can be read ("-": standard input, while
    // it has not been taken); when not, says why in one line.
    bool AdmitList(const std::string& file);
    // Whether standard input is played or read as a list of paths.
    bool StandardInputTaken() const { return standardInput_.load() != Use::Free; }
    const PathRules& Rules() const { return rules_; }

private:
    enum class Use { Free, Played, Listed };
    // Takes standard input for `use`; false, with the reason, when it is taken.
    bool TakeStandardInput(Use use, std::string& reason);

    const PathRules rules_;
    std::atomic<Use> standardInput_{Use::Free};
};

struct PlayRoots {
    std::vector<ScanRoot> roots;  // the paths that can be walked and the lists, in the order given
    ListEnds ends = ListEnds::Skipped;
};

// The roots of the walk for the command line's paths and lists, by the
// checker's rules, saying one line on standard error for each that cannot be
// walked or read.
PlayRoots ChoosePlayRoots(const PlayOptions& options, RootChecker& checker);
// The same for paths alone, with a checker of its own.
PlayRoots ChoosePlayRoots(const std::vector<std::string>& givenPaths, const PathRules& rules = {});

// Why `path` cannot be walked, as the line says it; "" when it can. A
// directory must be readable and searchable; a regular file, a device or a
// FIFO readable; a symbolic link is not followed (with RootLinks::Followed,
// what it leads to is looked at instead), and a socket is not played.
std::string WhyNotWalkable(const std::string& path, RootLinks links = RootLinks::NotFollowed);

// Which of the command line's paths and lists of paths are walked or read,
// and by which rule the listed paths are played (play_order.h). Each path is
// checked once, by RootChecker::Admit: the command line's before the walk
// starts, each path of a list of paths (--files-from) as the scanner reads
// it. One that cannot be walked is told in one line ("noisebox: cannot walk
// PATH: REASON") and left out, and the others are walked in the order given,
// each list in its place among the paths. One directory alone (or no path
// and no list: "/") plays with the list's first and last paths skipped, as
// the program always has; anything else plays every path listed.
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

class RootChecker {
public:
    // Whether `path` can be walked or played; when not, says why in one line.
    // "-" is standard input, while it has not been taken.
    bool Admit(const std::string& path);
    // Whether the list of paths `file` can be read ("-": standard input, while
    // it has not been taken); when not, says why in one line.
    bool AdmitList(const std::string& file);
    // Whether standard input is played or read as a list of paths.
    bool StandardInputTaken() const { return standardInput_.load() != Use::Free; }

private:
    enum class Use { Free, Played, Listed };
    // Takes standard input for `use`; false, with the reason, when it is taken.
    bool TakeStandardInput(Use use, std::string& reason);

    std::atomic<Use> standardInput_{Use::Free};
};

struct PlayRoots {
    std::vector<ScanRoot> roots;  // the paths that can be walked and the lists, in the order given
    ListEnds ends = ListEnds::Skipped;
};

// The roots of the walk for the command line's paths and lists, saying one
// line on standard error for each that cannot be walked or read.
PlayRoots ChoosePlayRoots(const PlayOptions& options, RootChecker& checker);
// The same for paths alone, with a checker of its own.
PlayRoots ChoosePlayRoots(const std::vector<std::string>& commandLinePaths);

// Why `path` cannot be walked, as the line says it; "" when it can. A
// directory must be readable and searchable; a regular file, a device or a
// FIFO readable; a symbolic link is not followed, and a socket is not played.
std::string WhyNotWalkable(const std::string& path);

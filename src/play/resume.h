// Going on from where the last run given the same paths stopped (--resume),
// and keeping where this one stops (kept_place.h says what is kept, and
// where).
//
// With --resume the kept file is looked for among the paths the walk lists,
// as they come: play does not start before it is found, and the files
// listed before it are passed over without a byte of them played. It then
// plays from the kept byte: the start of the picture that was on screen,
// down to a whole picture, which the title tells as it tells any place
// (without pictures, the byte that was being heard, down to a whole sample
// frame).
// A kept file that is gone plays on from the file that followed it, from its
// start; one that no longer reaches the kept byte plays from its start; when
// neither is there, or the walk ends without finding it, play starts from
// the first file. Each of these is told in one line.
//
// Every live run keeps its place when it is stopped (q, the close button,
// Ctrl+C or kill), with --resume or without: a run with --resume goes on
// from the last run, whichever it was. A run that plays to the end of the
// list leaves nothing kept: the next --resume starts from the first file.
// Nothing is kept of a stream (standard input, a pipe, a character device),
// which has no place to go back to. The file is replaced whole, so that two
// runs that stop at once leave the place of the one that stopped last.
//
// Main thread only.
#pragma once

#include "play_options.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct Player;

// The search for the kept file in the list, and where in it play starts.
struct ResumeSearch {
    bool searching = false;
    std::string target;      // the file looked for, absolute
    std::string targetName;  // its last part, which a listed path must end with
    std::string folder;      // the working folder, against which listed paths are made absolute
    uint64_t byte = 0;       // where in it play starts
    size_t looked = 0;       // the paths of the list looked at so far
    std::optional<size_t> found;  // where it stands in the list
    // Once play has been sent there: the path as listed, and the byte it
    // starts at, until it opens.
    std::string startPath;
    std::optional<uint64_t> startByte;
};

// With --resume: reads the place kept for the run's paths, and starts
// looking for its file. Before the walk starts.
void StartResume(Player& p, const PlayOptions& options);
// One look at the paths listed since the last: true once the search is over
// and the first file may be picked (the play order then hands out the kept
// file next); false while the walk has yet to list it, and while it is the
// last path listed, which the rule that leaves a lone folder's ends out
// would take for the end.
bool ResumeSearched(Player& p);
// A file has just opened: when it is the first since the search, and the
// one found, play moves to the kept byte, as a seek would.
void StartAtKeptByte(Player& p);

// How the run ended, for what is kept of it.
enum class RunEnd { Stopped, ListEnded, NothingPlayed };
// At the end of a live run: keeps the place of a run stopped by the user,
// forgets the place at the end of the list. A place that cannot be kept is
// told in one line when the run was given --resume.
void KeepPlace(Player& p, const PlayOptions& options, RunEnd end);

// PlayOrder: which of the listed paths are played, in which order, and when
// play has reached the end of the list. Two rules, chosen by the command line
// (play_roots.h says which):
//
//   ListEnds::Skipped  a run given one directory (or none: "/"), as the
//                      program has always played: the list's first path is
//                      never played, and play ends on reaching the last path
//                      found so far, without playing it, even while the walk
//                      goes on. The first path is handed out only once three
//                      paths are listed or the walk has ended, so that a walk
//                      that has found two so far does not end the run.
//   ListEnds::Played   any other run (a file, or several paths): every listed
//                      path is played, the first and the last included; when
//                      play catches up with the walk it waits for the next path,
//                      and ends only once the walk has ended.
//
// Under ListEnds::Skipped, play that catches up with a walk still going on
// ends there as the program always has (AtTheWalk::End): a live run, paced by
// the sound card, seldom gets that far. A render reads many times faster
// than real time and would end early, at wherever the walk happened to be:
// it waits for the walk to list more paths or to end (AtTheWalk::Wait), so
// that it plays what a live run plays when the walk keeps ahead.
//
// Main thread only: it moves the list's cursor, which belongs to that thread.
#pragma once

#include <cstddef>
#include <string>

#include "path_store.h"

class Flist;

enum class ListEnds { Skipped, Played };
enum class AtTheWalk { End, Wait };

// What the next turn brings: a path to play, nothing yet (the walk may still
// list one), or the end of play.
enum class Turn { Path, NotYet, End };

class PlayOrder {
public:
    PlayOrder(Flist& list, ListEnds ends, AtTheWalk atTheWalk = AtTheWalk::End)
        : list_(list), ends_(ends), atTheWalk_(atTheWalk) {}

    // The next path to play, into `path` when the turn is Turn::Path. Once
    // Turn::End has come, every later call brings it again.
    Turn Next(std::string& path);
    // Going back: the path before the one at list index `from` (a path
    // handed out already), into `path`; the first path to play, when `from`
    // is that one. The turns after it go on from there, as the list has it,
    // without a new walk. False, with nothing changed, before the first turn
    // and after the end.
    bool Back(size_t from, std::string& path);
    // Before the first turn: the turns start at the path at list index
    // `index` (one listed already), as if those before it had been handed
    // out; under ListEnds::Skipped, never before the path the rule plays
    // first.
    void StartAt(size_t index);
    // Where in the list the path handed out last stands.
    size_t LastIndex() const { return ends_ == ListEnds::Skipped ? handedOut_ : handedOut_ - 1; }
    // True when the path handed out last is the first the order plays.
    bool AtFirst() const { return handedOut_ > 0 && LastIndex() == FirstIndex(); }
    // How the path last handed out came into the list: named as a root, or
    // found by a walk.
    PathOrigin Origin() const { return origin_; }
    // True when the walk has ended having listed paths, all of which the
    // rule left out: under ListEnds::Skipped, one or two paths, the list's
    // first and last.
    bool OnlyEndsListed();

private:
    // Where in the list the first path to play stands: under
    // ListEnds::Skipped, turn k hands out the path at index k; under
    // ListEnds::Played, the one at k - 1.
    size_t FirstIndex() const { return ends_ == ListEnds::Skipped ? 1 : 0; }
    Turn NextSkippingEnds(std::string& path);
    Turn NextOfAll(std::string& path);

    Flist& list_;
    const ListEnds ends_;
    const AtTheWalk atTheWalk_;
    size_t handedOut_ = 0;
    bool ended_ = false;
    PathOrigin origin_ = PathOrigin::Walked;
};

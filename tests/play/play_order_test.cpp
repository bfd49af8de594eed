// Which paths a run walks and which listed paths it plays: the command line's
// paths checked into roots with their rule, and the play order over a real
// file list, against the plain walk of the same trees.
#include "child.h"
#include "flist.h"
#include "flist_test_support.h"
#include "plain_walk.h"
#include "play_order.h"
#include "play_roots.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using flist_testing::makeDirectory;
using flist_testing::makeFifo;
using flist_testing::makeFile;
using flist_testing::makeLink;
using testing_support::plainWalk;
using testing_support::TempDir;

namespace {

// Every path the order hands out until it ends; stops at `limit` turns.
std::vector<std::string> playedPaths(PlayOrder& order, int limit = 100) {
    std::vector<std::string> played;
    std::string path;
    for (Turn turn; limit-- > 0 && (turn = order.Next(path)) != Turn::End;) {
        EXPECT_EQ(turn, Turn::Path) << "the walk has ended: nothing can be awaited";
        if (turn == Turn::Path) played.push_back(path);
    }
    return played;
}

// The list, given `roots` and scanned to the end: what an order is made over.
Flist& scanned(Flist& list, const std::vector<std::string>& roots) {
    list.Run(roots);
    list.waitForScan();
    return list;
}

std::vector<std::string> between(const std::vector<std::string>& paths) {
    if (paths.size() < 3) return {};
    return std::vector<std::string>(paths.begin() + 1, paths.end() - 1);
}

// One directory alone: the list's first and last paths are not played, so a
// tree of fewer than three files plays nothing. Every other run plays all.
TEST(PlayOrder, OneDirectorySkipsTheListsEndsEveryOtherRunPlaysAll) {
    TempDir dir;
    for (int files : {0, 1, 2, 3, 5}) {
        const std::string tree = dir / ("tree" + std::to_string(files));
        makeDirectory(tree);
        for (int i = 0; i < files; ++i) makeFile(tree + "/f" + std::to_string(i));
    }
    makeFile(dir / "loose");
    const std::string three = dir / "tree3", five = dir / "tree5", loose = dir / "loose";
    auto joined = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Row {
        std::string name;
        std::vector<std::string> roots;
        ListEnds ends;
        std::vector<std::string> played;
    };
    std::vector<Row> rows;
    for (int files : {0, 1, 2, 3, 5}) {
        const std::string tree = dir / ("tree" + std::to_string(files));
        rows.push_back({"one directory of " + std::to_string(files), {tree}, ListEnds::Skipped, between(plainWalk(tree))});
    }
    rows.push_back({"a file alone", {loose}, ListEnds::Played, {loose}});
    rows.push_back({"a directory of one file", {dir / "tree1"}, ListEnds::Played, plainWalk(dir / "tree1")});
    rows.push_back({"two directories and a file", {three, loose, five}, ListEnds::Played,
                    joined(joined(plainWalk(three), {loose}), plainWalk(five))});
    rows.push_back({"an empty directory among others", {dir / "tree0", loose}, ListEnds::Played, {loose}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Flist list;
        PlayOrder order(scanned(list, row.roots), row.ends);
        EXPECT_EQ(playedPaths(order), row.played);
        std::string path;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(order.Next(path), Turn::End) << "the end must last";
    }
}

// While the walk has listed nothing and goes on, no rule may end play or move
// the list's cursor: the paths listed later are all played, the first one
// included (a cursor moved on while waiting would pass over it).
TEST(PlayOrder, WhileTheWalkGoesOnNothingYetThenEveryPathListed) {
    TempDir dir;
    for (int i = 0; i < 4; ++i) makeFile(dir / ("f" + std::to_string(i)));
    const std::vector<std::string> order = plainWalk(dir.path());
    for (ListEnds ends : {ListEnds::Skipped, ListEnds::Played}) {
        SCOPED_TRACE(ends == ListEnds::Skipped ? "one directory" : "every path");
        Flist list;  // not yet walking: the walk has not ended, nothing is listed
        PlayOrder playOrder(list, ends);
        std::string path;
        for (int i = 0; i < 3; ++i) ASSERT_EQ(playOrder.Next(path), Turn::NotYet);
        list.Run(std::vector<std::string>{dir.path()});
        list.waitForScan();
        EXPECT_EQ(playedPaths(playOrder), ends == ListEnds::Skipped ? between(order) : order);
    }
}

// Going back (the b key): the path before a path handed out (the last, or
// the one before it, which may still be the one heard), or the first one
// played again at the first; the turns after it go on from there, to the
// same end, without a new walk. Nothing before the first turn or after the
// end.
TEST(PlayOrder, BackHandsOutThePathBeforeAndTheTurnsGoOnFromThere) {
    TempDir dir;
    for (int i = 0; i < 5; ++i) makeFile(dir / ("f" + std::to_string(i)));
    const std::vector<std::string> walked = plainWalk(dir.path());
    enum Step { Next, Back, BackBeforeLast };
    struct Row {
        const char* name;
        std::vector<std::string> roots;
        ListEnds ends;
        // Each step and the index of the path it must bring, -1 for none
        // (Back refused, or Next at the end).
        std::vector<std::pair<Step, int>> steps;
    };
    const Row rows[] = {
        {"one directory: the list's ends are not played", {dir.path()}, ListEnds::Skipped,
         {{Back, -1}, {Next, 1}, {Back, 1}, {Next, 2}, {Next, 3}, {Back, 2}, {Back, 1}, {Back, 1}, {Next, 2},
          {Next, 3}, {BackBeforeLast, 1}, {Next, 2}, {Next, 3}, {Next, -1}, {Back, -1}}},
        // The directory twice: the sixth path is the first again.
        {"every path played", {dir.path(), dir.path()}, ListEnds::Played,
         {{Back, -1}, {Next, 0}, {Back, 0}, {Next, 1}, {Next, 2}, {Back, 1}, {Next, 2}, {Next, 3}, {Next, 4},
          {Back, 3}, {Next, 4}, {BackBeforeLast, 2}, {Next, 3}, {Next, 4}, {Next, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Flist list;
        PlayOrder order(scanned(list, row.roots), row.ends);
        for (size_t i = 0; i < row.steps.size(); ++i) {
            const auto [step, index] = row.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            std::string path;
            if (step != Next) {
                const size_t last = order.LastIndex(), from = step == Back ? last : last - 1;
                ASSERT_EQ(order.Back(from, path), index >= 0);
                if (index >= 0) {
                    EXPECT_EQ(order.AtFirst(), index == (row.ends == ListEnds::Skipped ? 1 : 0));
                }
            } else {
                ASSERT_EQ(order.Next(path), index >= 0 ? Turn::Path : Turn::End);
            }
            if (index >= 0) {
                EXPECT_EQ(path, walked[size_t(index)]);
            }
        }
    }
}

std::vector<std::string> pathsOf(const PlayRoots& roots) {
    std::vector<std::string> paths;
    for (const ScanRoot& root : roots.roots) paths.push_back(root.path);
    return paths;
}

// The user's paths: those that can be walked, in order, and the rule; each
// one left out is told in one line on standard error. -H lets a link given
// as a path count as what it leads to; -a plays one directory's ends too.
TEST(PlayRoots, WalkableInOrderWithTheirRuleEachOtherToldInOneLine) {
    TempDir dir;
    makeDirectory(dir / "d");
    makeDirectory(dir / "e");
    makeFile(dir / "file");
    makeLink("d", dir / "link");
    makeLink("file", dir / "link-to-file");
    makeLink("nowhere", dir / "dangling");
    makeLink("/dev/null", dir / "link-to-null");
    makeFifo(dir / "fifo");
    flist_testing::makeSocket(dir / "socket");
    const std::string d = dir / "d", e = dir / "e", file = dir / "file", fifo = dir / "fifo", link = dir / "link";
    const PathRules followed{RootLinks::Followed, ListEnds::Skipped};
    const PathRules all{RootLinks::NotFollowed, ListEnds::Played};
    const PathRules followedAll{RootLinks::Followed, ListEnds::Played};
    struct Row {
        const char* name;
        std::vector<std::string> given;
        std::vector<std::string> roots;
        ListEnds ends;
        int lines;
        PathRules rules = {};
    };
    const Row rows[] = {
        {"no path: the root directory", {}, {"/"}, ListEnds::Skipped, 0},
        {"one directory", {d}, {d}, ListEnds::Skipped, 0},
        {"one file", {file}, {file}, ListEnds::Played, 0},
        {"two directories", {d, e}, {d, e}, ListEnds::Played, 0},
        {"the same directory twice", {d, d}, {d, d}, ListEnds::Played, 0},
        {"a missing path before a directory", {dir / "missing", d}, {d}, ListEnds::Played, 1},
        {"a link, a socket and a missing path", {dir / "link", dir / "socket", dir / "gone"}, {}, ListEnds::Played, 3},
        {"a FIFO and a character device, played as themselves", {fifo, "/dev/null"}, {fifo, "/dev/null"},
         ListEnds::Played, 0},
        {"standard input, once", {"-", file, "-"}, {"-", file}, ListEnds::Played, 1},
        {"a link to a directory, with a slash: the directory", {dir / "link/"}, {dir / "link/"}, ListEnds::Skipped, 0},
        {"one directory, -a", {d}, {d}, ListEnds::Played, 0, all},
        {"no path, -a", {}, {"/"}, ListEnds::Played, 0, all},
        {"two directories, -a", {d, e}, {d, e}, ListEnds::Played, 0, all},
        {"a link to a directory, -H: one directory", {link}, {link}, ListEnds::Skipped, 0, followed},
        {"a link to a directory, -H -a", {link}, {link}, ListEnds::Played, 0, followedAll},
        {"a link to a file, -H", {dir / "link-to-file"}, {dir / "link-to-file"}, ListEnds::Played, 0, followed},
        {"a dangling link and a FIFO, -H", {dir / "dangling", fifo}, {fifo}, ListEnds::Played, 1, followed},
        {"a link to a character device, -H: the device", {dir / "link-to-null"}, {dir / "link-to-null"},
         ListEnds::Played, 0, followed},
        {"a link without -H, with -a", {link}, {}, ListEnds::Played, 1, all},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlayRoots roots;
        const testing_support::ChildResult told = testing_support::runInChild([&] {
            const PlayRoots chosen = ChoosePlayRoots(row.given, row.rules);
            for (const ScanRoot& root : chosen.roots)
                if (root.kind != ScanRoot::Kind::Path) return 2;
            return pathsOf(chosen) == row.roots && chosen.ends == row.ends ? 0 : 1;
        });
        EXPECT_EQ(told.status, 0);
        EXPECT_EQ(std::count(told.err.begin(), told.err.end(), '\n'), row.lines) << told.err;
        EXPECT_EQ(told.out, "");
    }
}

// Lists of paths (--files-from) among the paths: each in its place, read
// with its separator; standard input taken once, as a list or as a path; a
// list that cannot be read told in one line. With a list, every listed path
// plays, even beside one directory.
TEST(PlayRoots, ListsTakeTheirPlacesAmongThePathsAndStandardInputIsTakenOnce) {
    TempDir dir;
    makeDirectory(dir / "d");
    makeFile(dir / "a");
    makeFile(dir / "list");
    const std::string a = dir / "a", d = dir / "d", list = dir / "list", missing = dir / "missing";
    using Kind = ScanRoot::Kind;
    struct Row {
        const char* name;
        std::vector<std::string> paths;
        std::vector<PathList> lists;
        bool nullSeparated;
        std::vector<std::pair<Kind, std::string>> roots;
        ListEnds ends;
        std::string err;
    };
    const Row rows[] = {
        {"a list alone, not /", {}, {{list, 0}}, false, {{Kind::ListOfPaths, list}}, ListEnds::Played, ""},
        {"each list in its place", {a, d}, {{list, 0}, {"-", 1}, {list, 2}}, false,
         {{Kind::ListOfPaths, list}, {Kind::Path, a}, {Kind::ListOfPaths, "-"}, {Kind::Path, d},
          {Kind::ListOfPaths, list}},
         ListEnds::Played, ""},
        {"one directory and a list: every path plays", {d}, {{list, 1}}, true,
         {{Kind::Path, d}, {Kind::ListOfPaths, list}}, ListEnds::Played, ""},
        {"standard input as the list, then as a path", {"-"}, {{"-", 0}}, false, {{Kind::ListOfPaths, "-"}},
         ListEnds::Played, "noisebox: cannot walk -: standard input is the list of paths\n"},
        {"standard input played, then as a list", {"-"}, {{"-", 1}}, false, {{Kind::Path, "-"}}, ListEnds::Played,
         "noisebox: cannot read the list -: standard input was already played\n"},
        {"a list that is missing, and one that is a directory", {a}, {{missing, 0}, {d, 1}}, false,
         {{Kind::Path, a}}, ListEnds::Played,
         "noisebox: cannot read the list " + missing + ": No such file or directory\n"
         "noisebox: cannot read the list " + d + ": Is a directory\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const testing_support::ChildResult told = testing_support::runInChild([&] {
            PlayOptions options;
            options.paths = row.paths;
            options.lists = row.lists;
            options.nullSeparated = row.nullSeparated;
            RootChecker checker;
            const PlayRoots chosen = ChoosePlayRoots(options, checker);
            std::vector<std::pair<Kind, std::string>> roots;
            for (const ScanRoot& root : chosen.roots) {
                roots.emplace_back(root.kind, root.path);
                if (root.kind == Kind::ListOfPaths && root.separator != (row.nullSeparated ? '\0' : '\n')) return 2;
            }
            return roots == row.roots && chosen.ends == row.ends ? 0 : 1;
        });
        EXPECT_EQ(told.status, 0);
        EXPECT_EQ(told.err, row.err);
        EXPECT_EQ(told.out, "");
    }
}

}  // namespace

// Lists of paths (--files-from): the splitter that cuts a list into its paths
// however its bytes come, and the file list reading a list as its scanner's
// root: each listed path in the list's order as if named (a file as itself,
// a directory walked), each checked first; a list fed slowly through a pipe;
// lists that cannot be read; and the memory a long list costs against a walk
// of the same files.
#include "child.h"
#include "flist.h"
#include "flist_test_support.h"
#include "path_list.h"
#include "plain_walk.h"
#include "temp_dir.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using flist_testing::joined;
using flist_testing::makeDirectory;
using flist_testing::makeFile;
using flist_testing::makeLink;
using flist_testing::readWholeList;
using flist_testing::scanWhole;
using testing_support::ChildResult;
using testing_support::plainWalk;
using testing_support::runInChild;
using testing_support::TempDir;
using testing_support::kPatience;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

using Paths = std::vector<std::pair<std::string, bool>>;  // each path, and whether it was too long

// The paths the splitter hands on for `list` given in pieces of `piece` bytes.
Paths split(const std::string& list, char separator, size_t piece) {
    Paths paths;
    PathListSplitter splitter(separator);
    const PathListSplitter::Take take = [&](const std::string& path, bool tooLong) {
        paths.emplace_back(path, tooLong);
    };
    for (size_t at = 0; at < list.size(); at += piece) splitter.Add(std::string_view(list).substr(at, piece), take);
    splitter.Finish(take);
    return paths;
}

TEST(PathListSplitter, CutsTheListIntoItsPathsHoweverItsBytesCome) {
    const std::string longest(PATH_MAX - 1, 'p'), tooLong(PATH_MAX + 100, 'q');
    struct Row {
        const char* name;
        std::string list;
        char separator;
        Paths expected;
    };
    const Row rows[] = {
        {"lines, the last without its newline", "a\nb c\n/d/e", '\n', {{"a", false}, {"b c", false}, {"/d/e", false}}},
        {"blank lines are left out", "\n\na\n\n\nb\n\n", '\n', {{"a", false}, {"b", false}}},
        {"nothing but newlines", "\n\n\n", '\n', {}},
        {"an empty list", "", '\n', {}},
        {"NUL-ended names holding newlines and bytes that are not UTF-8", std::string("x\ny\0\xff\xfe\0", 7), '\0',
         {{"x\ny", false}, {"\xff\xfe", false}}},
        {"empty NUL-ended names are left out", std::string("\0\0a\0", 4), '\0', {{"a", false}}},
        {"a NUL byte within a line stays in its path", std::string("a\0b\nc\n", 6), '\n',
         {{std::string("a\0b", 3), false}, {"c", false}}},
        {"the longest path that can be opened", longest + "\n", '\n', {{longest, false}}},
        {"a path of PATH_MAX bytes or more: its first PATH_MAX bytes, too long; then the next",
         tooLong + "\nok", '\n', {{tooLong.substr(0, PATH_MAX), true}, {"ok", false}}},
    };
    for (const Row& row : rows) {
        for (size_t piece : {size_t(1), size_t(3), row.list.size() + 1}) {
            SCOPED_TRACE(std::string(row.name) + ", in pieces of " + std::to_string(piece) + " bytes");
            EXPECT_EQ(split(row.list, row.separator, piece), row.expected);
        }
    }
}

// ---- a list as the scanner's root ----

ScanRoot listRoot(const std::string& file, char separator = '\n') {
    return ScanRoot{ScanRoot::Kind::ListOfPaths, file, separator};
}

ScanRoot pathRoot(const std::string& path) { return ScanRoot{ScanRoot::Kind::Path, path}; }

// Each listed path as if it were named in the list's place: a file as
// itself, a directory walked, "-" and a device as themselves; the check sees
// every path in order, blank lines left out, and what it refuses is not listed.
TEST(FlistLists, EachListedPathInTheListsOrderAsIfNamedInItsPlace) {
    TempDir dir;
    makeDirectory(dir / "d");
    for (const char* file : {"/d/x", "/d/y", "/a", "/b", "/before", "/after"}) makeFile(dir / file);
    const std::string a = dir / "a", b = dir / "b", d = dir / "d";
    testing_support::writeFile(dir / "list", b + "\n\n" + d + "\n" + dir / "refused" + "\n-\n/dev/null\n" + a);
    std::vector<std::string> checked;
    const RootCheck check = [&](const std::string& path) {
        checked.push_back(path);
        return path != dir / "refused";
    };
    const std::vector<std::string> listed =
        scanWhole({pathRoot(dir / "before"), listRoot(dir / "list"), pathRoot(dir / "after")}, Crossing::AnyFileSystem,
                  RootLinks::NotFollowed, check);
    EXPECT_EQ(listed, joined({{dir / "before", b}, plainWalk(d), {"-", "/dev/null", a, dir / "after"}}));
    EXPECT_EQ(checked, (std::vector<std::string>{b, d, dir / "refused", "-", "/dev/null", a}));
}

// A symbolic link named in a list is taken as one named on the command line:
// with RootLinks::Followed (-H) a link to a directory is walked under the
// link's name and a link to a file listed as the link; without it they add
// nothing. A link found inside the walk is left out either way.
TEST(FlistLists, ALinkNamedInAListIsFollowedOnlyWhenLinksGivenAsPathsAre) {
    TempDir dir;
    makeDirectory(dir / "d");
    for (const char* file : {"/d/x", "/d/y", "/a"}) makeFile(dir / file);
    makeLink("d", dir / "to-d");
    makeLink("a", dir / "to-a");
    makeLink("../a", dir / "d/link-inside");
    const std::string a = dir / "a", d = dir / "d", toD = dir / "to-d", toA = dir / "to-a";
    testing_support::writeFile(dir / "list", toD + "\n" + toA + "\n" + a + "\n");
    std::vector<std::string> throughLink;
    for (const std::string& path : plainWalk(d)) throughLink.push_back(toD + path.substr(d.size()));
    ASSERT_EQ(throughLink.size(), 2u) << "the plain walk followed the link inside";
    EXPECT_EQ(scanWhole({listRoot(dir / "list")}, Crossing::AnyFileSystem, RootLinks::Followed),
              joined({throughLink, {toA, a}}));
    EXPECT_EQ(scanWhole({listRoot(dir / "list")}), std::vector<std::string>{a});
}

// As find -print0 writes them: names with a newline and a byte that is not
// UTF-8 come out byte for byte.
TEST(FlistLists, NulEndedPathsHoldAnyName) {
    TempDir dir;
    const std::string newline = dir / "new\nline", latin1 = dir / "caf\xe9";
    makeFile(newline);
    makeFile(latin1);
    testing_support::writeFile(dir / "list", newline + std::string(1, '\0') + latin1 + std::string(1, '\0'));
    EXPECT_EQ(scanWhole({listRoot(dir / "list", '\0')}), (std::vector<std::string>{newline, latin1}));
}

// Paths that cannot be paths and lists that cannot be read cost one line
// each; the rest is listed.
TEST(FlistLists, WhatCannotBeListedOrReadCostsOneLineEach) {
    TempDir dir;
    makeDirectory(dir / "d");
    makeFile(dir / "a");
    const std::string tooLong(PATH_MAX + 10, 'z');
    testing_support::writeFile(dir / "list", tooLong + "\n" + std::string("a\0b\n", 4) + dir / "a" + "\n");
    const ChildResult result = runInChild([&] {
        const std::vector<std::string> listed =
            scanWhole({listRoot(dir / "missing"), listRoot(dir / "d"), listRoot(dir / "list")});
        return listed == std::vector<std::string>{dir / "a"} ? 0 : 1;
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "noisebox: cannot read the list " + dir / "missing" + ": No such file or directory\n"
                          "noisebox: cannot read the list " + dir / "d" + ": Is a directory\n"
                          "noisebox: cannot walk " + tooLong.substr(0, PATH_MAX) + "...: File name too long\n"
                          "noisebox: cannot walk " + std::string("a\0b", 3) + ": a path cannot hold a NUL byte\n");
}

// A list fed slowly through a pipe: each path is listed as it comes, while
// the scan goes on until the writer closes the pipe.
TEST(FlistLists, APipeFedSlowlyIsListedAsItComes) {
    TempDir dir;
    for (const char* file : {"/a", "/b", "/c"}) makeFile(dir / file);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    Flist list;
    list.Run({listRoot("/dev/fd/" + std::to_string(ends[0]))}, Crossing::AnyFileSystem);
    auto waitForSize = [&](size_t size) {
        waitUntil([&] { return list.size() >= size; }, kPatience, 10ms);
        return list.size();
    };
    size_t listed = 0;
    for (const char* file : {"/a", "/b", "/c"}) {
        const std::string line = dir / (file + 1) + "\n";
        ASSERT_EQ(write(ends[1], line.data(), line.size()), ssize_t(line.size()));
        EXPECT_EQ(waitForSize(++listed), listed) << file;
        EXPECT_FALSE(list.scanFinished()) << "the scan ended before the list did";
    }
    close(ends[1]);
    list.waitForScan();
    close(ends[0]);
    EXPECT_EQ(readWholeList(list), (std::vector<std::string>{dir / "a", dir / "b", dir / "c"}));
}

// A list that never ends (its writer holds the pipe open and writes nothing)
// does not keep the list's destruction waiting: the scanner looks whether it
// is asked to stop while it waits.
TEST(FlistLists, AListThatNeverEndsDoesNotHoldUpTheListsEnd) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    {
        Flist list;
        list.Run({listRoot("/dev/fd/" + std::to_string(ends[0]))}, Crossing::AnyFileSystem);
        // Real time is the subject: the scanner has waited a while on the pipe.
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(list.scanFinished());
    }
    close(ends[0]);
    close(ends[1]);
}

// 100,000 listed files take no more memory than a walk of the same files:
// a list names its files one by one, yet those of one directory share its
// path and their runs of names, as the walk's do.
TEST(FlistLists, AListOfAHundredThousandPathsCostsWhatTheirWalkCosts) {
    TempDir dir;
    const std::string root = dir / "tree";
    makeDirectory(root);
    for (int directory = 0; directory < 100; ++directory) {
        const std::string folder = root + "/folder-" + std::to_string(directory);
        makeDirectory(folder);
        for (int file = 0; file < 1000; ++file) {
            const int fd = open((folder + "/file-" + std::to_string(file)).c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
        }
    }
    const std::vector<std::string> paths = plainWalk(root);
    ASSERT_EQ(paths.size(), 100000u);
    std::string text;
    for (const std::string& path : paths) text += path + "\n";
    testing_support::writeFile(dir / "list", text);

    Flist walked, listed;
    walked.Run(root);
    listed.Run({listRoot(dir / "list")}, Crossing::AnyFileSystem);
    walked.waitForScan();
    listed.waitForScan();
    ASSERT_EQ(listed.size(), paths.size());
    EXPECT_EQ(listed.pathBytes(), walked.pathBytes());
    const double perPathListed = double(listed.memoryBytes()) / double(paths.size());
    const double perPathWalked = double(walked.memoryBytes()) / double(paths.size());
    std::printf("%.1f bytes a path listed, %.1f walked, for paths of %.1f bytes\n", perPathListed, perPathWalked,
                double(listed.pathBytes()) / double(paths.size()));
    EXPECT_LE(perPathListed, perPathWalked * 1.05);
}

}  // namespace

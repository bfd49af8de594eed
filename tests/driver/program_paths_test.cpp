// The program given paths, end to end: files, several paths, paths that
// cannot be walked, -x over a mounted file system, and the window that is
// there at once while the walk has not found a file yet. The sound is
// recorded and compared with the files' bytes, found by the plain walk.
#include "byte_stream.h"
#include "capture_check.h"
#include "display_test_support.h"
#include "plain_walk.h"
#include "program_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>


using namespace program_testing;
using testing_support::plainWalk;
using namespace std::chrono_literals;

namespace {

// Sizes that are not whole device buffers (256 bytes), nor whole samples, so
// that each seam between two files falls inside a buffer, some inside a sample.
const size_t kSizes[] = {20011, 3333, 45678, 777, 12345};

std::string makeFilesIn(const std::string& folder, const std::string& prefix, int count, unsigned seed) {
    for (int i = 0; i < count; ++i)
        writeFile(folder + "/" + prefix + std::to_string(i), patternedBytes(kSizes[i % 5], seed + unsigned(i)));
    return folder;
}

// Each row: the options and paths given and the one line each path that
// cannot be walked brings. Every file found is played, in the order of the
// paths, bit for bit. With -a a directory alone plays its first and last
// files too; with -H a symbolic link given as a path, on the command line
// or in a --files-from list, plays what it leads to, while a link inside the
// walk is left out either way.
TEST(ProgramPaths, EveryFileOfEveryPathPlaysInOrder) {
    TempDir files;
    makeFilesIn(files.path(), "loose", 4, 10);
    const std::string folder = files / "folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    makeFilesIn(folder, "inner", 3, 20);
    const std::string linked = files / "linked", link = files / "link";
    ASSERT_EQ(mkdir(linked.c_str(), 0755), 0);
    makeFilesIn(linked, "behind", 4, 30);
    ASSERT_EQ(symlink((files / "loose3").c_str(), (linked + "/link-inside").c_str()), 0);
    ASSERT_EQ(symlink("linked", link.c_str()), 0);
    const std::string a = files / "loose0", b = files / "loose1", c = files / "loose2", missing = files / "missing";
    const std::string cannotWalk = "noisebox: cannot walk " + missing + ": No such file or directory\n";
    const std::vector<std::string> inFolder = plainWalk(folder), behindLink = plainWalk(linked);
    ASSERT_EQ(inFolder.size(), 3u);
    ASSERT_EQ(behindLink.size(), 4u) << "the plain walk followed the link inside";
    // A list naming the link and then a file: its paths go by the same rule.
    const std::string list = files / "list";
    writeFile(list, link + "\n" + a + "\n");
    std::vector<std::string> behindLinkThenA = behindLink;
    behindLinkThenA.push_back(a);
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> paths;
        std::string err;
        std::vector<std::string> played;  // none: as filesPlayedFor finds them
    };
    const Row rows[] = {
        {"one file", {}, {a}, "", {}},
        {"three files, in the order given", {}, {c, a, b}, "", {}},
        {"a file and a directory: the directory's first and last files too", {}, {b, folder}, "", {}},
        {"a missing path among good ones", {}, {a, missing, folder}, cannotWalk, {}},
        {"-a on a folder of three files: all three, in the walk's order", {"-a"}, {folder}, "", inFolder},
        {"-H on a link to a folder: the folder, without its ends", {"-H"}, {link}, "",
         {behindLink.begin() + 1, behindLink.end() - 1}},
        {"-H and -a on a link to a folder: all its files", {"-H", "-a"}, {link}, "", behindLink},
        {"a link without -H: told as before, the other path played", {}, {link, a},
         "noisebox: cannot walk " + link + ": a symbolic link, which is not followed (-H follows it)\n", {a}},
        {"-H on a link to a folder named in a --files-from list: all its files, then the next listed",
         {"-H", "--files-from", list}, {}, "", behindLinkThenA},
        {"a link named in a list without -H: told as before, the next listed played", {"--files-from", list}, {},
         "noisebox: cannot walk " + link + ": a symbolic link, which is not followed (-H follows it)\n", {a}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> played = row.played.empty() ? filesPlayedFor(row.paths) : row.played;
        ASSERT_FALSE(played.empty());
        std::string stream = concatenate(played);
        // The device plays whole samples of 2 bytes, in whole frames of 4: a
        // sample cut off by the end of the stream is silence, and so is the
        // rest of the last frame.
        stream.resize(stream.size() / 2 * 2);
        stream.append((4 - stream.size() % 4) % 4, '\0');
        std::vector<std::string> arguments = row.options;
        arguments.insert(arguments.end(), row.paths.begin(), row.paths.end());
        ProgramRun run(arguments);
        EXPECT_EQ(run.waitExit(30s), std::optional<int>(1));
        EXPECT_EQ(run.err(), row.err);
        EXPECT_EQ(run.out(), "");
        CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
        EXPECT_TRUE(check.ok) << check.problem << " (heard " << check.streamBytesHeard << " of " << stream.size() << ")";
    }
}

// Files that are all empty: nothing is heard, and one line says why the run
// ended at once.
TEST(ProgramPaths, OnlyEmptyFilesEndTheRunWithALineThatSaysSo) {
    TempDir tree;
    makeFiles(tree, 10);
    ProgramRun run(tree.path());
    EXPECT_EQ(run.waitExit(10s), std::optional<int>(1));
    EXPECT_EQ(run.out(), "played nothing: the files found are empty\n");
    EXPECT_EQ(run.err(), "");
    EXPECT_EQ(run.recording().find_first_not_of('\0'), std::string::npos) << "something was heard";
}

TEST(ProgramPaths, OnlyPathsThatCannotBeWalkedEndAtOnceWithoutAWindow) {
    TempDir files;
    const std::string one = files / "gone", two = files / "also-gone";
    ProgramRun run(std::vector<std::string>{one, two});
    EXPECT_EQ(run.waitExit(10s), std::optional<int>(1));
    EXPECT_EQ(run.out(), "last item reached\n");
    EXPECT_EQ(run.err(), "noisebox: cannot walk " + one + ": No such file or directory\n"
                         "noisebox: cannot walk " + two + ": No such file or directory\n");
    EXPECT_EQ(run.x().findWindow("Noisebox", 0ms), 0u) << "a window opened with nothing to walk";
}

// -x, in a mount namespace of the program's own: a file system mounted in
// the tree holds a file that a walk across file systems would play.
TEST(ProgramPaths, OneFileSystemDoesNotPlayAMountedFileSystem) {
    if (findProgram("unshare").empty() || runCommand({"unshare", "-m", "true"}).status != 0)
        GTEST_SKIP() << "no private mount namespace here (unshare -m needs root)";
    TempDir files;
    const std::string tree = files / "tree", mounted = tree + "/mounted";
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(mounted.c_str(), 0755), 0);
    makeFilesIn(tree, "own", 3, 30);
    writeFile(files / "outside", patternedBytes(30000, 99));
    // The paths as the program must find them: the mount point is empty here.
    const std::vector<std::string> paths = {tree, files / "own-after"};
    writeFile(paths[1], patternedBytes(5000, 98));
    const std::string stream = concatenate(filesPlayedFor(paths));
    const std::vector<std::string> wrapper = {
        "unshare", "-m", "sh", "-c",
        "mount -t tmpfs tmpfs \"$1\" && cp \"$2\" \"$1/on-tmpfs\" && shift 2 && exec \"$@\"", "sh", mounted,
        files / "outside"};
    std::vector<std::string> arguments = {"-x"};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    ProgramRun run(arguments, Sound::Device, {}, wrapper);
    EXPECT_EQ(run.waitExit(30s), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
    CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
    EXPECT_TRUE(check.ok) << check.problem << " (heard " << check.streamBytesHeard << " of " << stream.size() << ")";
}

// A folder holding a file, a proc mount, a sysfs mount and another file
// plays the two files and nothing else, at once, with -a (a folder alone
// would skip its first and last): the walk does not go into the mounts,
// whose files would read the kernel's messages or never end, and says one
// line for each. The mounts live in a mount namespace of the program's own.
TEST(ProgramPaths, PseudoFileSystemsInTheFolderAreNotPlayed) {
    if (findProgram("unshare").empty() || runCommand({"unshare", "-m", "true"}).status != 0)
        GTEST_SKIP() << "no private mount namespace here (unshare -m needs root)";
    TempDir files;
    const std::string folder = files / "folder", proc = folder + "/proc", sys = folder + "/sys";
    for (const std::string& directory : {folder, proc, sys}) ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    makeFilesIn(folder, "file", 2, 40);
    // The files as the program must find them: the mount points are empty here.
    const std::vector<std::string> played = plainWalk(folder);
    ASSERT_EQ(played.size(), 2u);
    std::string stream = concatenate(played);
    // Whole samples of 2 bytes, in whole frames of 4, as the device plays them.
    stream.resize(stream.size() / 2 * 2);
    stream.append((4 - stream.size() % 4) % 4, '\0');
    const std::vector<std::string> wrapper = {
        "unshare", "-m", "sh", "-c",
        "mount -t proc proc \"$1\" && mount -t sysfs sysfs \"$2\" && shift 2 && exec \"$@\"", "sh", proc, sys};
    ProgramRun run({"-a", folder}, Sound::Device, {}, wrapper);
    EXPECT_EQ(run.waitExit(20s), std::optional<int>(1)) << "the run did not end at once";
    const std::string procLine = "noisebox: not walking " + proc + ": a proc file system\n";
    const std::string sysLine = "noisebox: not walking " + sys + ": a sysfs file system\n";
    EXPECT_TRUE(run.err() == procLine + sysLine || run.err() == sysLine + procLine) << run.err();
    EXPECT_EQ(run.out(), "");
    CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
    EXPECT_TRUE(check.ok) << check.problem << " (heard " << check.streamBytesHeard << " of " << stream.size() << ")";
}

// The walk is held forever at its first directory: the window is there at
// once, the strip and the title tell the walk, keys act, and q ends the run.
TEST(ProgramWindow, OpensAtOnceAndTellsTheWalkWhileItFindsNothing) {
    TempDir tree;
    hangWalkAfter(tree, 0, 1000);
    ProgramRun run(tree.path(), Sound::Device, {"LD_PRELOAD=" + kFaultLibrary, "FAULT_HANG_DIRECTORY=hang-here"});
    // The walk never gets past its first directory: a window at all shows
    // that it opens without waiting for the walk.
    const WindowId window = run.x().findWindow("Noisebox", 10s);
    ASSERT_NE(window, 0u) << "no window while the walk is held";

    const std::string walking = "walking: 0 files found";
    RgbImage shot;
    EXPECT_TRUE(waitForStripOnBlack(run, walking, kPatience, &shot))
        << "the strip does not tell the walk: " << run.savePng(shot, "walking");
    EXPECT_EQ(run.x().windowName(window), "Noisebox \u2014 " + walking);

    ASSERT_TRUE(run.x().sendKeys(window, {"Right"}));
    EXPECT_EQ(waitForSize(run, {kWidth + 16, kHeight}, 2s).width, kWidth + 16) << "keys do not act while walking";
    ASSERT_TRUE(run.x().sendKeys(window, {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1)) << "q did not end the run within a second";
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(run.err(), "");
}

}  // namespace

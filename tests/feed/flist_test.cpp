// File list and scanner: fixture trees walked by the list and compared with
// the plain walk (opendir, readdir, lstat) and with the paths each fixture
// expects; bytes of names and long paths; the cursor protocol, also while the
// scanner is held at the door of a directory; the destructor stopping a walk;
// the walk as an unprivileged user, without a thread, and among mounts.
#include "child.h"
#include "flist.h"
#include "flist_test_support.h"
#include "open_path.h"
#include "plain_walk.h"
#include "temp_dir.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using flist_testing::joined;
using flist_testing::makeDirectory;
using flist_testing::makeFifo;
using flist_testing::makeFile;
using flist_testing::makeLink;
using flist_testing::makeSocket;
using testing_support::plainWalk;
using flist_testing::readWholeList;
using flist_testing::under;
using testing_support::ChildResult;
using testing_support::runInChild;
using testing_support::TempDir;

namespace {

const std::string kEnd = Flist::kEndOfList;

// Holds the scanner at its first read of one directory until released, so a
// test can look at the list while the walk is known to be at that point.
class DirectoryGate {
public:
    void hold(const std::string& resolvedDirectory) {
        std::lock_guard<std::mutex> guard(mutex);
        heldDirectory = resolvedDirectory;
        waiting = released = false;
        readsAfterRelease = 0;
    }
    void clear() {
        release();
        std::lock_guard<std::mutex> guard(mutex);
        heldDirectory.clear();
    }
    void waitUntilHeld() {
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait(guard, [&] { return waiting; });
    }
    void release() {
        std::lock_guard<std::mutex> guard(mutex);
        released = true;
        changed.notify_all();
    }
    int reads() {
        std::lock_guard<std::mutex> guard(mutex);
        return readsAfterRelease;
    }

    // Scanner thread, before each directory read.
    void arrive(int fd) {
        std::unique_lock<std::mutex> guard(mutex);
        if (heldDirectory.empty()) return;
        if (released) {
            ++readsAfterRelease;
            return;
        }
        char link[PATH_MAX];
        ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
        if (length < 0 || std::string(link, static_cast<size_t>(length)) != heldDirectory) return;
        waiting = true;
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::string heldDirectory;
    bool waiting = false;
    bool released = false;
    int readsAfterRelease = 0;
};

DirectoryGate gate;

// When set, directory reads report every entry's type as unknown, as some
// file systems do.
bool hideEntryTypes = false;

// Clears the gate when a test ends, whatever happened.
struct GateHold {
    explicit GateHold(const std::string& directory) {
        char* resolved = realpath(directory.c_str(), nullptr);
        gate.hold(resolved ? resolved : directory);
        std::free(resolved);
    }
    ~GateHold() { gate.clear(); }
};

}  // namespace

// The walk reads directories with getdents64 (the C library's readdir, used by
// the plain walk, does not come through here); this test program's definition
// takes the place of the library's and lets the gate hold the scanner.
extern "C" ssize_t getdents64(int fd, void* buffer, size_t length) noexcept {
    gate.arrive(fd);
    const long result = syscall(SYS_getdents64, fd, buffer, length);
    for (long offset = 0; hideEntryTypes && offset < result;) {
        auto* entry = reinterpret_cast<dirent64*>(static_cast<char*>(buffer) + offset);
        entry->d_type = DT_UNKNOWN;
        offset += entry->d_reclen;
    }
    return result;
}

// The list's destructor asks the walk to stop and then waits for the scanner
// with SDL_WaitThread. Opening the gate only here shows that the request came
// first: the scanner, let go, must stop without reading further.
extern "C" void SDL_WaitThread(SDL_Thread* thread, int* status) {
    gate.release();
    using WaitThread = void (*)(SDL_Thread*, int*);
    static const WaitThread real = reinterpret_cast<WaitThread>(dlsym(RTLD_NEXT, "SDL_WaitThread"));
    real(thread, status);
}

namespace {

std::vector<std::string> sorted(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Scans `root` to the end. The list must give exactly the plain walk's paths
// in its order, and the paths `expected` (relative to the root) in any order.
void expectScan(const std::string& root, const std::vector<std::string>& expected) {
    Flist list;
    list.Run(root);
    list.waitForScan();
    EXPECT_TRUE(list.scanFinished());
    const std::vector<std::string> listed = readWholeList(list);
    EXPECT_EQ(listed, plainWalk(root)) << "the order or the paths differ from the plain walk's";
    EXPECT_EQ(sorted(listed), sorted(under(root, expected)));
    EXPECT_EQ(list.getNextItem(), kEnd);
}

bool dropToNobody() {
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

// In a forked child: the list's paths against the plain walk's and the
// expected ones; differences go to standard error. True when all agree.
bool scanAgrees(const std::string& root, const std::vector<std::string>& expected) {
    Flist list;
    list.Run(root);
    list.waitForScan();
    const std::vector<std::string> listed = readWholeList(list);
    const std::vector<std::string> walked = plainWalk(root);
    bool agrees = list.scanFinished() && listed == walked && sorted(listed) == sorted(under(root, expected));
    if (!agrees) {
        std::fprintf(stderr, "root %s\n", root.c_str());
        for (const std::string& path : listed) std::fprintf(stderr, "  listed %s\n", path.c_str());
        for (const std::string& path : walked) std::fprintf(stderr, "  walked %s\n", path.c_str());
        for (const std::string& path : expected) std::fprintf(stderr, "  expected %s\n", path.c_str());
    }
    return agrees;
}

constexpr int kSkipped = 77;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// One name of each length a name may have, 1 to 255 bytes, each ending in a
// different byte: some 38 kB of directory entries, more than one read of
// 32 KiB holds.
std::vector<std::string> namesOfEveryLength() {
    std::vector<std::string> names;
    for (size_t length = 1; length <= 255; ++length) {
        std::string name(length, static_cast<char>('a' + length % 26));
        name.back() = static_cast<char>('A' + length % 26);
        names.push_back(name);
    }
    return names;
}

// ---- which paths, in which order ----

struct TreeCase {
    const char* name;
    std::function<void(const std::string& dir)> build;  // makes the fixture in a fresh directory
    std::string root;                                   // relative to that directory, given verbatim
    std::vector<std::string> expected;                  // paths relative to the root
};

TEST(FlistWalk, ListsTheRegularFilesOfEachFixtureInDirectoryOrder) {
    const std::vector<TreeCase> cases = {
        {"a file, a directory holding x, a file",
         [](const std::string& d) {
             makeDirectory(d + "/r");
             makeFile(d + "/r/a");
             makeDirectory(d + "/r/d");
             makeFile(d + "/r/d/x");
             makeFile(d + "/r/b");
         },
         "r", {"a", "d/x", "b"}},
        {"pre-order: a subdirectory's files before its parent's later entries",
         [](const std::string& d) {
             for (const char* directory : {"/r", "/r/d", "/r/d/e", "/r/c", "/r/c/f", "/r/c/f/g"})
                 makeDirectory(d + directory);
             for (const char* file : {"/r/a", "/r/d/x", "/r/d/e/y", "/r/d/z", "/r/b", "/r/c/w", "/r/c/f/g/h"})
                 makeFile(d + file);
         },
         "r", {"a", "d/x", "d/e/y", "d/z", "b", "c/w", "c/f/g/h"}},
        {"\"dev\" skipped by name, as a file and as a directory, at every depth",
         [](const std::string& d) {
             for (const char* directory : {"/r", "/r/dev", "/r/dev2", "/r/sub", "/r/sub/dev", "/r/sub/deeper"})
                 makeDirectory(d + directory);
             for (const char* file : {"/r/dev/inside", "/r/Dev", "/r/dev2/f", "/r/sub/dev/inner", "/r/sub/keep",
                                      "/r/sub/deeper/dev", "/r/devil", "/r/sub/deeper/DEV"})
                 makeFile(d + file);
         },
         "r", {"Dev", "dev2/f", "sub/keep", "devil", "sub/deeper/DEV"}},
        {"a root named dev is walked; only entries are skipped by name",
         [](const std::string& d) {
             makeDirectory(d + "/dev");
             makeFile(d + "/dev/a");
         },
         "dev", {"a"}},
        {"names beginning with a dot are walked and listed",
         [](const std::string& d) {
             makeDirectory(d + "/r");
             makeDirectory(d + "/r/.config");
             makeDirectory(d + "/r/..x");
             for (const char* file : {"/r/.hidden", "/r/.config/f", "/r/...", "/r/..x/y", "/r/.dev"})
                 makeFile(d + file);
         },
         "r", {".hidden", ".config/f", "...", "..x/y", ".dev"}},
        {"symbolic links to a file and to a directory are not followed",
         [](const std::string& d) {
             makeDirectory(d + "/r");
             makeDirectory(d + "/r/target");
             makeFile(d + "/r/target/f");
             makeDirectory(d + "/outside");
             makeFile(d + "/outside/o");
             makeLink("target/f", d + "/r/to-file");
             makeLink("target", d + "/r/to-directory");
             makeLink(d + "/outside", d + "/r/to-outside");
             makeLink("nowhere", d + "/r/dangling");
         },
         "r", {"target/f"}},
        {"a FIFO and a socket are left out",
         [](const std::string& d) {
             makeDirectory(d + "/r");
             makeFifo(d + "/r/fifo");
             makeSocket(d + "/r/sock");
             makeFile(d + "/r/a");
         },
         "r", {"a"}},
        {"empty directories contribute nothing",
         [](const std::string& d) {
             for (const char* directory : {"/r", "/r/empty", "/r/e1", "/r/e1/e2"}) makeDirectory(d + directory);
             makeFile(d + "/r/a");
         },
         "r", {"a"}},
        {"an empty root", [](const std::string& d) { makeDirectory(d + "/r"); }, "r", {}},
        {"a root that is a symbolic link to a directory gives an empty list",
         [](const std::string& d) {
             makeDirectory(d + "/real");
             makeFile(d + "/real/a");
             makeDirectory(d + "/real/d");
             makeFile(d + "/real/d/x");
             makeLink("real", d + "/link");
         },
         "link", {}},
        {"a root ending in a slash gives a double slash",
         [](const std::string& d) {
             makeDirectory(d + "/r");
             makeFile(d + "/r/a");
             makeDirectory(d + "/r/d");
             makeFile(d + "/r/d/x");
         },
         "r/", {"a", "d/x"}},
        {"a root reached through a link in its path is walked, its path kept",
         [](const std::string& d) {
             makeDirectory(d + "/real");
             makeDirectory(d + "/real/r");
             makeFile(d + "/real/r/a");
             makeLink("real", d + "/alias");
         },
         "alias/r", {"a"}},
        {"a root that does not exist", [](const std::string&) {}, "missing", {}},
        {"names of every length from 1 to 255 bytes, more than one read of the directory holds",
         [](const std::string& d) {
             makeDirectory(d + "/r");
             makeDirectory(d + "/r/sub");
             for (const std::string& name : namesOfEveryLength()) {
                 makeFile(d + "/r/" + name);
                 makeFile(d + "/r/sub/" + name);
             }
         },
         "r",
         [] {
             std::vector<std::string> paths;
             for (const std::string& name : namesOfEveryLength()) {
                 paths.push_back(name);
                 paths.push_back("sub/" + name);
             }
             return paths;
         }()},
    };
    for (const TreeCase& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        row.build(dir.path());
        expectScan(dir / row.root, row.expected);
    }
}

TEST(FlistWalk, EntriesOfUnknownTypeAreLookedUp) {
    TempDir dir;
    const std::string root = dir / "r";
    for (const char* directory : {"", "/d", "/d/e", "/dev"}) makeDirectory(root + directory);
    for (const char* file : {"/a", "/d/x", "/d/e/y", "/dev/z"}) makeFile(root + file);
    makeLink("a", root + "/to-file");
    makeLink("d", root + "/to-directory");
    makeFifo(root + "/fifo");
    hideEntryTypes = true;
    expectScan(root, {"a", "d/x", "d/e/y"});
    hideEntryTypes = false;
}

TEST(FlistWalk, RelativeRootGivesRelativePaths) {
    TempDir dir;
    makeDirectory(dir / "r");
    makeFile(dir / "r/a");
    makeDirectory(dir / "r/d");
    makeFile(dir / "r/d/x");
    ChildResult result = runInChild([&] {
        if (chdir(dir.path().c_str()) != 0) return 2;
        return scanAgrees("r", {"a", "d/x"}) && scanAgrees(".", {"r/a", "r/d/x"}) ? 0 : 1;
    });
    EXPECT_EQ(result.status, 0) << result.err;
}

// ---- natural order ----

// Scans `root` to the end with each directory's entries in natural order.
std::vector<std::string> naturalWalk(const std::string& root) {
    Flist list;
    list.Run({ScanRoot{ScanRoot::Kind::Path, root}}, Crossing::AnyFileSystem, RootLinks::NotFollowed, {},
             EntryOrder::Natural);
    list.waitForScan();
    return readWholeList(list);
}

// Each row: the paths made, in that order (a folder is made for each that
// holds one), and the order the walk lists them in, as ls -v would list each
// folder, depth first. What the file system's order was does not matter.
TEST(FlistSorted, ListsEachFoldersEntriesInNaturalOrder) {
    struct Row {
        const char* name;
        std::vector<std::string> made;
        std::vector<std::string> listed;
    };
    const Row rows[] = {
        {"tracks 01 to 10",
         {"05-track.wav", "09-track.wav", "06-track.wav", "08-track.wav", "02-track.wav", "10-track.wav",
          "03-track.wav", "04-track.wav", "01-track.wav", "07-track.wav"},
         {"01-track.wav", "02-track.wav", "03-track.wav", "04-track.wav", "05-track.wav", "06-track.wav",
          "07-track.wav", "08-track.wav", "09-track.wav", "10-track.wav"}},
        {"numbers without leading zeros", {"track 10", "track 2", "track 1"}, {"track 1", "track 2", "track 10"}},
        {"files and folders alike", {"c/f", "a10", "b", "a/f", "a2"}, {"a/f", "a2", "a10", "b", "c/f"}},
        {"folders further down too", {"e", "d/x10", "d/sub10/y", "d/x9", "d/sub2/y"},
         {"d/sub2/y", "d/sub10/y", "d/x9", "d/x10", "e"}},
        // The example of glibc's manual for strverscmp.
        {"leading zeros", {"10", "9", "1", "0", "09", "010", "01", "00", "000"},
         {"000", "00", "01", "010", "09", "0", "1", "9", "10"}},
        {"names that are not UTF-8: byte order, numbers within them natural",
         {"\xff", "z", "\xfe" "10", "\xfe" "9", "\xfe" "1"}, {"z", "\xfe" "1", "\xfe" "9", "\xfe" "10", "\xff"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        for (const std::string& path : row.made) {
            const size_t slash = path.rfind('/');
            for (size_t at = path.find('/'); at != std::string::npos && at <= slash; at = path.find('/', at + 1))
                if (access((dir / path.substr(0, at)).c_str(), F_OK) != 0) makeDirectory(dir / path.substr(0, at));
            makeFile(dir / path);
        }
        EXPECT_EQ(naturalWalk(dir.path()), under(dir.path(), row.listed));
    }
}

// A folder whose entries take several reads, and more than one piece of a
// read's size once sorted; a folder among them is walked in its place.
TEST(FlistSorted, AFolderOfThousandsOfEntriesIsListedWholeInOrder) {
    TempDir dir;
    constexpr int kFiles = 4000;
    for (int i = kFiles; i >= 1; --i) makeFile(dir / ("n" + std::to_string(i)));
    makeDirectory(dir / "n1500x");
    makeFile(dir / "n1500x/f");
    std::vector<std::string> listed;
    for (int i = 1; i <= kFiles; ++i) {
        listed.push_back("n" + std::to_string(i));
        if (i == 1500) listed.push_back("n1500x/f");
    }
    EXPECT_EQ(naturalWalk(dir.path()), under(dir.path(), listed));
}

// ---- several roots ----

// Scans `roots` in one list to the end and returns what it lists.
std::vector<std::string> scanRoots(const std::vector<std::string>& roots, Crossing crossing,
                                   RootLinks links = RootLinks::NotFollowed) {
    Flist list;
    list.Run(roots, crossing, links);
    list.waitForScan();
    return readWholeList(list);
}

// Each root in the order given: a regular file, a FIFO, a device and "-"
// (standard input) are listed as themselves (none is opened), a directory
// walked; a root that is missing, a link or a socket adds nothing and the
// roots after it are still listed.
TEST(FlistRoots, EachRootInTurnAFileAsItselfADirectoryWalked) {
    TempDir dir;
    for (const char* directory : {"/one", "/one/d", "/two"}) makeDirectory(dir / directory);
    for (const char* file : {"/one/a", "/one/d/x", "/one/b", "/two/c", "/loose", "/other"}) makeFile(dir / file);
    makeLink("loose", dir / "link-to-file");
    makeFifo(dir / "fifo");
    makeSocket(dir / "socket");
    const std::string one = dir / "one", two = dir / "two", loose = dir / "loose", fifo = dir / "fifo";

    struct Row {
        const char* name;
        std::vector<std::string> roots;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"a file alone", {loose}, {loose}},
        {"a directory, a file, a directory", {one, loose, two}, joined({plainWalk(one), {loose}, plainWalk(two)})},
        {"a file before a directory, and given twice", {loose, one, loose}, joined({{loose}, plainWalk(one), {loose}})},
        {"roots that add nothing between others",
         {dir / "missing", one, dir / "link-to-file", dir / "socket", dir / "loose/", two},
         joined({plainWalk(one), plainWalk(two)})},
        {"a FIFO, a character device and standard input, each as itself",
         {fifo, one, "/dev/null", "-"}, joined({{fifo}, plainWalk(one), {"/dev/null", "-"}})},
        {"a file given with doubled slashes keeps them", {dir.path() + "//loose"}, {dir.path() + "//loose"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(scanRoots(row.roots, Crossing::AnyFileSystem), row.expected);
    }
}

// What is named as a root is marked so, whatever it is; what a walk finds is
// not. The reading plays what is not a regular file only when it was named.
TEST(FlistRoots, EachPathSaysWhetherItWasNamedOrFoundByTheWalk) {
    TempDir dir;
    makeDirectory(dir / "d");
    for (const char* file : {"/d/x", "/d/y", "/loose"}) makeFile(dir / file);
    Flist list;
    list.Run({dir / "loose", dir / "d", "-", "/dev/null"}, Crossing::AnyFileSystem);
    list.waitForScan();
    const std::vector<std::string> walked = plainWalk(dir / "d");
    ASSERT_EQ(list.size(), 5u);
    PathOrigin origin = PathOrigin::Walked;
    EXPECT_EQ(list.getFirstItem(&origin), dir / "loose");
    EXPECT_EQ(origin, PathOrigin::Named);
    for (const std::string& path : walked) {
        EXPECT_EQ(list.getNextItem(&origin), path);
        EXPECT_EQ(origin, PathOrigin::Walked) << path;
    }
    for (const char* named : {"-", "/dev/null"}) {
        EXPECT_EQ(list.getNextItem(&origin), named);
        EXPECT_EQ(origin, PathOrigin::Named) << named;
    }
}

// `paths` below `from`, as they are reached through `to` instead.
std::vector<std::string> reachedThrough(const std::vector<std::string>& paths, const std::string& from,
                                        const std::string& to) {
    std::vector<std::string> through;
    for (const std::string& path : paths) through.push_back(to + path.substr(from.size()));
    return through;
}

// With RootLinks::Followed (-H) a root that is a symbolic link leads to what
// it names: a directory is walked, its paths under the link's name, and a
// file is listed as the link; links inside the walk are still left out.
// Without it, the same roots add nothing.
TEST(FlistRoots, ALinkGivenAsARootIsFollowedOnlyWhenAskedAndLinksInsideNever) {
    TempDir dir;
    for (const char* directory : {"/one", "/one/d", "/two"}) makeDirectory(dir / directory);
    for (const char* file : {"/one/a", "/one/d/x", "/two/c", "/loose"}) makeFile(dir / file);
    makeLink("../two", dir / "one/link-inside-to-directory");
    makeLink("../loose", dir / "one/d/link-inside-to-file");
    makeLink("one", dir / "to-one");
    makeLink("loose", dir / "to-loose");
    makeLink("to-one", dir / "to-to-one");
    makeLink("nowhere", dir / "dangling");
    const std::string one = dir / "one", two = dir / "two", toOne = dir / "to-one", toLoose = dir / "to-loose";
    const std::vector<std::string> walkedOne = plainWalk(one);
    ASSERT_EQ(walkedOne.size(), 2u) << "the plain walk follows a link inside";

    struct Row {
        const char* name;
        std::vector<std::string> roots;
        std::vector<std::string> followed;  // with RootLinks::Followed; without it, only `two`'s files
    };
    const Row rows[] = {
        {"a link to a directory", {toOne, two}, joined({reachedThrough(walkedOne, one, toOne), plainWalk(two)})},
        {"a link to a file", {toLoose, two}, joined({{toLoose}, plainWalk(two)})},
        {"a link to a link to a directory", {dir / "to-to-one", two},
         joined({reachedThrough(walkedOne, one, dir / "to-to-one"), plainWalk(two)})},
        {"a dangling link", {dir / "dangling", two}, plainWalk(two)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(scanRoots(row.roots, Crossing::AnyFileSystem, RootLinks::Followed), row.followed);
        EXPECT_EQ(scanRoots(row.roots, Crossing::AnyFileSystem), plainWalk(two));
    }
}

// A file named without a directory is listed in "." (the list joins a
// directory and a name), and opens as the same file.
TEST(FlistRoots, AFileNamedWithoutADirectoryIsListedAsDotSlashName) {
    TempDir dir;
    makeFile(dir / "bare", "bare bytes");
    makeDirectory(dir / "d");
    makeFile(dir / "d/f");
    ChildResult result = runInChild([&] {
        if (chdir(dir.path().c_str()) != 0) return 2;
        const std::vector<std::string> listed = scanRoots({"bare", "d"}, Crossing::AnyFileSystem);
        const std::vector<std::string> expected = {"./bare", "d/f"};
        if (listed != expected) return 1;
        return testing_support::readFile(listed[0]) == "bare bytes" ? 0 : 3;
    });
    EXPECT_EQ(result.status, 0) << result.err;
}

// ---- bytes ----

TEST(FlistWalk, NamesThatAreNotUtf8AndLongPathsComeOutByteForByte) {
    TempDir dir;
    const std::string root = dir / "r";
    makeDirectory(root);
    std::map<std::string, std::string> contents;  // path -> the bytes written to it
    auto file = [&](const std::string& path, const std::string& bytes) {
        makeFile(path, bytes);
        contents[path] = bytes;
    };
    for (const std::string name : {"\xff\xfe", "caf\xe9", "\xc3\x28", "new\nline", "tab\tand space", "\x01\x7f",
                                   "back\\slash", "\xe2\x82"})
        file(root + "/" + name, name);
    makeDirectory(root + "/\x80 dir");
    file(root + "/\x80 dir/\xf0\x28\x8c\x28", "inner");

    // Over 1,024 bytes: five levels of 250-byte names, some bytes not UTF-8.
    std::string deep = root;
    for (char level = '0'; level < '5'; ++level) {
        deep += "/" + std::string(120, level) + "\xe9\xff" + std::string(128, 'x');
        makeDirectory(deep);
    }
    file(deep + "/long", "long");
    ASSERT_GT(deep.size() + 5, 1024u);

    // Past PATH_MAX: paths of 4,095 and 4,096 bytes are both listed, the
    // deeper one found through the open directories above it, as find finds
    // it. Made relative to open directories.
    int fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string chain = deep;
    const size_t chainEnd = 3900;
    while (chain.size() < chainEnd) {
        const std::string name(std::min<size_t>(250, chainEnd - chain.size() - 1), 'c');
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE((fd = next), 0);
        chain += "/" + name;
    }
    const std::string fits(4095 - chainEnd - 1, 'a'), past(4096 - chainEnd - 1, 'b');
    for (const std::string& name : {fits, past}) {
        int created = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(created, 0);
        ASSERT_EQ(write(created, "edge", 4), 4);
        close(created);
    }
    struct Cleanup {  // no whole path reaches the 4,096-byte file: remove it here
        int fd;
        std::string name;
        ~Cleanup() {
            unlinkat(fd, name.c_str(), 0);
            close(fd);
        }
    } cleanup{fd, past};
    contents[chain + "/" + fits] = "edge";
    contents[chain + "/" + past] = "edge";
    ASSERT_EQ((chain + "/" + past).size(), 4096u);

    Flist list;
    list.Run(root);
    list.waitForScan();
    const std::vector<std::string> listed = readWholeList(list);
    EXPECT_EQ(listed, plainWalk(root));
    std::vector<std::string> expected;
    for (const auto& entry : contents) expected.push_back(entry.first);
    EXPECT_EQ(sorted(listed), sorted(expected));
    for (const std::string& path : listed) {
        SCOPED_TRACE(path.size());
        const int opened = OpenPath(path, O_RDONLY);
        ASSERT_GE(opened, 0) << "the path does not name a file";
        char bytes[64];
        const ssize_t got = read(opened, bytes, sizeof bytes);
        close(opened);
        EXPECT_EQ(std::string(bytes, size_t(std::max<ssize_t>(got, 0))), contents[path])
            << "the path does not name the file written";
    }
}

// ---- the cursor ----

TEST(FlistCursor, HandsOutFromTheSecondPathThenTheEndOfListForEver) {
    for (size_t files = 0; files <= 3; ++files) {
        SCOPED_TRACE(std::to_string(files) + " paths");
        TempDir dir;
        const std::string root = dir / "r";
        makeDirectory(root);
        for (size_t i = 0; i < files; ++i) makeFile(root + "/p" + std::to_string(i));
        const std::vector<std::string> order = plainWalk(root);
        ASSERT_EQ(order.size(), files);
        const std::string first = files ? order.front() : "", last = files ? order.back() : "";

        Flist list;
        list.Run(root);
        list.waitForScan();
        EXPECT_EQ(list.getFirstItem(), first);
        EXPECT_EQ(list.getLastItem(), last);
        for (size_t i = 1; i < files; ++i) EXPECT_EQ(list.getNextItem(), order[i]);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(list.getNextItem(), kEnd);
        EXPECT_EQ(list.getLastItem(), last);
        EXPECT_EQ(list.getFirstItem(), first);
    }
}

// The first subdirectory of `root` that readdir gives right after a file, or "".
std::string directoryAfterAFile(const std::string& root) {
    std::string found;
    bool afterFile = false;
    DIR* directory = opendir(root.c_str());
    while (const dirent* entry = directory ? readdir(directory) : nullptr) {
        if (entry->d_name[0] == '.') continue;
        if (entry->d_type == DT_DIR && afterFile) {
            found = entry->d_name;
            break;
        }
        afterFile = entry->d_type == DT_REG;
    }
    if (directory) closedir(directory);
    return found;
}

TEST(FlistCursor, PathsAddedBehindTheCursorAreNeverHandedOut) {
    TempDir dir;
    const std::string root = dir / "r";
    makeDirectory(root);
    for (const char* sub : {"/h1", "/h2", "/h3"}) {
        makeDirectory(root + sub);
        for (const char* file : {"/g1", "/g2"}) makeFile(root + sub + file);
    }
    // The scanner is held at a subdirectory that comes right after a file, so
    // the list must already hold that file: it was found before the subdirectory.
    std::string heldName;
    for (int i = 0; heldName.empty() && i < 50; ++i) {
        makeFile(root + "/f" + std::to_string(i));
        heldName = directoryAfterAFile(root);
    }
    ASSERT_FALSE(heldName.empty());
    const std::string held = root + "/" + heldName;
    const std::vector<std::string> order = plainWalk(root);
    const size_t before = std::find_if(order.begin(), order.end(),
                                       [&](const std::string& path) { return path.rfind(held + "/", 0) == 0; }) -
                          order.begin();
    ASSERT_GE(before, 1u);

    GateHold hold(held);
    Flist list;
    list.Run(root);
    gate.waitUntilHeld();
    // The scanner waits at the door of the held directory: what came before is in the list.
    ASSERT_EQ(list.size(), before);
    for (size_t i = 1; i < before; ++i) EXPECT_EQ(list.getNextItem(), order[i]);
    // Two calls past the end move the cursor over the places that the first
    // two files of the held directory will take.
    EXPECT_EQ(list.getNextItem(), kEnd);
    EXPECT_EQ(list.getNextItem(), kEnd);
    ASSERT_GE(order.size(), before + 3) << "the fixture must leave paths after the two passed over";

    gate.release();
    list.waitForScan();
    ASSERT_EQ(list.size(), order.size());
    EXPECT_EQ(list.getLastItem(), order.back());
    // Every later call hands out what follows the two places passed over, in
    // order, and never the two paths found there after the cursor went by.
    std::vector<std::string> handedOut;
    for (std::string path = list.getNextItem(); path != kEnd; path = list.getNextItem()) handedOut.push_back(path);
    EXPECT_EQ(handedOut, std::vector<std::string>(order.begin() + before + 2, order.end()));
    EXPECT_EQ(list.getNextItem(), kEnd);
}

TEST(FlistCursor, PrintListWritesEveryPathOnItsOwnLine) {
    TempDir dir;
    const std::string root = dir / "r";
    makeDirectory(root);
    for (const char* file : {"/a", "/b c", "/\xe9"}) makeFile(root + file);
    std::string expected;
    for (const std::string& path : plainWalk(root)) expected += path + "\n";
    ChildResult result = runInChild([&] {
        Flist list;
        list.Run(root);
        list.waitForScan();
        list.PrintList();
        return 0;
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected);
}

// ---- lifetime ----

TEST(FlistLifetime, DestroyingTheListStopsAWalkInProgress) {
    TempDir dir;
    const std::string root = dir / "r";
    makeDirectory(root);
    for (int i = 0; i < 20; ++i) {
        const std::string sub = root + "/d" + std::to_string(i);
        makeDirectory(sub);
        for (const char* file : {"/x", "/y", "/z"}) makeFile(sub + file);
    }
    // Hold the scanner at the first directory it will enter.
    std::string first;
    DIR* directory = opendir(root.c_str());
    ASSERT_NE(directory, nullptr);
    while (const dirent* entry = readdir(directory)) {
        if (entry->d_name[0] != '.') {
            first = entry->d_name;
            break;
        }
    }
    closedir(directory);

    GateHold hold(root + "/" + first);
    auto list = std::make_unique<Flist>();
    list->Run(root);
    gate.waitUntilHeld();
    list.reset();  // the gate opens once the destructor waits for the scanner
    EXPECT_EQ(gate.reads(), 0) << "the scanner went on reading directories after the list was destroyed";
}

// ---- errors ----

TEST(FlistErrors, DirectoriesThatCannotBeReadOrSearchedContributeNothing) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // the unprivileged walker must reach the fixtures
    const std::string tree = dir / "tree", noRead = tree + "/no-read", noSearch = tree + "/no-search";
    makeDirectory(tree);
    makeFile(tree + "/a");
    makeFile(tree + "/b");
    makeDirectory(tree + "/ok");
    makeFile(tree + "/ok/f");
    makeDirectory(noRead);
    makeFile(noRead + "/f");
    makeDirectory(noSearch);
    makeFile(noSearch + "/f");
    makeDirectory(noSearch + "/sub");
    makeFile(noSearch + "/sub/g");
    const std::string rootNoRead = dir / "root-no-read", rootNoSearch = dir / "root-no-search";
    makeDirectory(rootNoRead);
    makeFile(rootNoRead + "/f");
    makeDirectory(rootNoSearch);
    makeFile(rootNoSearch + "/f");
    // Search without read, and read without search.
    for (const std::string& path : {noRead, rootNoRead}) ASSERT_EQ(chmod(path.c_str(), 0311), 0);
    for (const std::string& path : {noSearch, rootNoSearch}) ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    ChildResult result = runInChild([&] {
        if (geteuid() == 0 && !dropToNobody()) return kSkipped;
        // The fixture must really refuse this user: no faking.
        if (opendir(noRead.c_str()) != nullptr || errno != EACCES) return 3;
        struct stat status;
        if (lstat((noSearch + "/f").c_str(), &status) == 0 || errno != EACCES) return 4;
        DIR* readable = opendir(noSearch.c_str());  // listing works; looking an entry up does not
        if (!readable) return 5;
        closedir(readable);

        bool agrees = scanAgrees(tree, {"a", "b", "ok/f"});
        agrees = scanAgrees(rootNoRead, {}) && agrees;
        agrees = scanAgrees(rootNoSearch, {}) && agrees;
        return agrees ? 0 : 1;
    });
    for (const std::string& path : {noRead, rootNoRead, noSearch, rootNoSearch}) chmod(path.c_str(), 0755);
    if (result.status == kSkipped) GTEST_SKIP() << "cannot drop privileges to nobody";
    EXPECT_EQ(result.status, 0) << result.err;
    // Each folder below the root that the walk cannot go into is told in one
    // line, in the walk's order; a root is told by the checks before the walk.
    EXPECT_EQ(sorted(linesOf(result.err)), sorted({"noisebox: not walking " + noRead + ": Permission denied",
                                    "noisebox: not walking " + noSearch + ": Permission denied"}));
}

TEST(FlistErrors, ThreadThatCannotStartIsReportedInOneLineAndTheListStaysEmptyAndEnded) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string root = dir / "r";
    makeDirectory(root);
    makeFile(root + "/a");
    makeFile(root + "/b");
    ChildResult result = runInChild([&] {
        if (geteuid() == 0 && !dropToNobody()) return kSkipped;
        const rlimit noProcesses{0, 0};  // no new thread for this user
        if (setrlimit(RLIMIT_NPROC, &noProcesses) != 0) return kSkipped;
        Flist list;
        list.Run(root);
        const bool emptyAndEnded = list.scanFinished() && list.size() == 0 && list.getNextItem() == kEnd &&
                                   list.getLastItem().empty() && list.getFirstItem().empty();
        list.waitForScan();  // returns at once: there is no thread
        return emptyAndEnded ? 0 : 1;
    });
    if (result.status == kSkipped) GTEST_SKIP() << "cannot drop privileges or limit threads";
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_GT(result.err.size(), 1u);
    EXPECT_EQ(result.err.back(), '\n');
    EXPECT_EQ(result.out, "");
}

// ---- mounts ----

bool writeProcFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    const bool written = std::fputs(text.c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

// A mount namespace of this process's own: root makes one directly; any other
// user makes it inside a user namespace of its own, in which it is root.
bool enterPrivateMountNamespace() {
    if (unshare(CLONE_NEWNS) == 0) return true;
    if (geteuid() == 0) return false;
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && writeProcFile("/proc/self/setgroups", "deny") &&
           writeProcFile("/proc/self/uid_map", "0 " + uid + " 1") &&
           writeProcFile("/proc/self/gid_map", "0 " + gid + " 1");
}

// Where a mount covers an entry, the directory still shows the covered
// entry's type, while lstat sees what is mounted: a device bound over a
// regular file is not a regular file, and a file system mounted on a
// directory shows its own files.
TEST(FlistMounts, EntriesCoveredByMountsCountAsWhatIsMountedThere) {
    TempDir dir;
    const std::string real = dir / "real", tree = real + "/r";
    makeDirectory(real);
    makeDirectory(tree);
    makeDirectory(tree + "/m");
    makeDirectory(tree + "/sub");
    // The mount table writes a space, a tab and a backslash in a mount point as \ooo escapes.
    const std::string escaped = tree + "/m 2\t\\";
    makeDirectory(escaped);
    for (const char* file : {"/keep", "/covered", "/m/device", "/m/plain", "/m/swapped", "/sub/hidden"})
        makeFile(tree + file, "x");
    for (const char* file : {"/device", "/plain"}) makeFile(escaped + file, "x");
    makeFile(dir / "source", "source");
    makeLink("real", dir / "alias");

    ChildResult result = runInChild([&] {
        if (!enterPrivateMountNamespace()) return kSkipped;
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kSkipped;
        if (mount("/dev/null", (tree + "/covered").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount("/dev/null", (tree + "/m/device").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount((dir / "source").c_str(), (tree + "/m/swapped").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount("/dev/null", (escaped + "/device").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount("tmpfs", (tree + "/sub").c_str(), "tmpfs", 0, nullptr) != 0)
            return 2;
        makeFile(tree + "/sub/inside");
        makeDirectory(tree + "/sub/deeper");
        makeFile(tree + "/sub/deeper/inner");
        struct stat status;
        if (lstat((tree + "/covered").c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return 3;

        const std::vector<std::string> expected = {"keep",       "m/plain",          "m/swapped",
                                                   "sub/inside", "sub/deeper/inner", "m 2\t\\/plain"};
        bool agrees = scanAgrees(tree, expected);
        agrees = scanAgrees(dir / "alias/r", expected) && agrees;  // the mount table names real/r
        return agrees ? 0 : 1;
    });
    if (result.status == kSkipped) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(result.status, 0) << result.err;
}

// -x: a file system mounted below a root is not walked into, at any depth,
// while one given as a root of its own is walked, and a file bound over a
// file still counts (find -xdev leaves out directories only). The expected
// lists are the plain walk of the tree as it stands before the mounts.
TEST(FlistMounts, OneFileSystemLeavesOutDirectoriesOfOtherFileSystems) {
    TempDir dir;
    const std::string tree = dir / "r";
    for (const char* directory : {"", "/mounted", "/sub", "/sub/deep", "/z"}) makeDirectory(tree + directory);
    for (const char* file : {"/a", "/sub/b", "/z/c", "/bound"}) makeFile(tree + file, "x");
    const std::vector<std::string> sameFileSystem = plainWalk(tree);

    ChildResult result = runInChild([&] {
        if (!enterPrivateMountNamespace()) return kSkipped;
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kSkipped;
        if (mount("tmpfs", (tree + "/mounted").c_str(), "tmpfs", 0, nullptr) != 0 ||
            mount("tmpfs", (tree + "/sub/deep").c_str(), "tmpfs", 0, nullptr) != 0)
            return 2;
        makeFile(tree + "/mounted/m");
        makeDirectory(tree + "/mounted/inner");
        makeFile(tree + "/mounted/inner/n");
        makeFile(tree + "/sub/deep/d");
        if (mount((tree + "/mounted/m").c_str(), (tree + "/bound").c_str(), nullptr, MS_BIND, nullptr) != 0) return 2;
        // Without -x everything is walked; the plain walk sees the mounts too now.
        const std::vector<std::string> everything = plainWalk(tree);
        if (everything.size() != sameFileSystem.size() + 3) return 3;
        bool agrees = true;
        auto expect = [&](const char* what, const std::vector<std::string>& listed,
                          const std::vector<std::string>& wanted) {
            if (listed == wanted) return;
            agrees = false;
            std::fprintf(stderr, "%s:\n", what);
            for (const std::string& path : listed) std::fprintf(stderr, "  listed %s\n", path.c_str());
            for (const std::string& path : wanted) std::fprintf(stderr, "  wanted %s\n", path.c_str());
        };
        expect("without -x", scanRoots({tree}, Crossing::AnyFileSystem), everything);
        expect("with -x", scanRoots({tree}, Crossing::SameFileSystem), sameFileSystem);
        // Each root is measured against its own file system.
        std::vector<std::string> twoRoots = sameFileSystem;
        const std::vector<std::string> mounted = plainWalk(tree + "/mounted");
        twoRoots.insert(twoRoots.end(), mounted.begin(), mounted.end());
        expect("with -x, the mounted directory as a second root",
               scanRoots({tree, tree + "/mounted"}, Crossing::SameFileSystem), twoRoots);
        return agrees ? 0 : 1;
    });
    if (result.status == kSkipped) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace

namespace {

// Whether `list` has listed a path under `root` within `timeout`.
bool listsSomethingUnder(Flist& list, const std::string& root, std::chrono::seconds timeout) {
    testing_support::waitUntil([&] { return list.size() > 0 || list.scanFinished(); }, timeout,
                               std::chrono::milliseconds(5));
    return list.size() > 0 && list.getFirstItem().rfind(root + "/", 0) == 0;
}

}  // namespace

// A proc and a sysfs mount in the tree, one at the top and one deeper: the
// walk lists the files around them and nothing of theirs, and says one line
// for each, with the path as the walk has it. A root that is itself such a
// mount, given on the command line or in a list of paths, is walked as asked
// and without a line; the walk there is stopped once it has listed a file (a
// whole proc mount is large; the walk lists its files and never reads one).
TEST(FlistMounts, PseudoFileSystemsAreLeftOutUnlessGivenAsARoot) {
    TempDir dir;
    const std::string tree = dir / "r", proc = tree + "/p", sys = tree + "/sub/s";
    for (const char* directory : {"", "/p", "/sub", "/sub/s"}) makeDirectory(tree + directory);
    for (const char* file : {"/first", "/sub/inner", "/last"}) makeFile(tree + file, "x");
    const std::vector<std::string> files = plainWalk(tree);  // the mount points are empty here
    ASSERT_EQ(files.size(), 3u);
    const std::string list = dir / "list";
    makeFile(list, sys + "\n");
    const std::string rootsBegin = "-- the mounts as roots\n";

    ChildResult result = runInChild([&] {
        if (!enterPrivateMountNamespace()) return kSkipped;
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kSkipped;
        if (mount("proc", proc.c_str(), "proc", 0, nullptr) != 0) return kSkipped;
        if (mount("sysfs", sys.c_str(), "sysfs", 0, nullptr) != 0) return kSkipped;
        bool ok = scanRoots({tree}, Crossing::AnyFileSystem) == files;
        if (!ok) std::printf("the walk of the tree lists other paths than its three files\n");
        std::fputs(rootsBegin.c_str(), stderr);
        const ScanRoot roots[] = {{ScanRoot::Kind::Path, proc}, {ScanRoot::Kind::ListOfPaths, list}};
        for (const ScanRoot& root : roots) {
            Flist named;  // its destructor stops the walk
            named.Run({root}, Crossing::AnyFileSystem);
            if (listsSomethingUnder(named, root.kind == ScanRoot::Kind::Path ? proc : sys, std::chrono::seconds(10)))
                continue;
            std::printf("nothing listed under the root %s\n", root.path.c_str());
            ok = false;
        }
        return ok ? 0 : 1;
    });
    if (result.status == kSkipped) GTEST_SKIP() << "cannot mount proc and sysfs in a private mount namespace here";
    EXPECT_EQ(result.status, 0) << result.out;
    const size_t split = result.err.find(rootsBegin);
    ASSERT_NE(split, std::string::npos) << result.err;
    EXPECT_EQ(sorted(linesOf(result.err.substr(0, split))),
              sorted({"noisebox: not walking " + proc + ": a proc file system",
                      "noisebox: not walking " + sys + ": a sysfs file system"}));
    EXPECT_EQ(result.err.substr(split + rootsBegin.size()), "") << "a root given was left out";
}

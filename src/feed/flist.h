// Flist: the list of files to play, filled by a background scanner thread
// (tree_walker.h says which paths, in which order) and read by the main thread
// with a cursor. The scanner takes its roots one after another, in the order
// given: a regular file, a device or a FIFO is listed as itself, "-" as
// standard input, a directory is walked; a list of paths (--files-from) is
// read as it comes, each of its paths checked and then taken as a root of its
// own. Each path is kept with how it came into the list (PathOrigin): named
// as a root, or found by a walk, which lists regular files only.
//
// Threads:
//   main thread    construction, Run (once), getNextItem, getLastItem,
//                  getFirstItem, getItem, setCursor, scanFinished,
//                  waitForScan, size, pathBytes, memoryBytes, destruction.
//   scanner thread flist_thread_func, the walk and the reading of lists of
//                  paths, started by Run; the only thread that adds paths.
//                  A list is read as it comes (a slow pipe, a FIFO): the
//                  scanner waits for it, never the main thread.
//   any thread     PrintList.
// The program leaves the scanner running at its end on purpose, never joins
// it, and never destroys its list: a scanner stuck in a file-system call (a
// hung network mount) must not hold up the end of the process. So the
// scanner touches nothing that exit destroys: the list and what it owns
// (its roots, its copy of the check and the store), the walk's own objects
// on its stack (the mount table, the buffers), what the check uses (the
// program's RootChecker, never destroyed either), and Say, whose state is
// never destroyed (messages.h).
// The paths live in a PathStore, where nothing moves once written. The
// scanner publishes the paths it has added since it last did (after every
// read of a directory, and before it goes down into a subdirectory) by storing
// their count, with release ordering, after their bytes and the store's size;
// the main thread loads the count with acquire ordering, then copies any path
// below it. Publishing is a few stores, not a lock: it happens thousands of
// times a walk. The list's mutex guards only whether the walk has ended
// (which the scanner sets after its last count) and PrintList.
//
// Every path handed out is an independent std::string, which the caller owns.
// The cursor belongs to the main thread alone.
#pragma once

#include "path_store.h"
#include "tree_walker.h"

#include <SDL_mutex.h>
#include <SDL_thread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One of the scanner's roots: a path, or a list of paths read from a file
// ("-": standard input), each ending in `separator`.
struct ScanRoot {
    enum class Kind { Path, ListOfPaths };
    Kind kind = Kind::Path;
    std::string path;
    char separator = '\n';
};

// Scanner thread: whether a path read from a list of paths may be listed;
// for one that may not, it says why itself. None: every path is listed.
using RootCheck = std::function<bool(const std::string& path)>;

class Flist {
public:
    // Handed out by getNextItem, as if it were a path, once the cursor has
    // passed the end of the list.
    static constexpr char kEndOfList[] = "fuck end of list";
    // The root that stands for standard input, and the path it is listed as
    // (every other path the list holds has a "/" in it).
    static constexpr char kStandardInput[] = "-";

    // Empty list, cursor 0, no thread. When the mutex cannot be created, one
    // line goes to standard error and the list stays empty and ended.
    Flist();
    // Asks a scanner that is still walking to stop at its next entry, waits
    // for it, then frees everything. A scanner stuck in a file-system call (a
    // hung network mount) keeps this waiting, so a list that must not hold up
    // the end of the process is never destroyed: the program keeps its own
    // until exit and does not destroy it.
    ~Flist();
    Flist(const Flist&) = delete;
    Flist& operator=(const Flist&) = delete;

    // Main thread, once: copies the roots and starts the scanner thread;
    // returns at once. The scanner lists each root in turn: "-" as itself,
    // standard input; one that is a regular file, a device or a FIFO by
    // StatRoot (lstat: not a symbolic link; with RootLinks::Followed, stat:
    // a link to one of those too) as itself, a bare name as "./NAME"; any
    // other is walked by listDir, with `crossing` and `links`. A list of
    // paths is read to its end, each path in it that `checkListed` admits
    // taken as a root as above, by the same rule for links; one that cannot
    // be opened or read is told in one line. Each directory's entries are
    // walked in `order`. When the thread cannot be started, one line goes to
    // standard error and the list stays empty and ended. Later calls do
    // nothing.
    void Run(const std::vector<ScanRoot>& roots, Crossing crossing, RootLinks links = RootLinks::NotFollowed,
             const RootCheck& checkListed = {}, EntryOrder order = EntryOrder::AsRead);
    void Run(const std::vector<std::string>& roots, Crossing crossing = Crossing::AnyFileSystem,
             RootLinks links = RootLinks::NotFollowed);
    void Run(const std::string& root) { Run(std::vector<std::string>{root}); }

    // Main thread. Moves the cursor on by one, then returns the path under it,
    // or kEndOfList when the cursor is at or past the number of paths. The
    // first call returns the second path; index 0 is never handed out here.
    // `origin`, when given, is set for a path handed out.
    std::string getNextItem(PathOrigin* origin = nullptr);
    // Main thread. The last path found so far; "" while the list is empty.
    std::string getLastItem();
    // Main thread. The first path; "" while the list is empty.
    std::string getFirstItem(PathOrigin* origin = nullptr);
    // Main thread. The path at `index`; "" when the list holds no such path yet.
    std::string getItem(size_t index, PathOrigin* origin = nullptr);
    // Main thread. Puts the cursor on `index`, so that getNextItem hands out
    // the path after it: for going back in the list without a new walk.
    void setCursor(size_t index) { current = int64_t(index); }
    // Any thread. Under the mutex, writes every path published so far to
    // standard output, each followed by a newline and a flush. Unused by the
    // program.
    void PrintList();

    // Main thread. True once the walk has ended (no more paths will come): the
    // scanner returned, or the mutex or the thread could not be created.
    bool scanFinished();
    // Main thread. Blocks until the walk has ended; returns at once when Run
    // was not called or the thread could not be started. Unused by the program.
    void waitForScan();
    // Main thread. Number of paths found so far.
    size_t size();
    // Main thread. Total bytes of the paths found so far, as handed out.
    size_t pathBytes();
    // Main thread. Bytes of storage the list holds for its paths.
    size_t memoryBytes();

private:
    friend int flist_thread_func(void* list);
    friend class TreeWalker;

    // Scanner thread: what the store holds becomes visible to the main thread.
    void publishFound();
    // Scanner thread: true once the destructor has asked the walk to stop.
    bool stopRequested() const { return stopping.load(std::memory_order_relaxed); }
    // Scanner thread only (or the main thread before any scanner exists).
    void markEnded();
    // Scanner thread: lists one root, a file, a device, a FIFO, standard
    // input or a directory.
    void listRoot(const std::string& root);
    // Scanner thread: lists a root that plays as itself.
    void listNamed(const std::string& root);
    // Scanner thread: lists the roots a list of paths names, as it comes.
    void readList(const ScanRoot& list);
    void listFromList(const std::string& path, bool tooLong);
    // Main thread: the count published so far.
    size_t publishedCount();

    PathStore store;  // written by the scanner; read below `count`
    // What the scanner has published: `count` last, with release ordering.
    std::atomic<size_t> count{0};
    std::atomic<size_t> pathBytesInList{0};
    std::atomic<size_t> memoryInList{0};
    bool ended = false;  // under the mutex

    int64_t current = 0;  // the cursor: index asked for last (main thread only)
    // Written by Run before the thread starts, then only read.
    std::vector<ScanRoot> roots;
    Crossing crossing = Crossing::AnyFileSystem;
    RootLinks rootLinks = RootLinks::NotFollowed;
    RootCheck checkListed;
    EntryOrder entryOrder = EntryOrder::AsRead;
    // Scanner thread: the directory of the last root listed as itself, kept
    // for the next in the same directory, as a list of paths often has them.
    std::string namedDirectoryPath;
    PathStore::Directory namedDirectory;
    SDL_Thread* thread = nullptr;
    SDL_mutex* mutex = nullptr;
    bool runCalled = false;
    std::atomic<bool> stopping{false};  // set by the destructor, read by the walk
};

// Scanner thread entry, given the list: lists the list's roots in order (a
// directory is walked with listDir, tree_walker.h), records that the walk has
// ended, and returns 0. When memory runs out, the walk ends early and the
// list keeps its paths.
int flist_thread_func(void* list);

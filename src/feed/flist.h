// Flist: the list of files to play, filled by a background scanner thread.
//
// The scanner walks the tree below the root depth first, in pre-order, taking
// the entries of each directory in the order the directory calls return them
// (never sorted). It follows no symbolic link (the root included), skips every
// entry named ".", ".." or "dev" by name at every depth, and lists regular files
// only, as parent + "/" + name with the root used verbatim ("/" gives "//a").
//
// Threads:
//   main thread    construction, Run (once), getNextItem, getLastItem,
//                  getFirstItem, scanFinished, waitForScan, size, pathBytes,
//                  memoryBytes, destruction.
//   scanner thread flist_thread_func and listDir, started by Run; the only
//                  thread that adds paths.
//   any thread     PrintList.
// The list's mutex guards the paths and the walk-ended flag. The scanner takes
// it to add the files it has found since it last took it (at most one
// directory read's worth: it adds them before it goes down into a
// subdirectory and after every read of a directory), and to put larger
// storage in place; never across a file-system call or a copy of the storage.
// The main thread holds it for one bounds test and one copy. The cursor
// belongs to the main thread alone.
//
// Every path handed out is an independent std::string copied under the mutex:
// the caller may keep it while the list goes on growing and moving its storage.
//
// Storage: a path is stored as its file name and a reference to its
// directory's path, which is stored once for all the files of that directory.
// Three growing blocks hold the names (each after its length, in one byte, or
// in two from 128 bytes on), the directory paths, and one 32-byte record for
// every run of at most 64 consecutive paths in the same directory, which tells
// where the run's names begin. Every block grows by a quarter, or exactly to
// fit while that is more, so it is never more than a quarter (and one page)
// larger than what it holds. Small blocks are copied to a larger one outside
// the lock; from 64 KiB on, a block is an anonymous mapping that grows in
// place or moves with mremap, which moves pages instead of copying bytes.
#pragma once

#include <SDL_mutex.h>
#include <SDL_thread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class Flist {
public:
    // Handed out by getNextItem, as if it were a path, once the cursor has
    // passed the end of the list.
    static constexpr char kEndOfList[] = "fuck end of list";

    // Empty list, cursor 0, no thread. When the mutex cannot be created, one
    // line goes to standard error and the list stays empty and ended.
    Flist();
    // Asks a scanner that is still walking to stop at its next entry, waits
    // for it, then frees everything. The program keeps its list in a static
    // object, so this runs inside exit: it must not wait for a whole walk of "/".
    ~Flist();
    Flist(const Flist&) = delete;
    Flist& operator=(const Flist&) = delete;

    // Main thread, once: copies the root and starts the scanner thread; returns
    // at once. When the thread cannot be started, one line goes to standard
    // error and the list stays empty and ended. Later calls do nothing.
    void Run(const std::string& root);

    // Main thread. Moves the cursor on by one, then returns the path under it,
    // or kEndOfList when the cursor is at or past the number of paths. The
    // first call returns the second path; index 0 is never handed out here.
    std::string getNextItem();
    // Main thread. The last path found so far; "" while the list is empty.
    std::string getLastItem();
    // Main thread. The first path; "" while the list is empty. Unused by the program.
    std::string getFirstItem();
    // Any thread. Under the mutex, writes every path to standard output, each
    // followed by a newline and a flush. Unused by the program.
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
    // Main thread. Bytes of storage the list holds for its paths (all blocks,
    // at their capacity).
    size_t memoryBytes();

private:
    friend int flist_thread_func(void* list);
    friend class FlistWalker;

    // A block of memory that only grows, changed by the scanner thread alone.
    // Growing takes three steps around the list's lock: reserve (unlocked:
    // makes the larger room ready, copying what is used when it must), install
    // (locked: the block may move), release (unlocked: frees what was
    // replaced, or a reserved room never installed, and touches new pages).
    class GrowingBlock {
    public:
        GrowingBlock() = default;
        ~GrowingBlock();
        GrowingBlock(const GrowingBlock&) = delete;
        GrowingBlock& operator=(const GrowingBlock&) = delete;

        char* data() const { return block; }
        size_t capacity() const { return blockCapacity; }
        // Room for `needed` bytes, of which the first `used` are kept. False,
        // with nothing changed, when no memory could be had.
        bool reserve(size_t used, size_t needed);
        // False, with the block unchanged, when a mapping could not grow.
        bool install();
        void release();

    private:
        enum class Kind { None, Heap, Mapped };
        static void freeBlock(char* data, size_t capacity, Kind kind);

        char* block = nullptr;
        size_t blockCapacity = 0;
        Kind kind = Kind::None;
        // Between reserve and release.
        Kind pendingKind = Kind::None;  // Mapped with no pendingBlock: grow this mapping
        char* pendingBlock = nullptr;
        size_t pendingCapacity = 0;
        char* retiredBlock = nullptr;
        size_t retiredCapacity = 0;
        Kind retiredKind = Kind::None;
        size_t untouchedFrom = 0;  // first byte of a grown mapping not yet touched
    };

    // Consecutive paths whose files lie in the same directory, at most
    // kPathsPerRun of them, so that finding a name takes at most that many steps.
    struct DirectoryRun {
        uint64_t firstPath;       // index of its first path
        uint64_t namesBegin;      // where its first name's length byte is in `names`
        uint64_t directoryBegin;  // the directory's path: bytes [begin, end) of `directories`
        uint64_t directoryEnd;
    };
    static constexpr size_t kPathsPerRun = 64;

    // Where the scanner stored one directory's path; begin is kNotStored until
    // the directory's first file is added.
    struct StoredDirectory {
        static constexpr uint64_t kNotStored = UINT64_MAX;
        uint64_t begin = kNotStored;
        uint64_t end = 0;
    };

    // Scanner thread only: writes the file `name` of the directory whose path
    // is `directoryPath` behind the last path of the list; it joins the list
    // at the next publishStaged. False, with nothing written, when no memory
    // could be had for it.
    bool stageFile(StoredDirectory& directory, const std::string& directoryPath, const char* name,
                   size_t nameLength);
    // Scanner thread only: room in every block for one more name of
    // `nameLength` bytes, a directory path of `directoryLength` bytes and, if
    // `newRun`, one more run. False when no memory could be had.
    bool makeRoom(size_t nameLength, size_t directoryLength, bool newRun);
    // Scanner thread only: the staged paths join the list, under one lock.
    void publishStaged();
    // Scanner thread: true once the destructor has asked the walk to stop.
    bool stopRequested() const { return stopping.load(std::memory_order_relaxed); }
    // Scanner thread only (or the main thread before any scanner exists).
    void markEnded();

    std::string copyItem(size_t index) const;       // under the mutex
    const DirectoryRun* runOf(size_t index) const;  // under the mutex

    // Path i is the directory path of its run, "/", and its name: the names
    // of a run follow one another from namesBegin, each after its length byte.
    GrowingBlock names;
    GrowingBlock directories;
    GrowingBlock runs;
    // What the list holds, under the mutex.
    size_t count = 0;
    size_t runCount = 0;
    size_t pathBytesInList = 0;
    bool ended = false;
    // The same with the staged paths, and the ends of the blocks' used parts
    // (scanner thread only).
    size_t stagedCount = 0;
    size_t stagedRuns = 0;
    size_t stagedPathBytes = 0;
    size_t stagedNameBytes = 0;
    size_t stagedDirectoryBytes = 0;
    uint64_t lastRunDirectory = StoredDirectory::kNotStored;  // directoryBegin of the last staged run
    size_t lastRunFirstPath = 0;

    int64_t current = 0;  // the cursor: index asked for last (main thread only)
    std::string root;     // written by Run before the thread starts, then only read
    SDL_Thread* thread = nullptr;
    SDL_mutex* mutex = nullptr;
    bool runCalled = false;
    std::atomic<bool> stopping{false};  // set by the destructor, read by the walk
};

// Scanner thread entry, given the list: walks the tree from the list's root
// with listDir, records that the walk has ended, and returns 0. When memory
// runs out, the walk ends early and the list keeps the paths it has.
int flist_thread_func(void* list);

// Scanner thread: walks the directory `path` and, through recursion, everything
// below it, appending the path of every regular file to `list`. A path that
// cannot be opened as a directory, or whose own file type cannot be read, or
// that is a symbolic link, block device, FIFO or socket, contributes nothing.
void listDir(const char* path, Flist* list);

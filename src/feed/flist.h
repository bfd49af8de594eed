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
//                  getFirstItem, scanFinished, size, pathBytes, memoryBytes,
//                  destruction.
//   scanner thread flist_thread_func and listDir, started by Run; the only
//                  thread that appends paths.
//   any thread     PrintList.
// The list's mutex guards the paths and the walk-ended flag. The scanner holds
// it for one append at a time (never across a file-system call, nor while its
// storage is copied to a larger block); the main thread holds it for one bounds
// test and one copy. The cursor belongs to the main thread alone.
//
// Every path handed out is an independent std::string copied under the mutex:
// the caller may keep it while the list goes on growing and moving its storage.
//
// Storage: the bytes of all paths in one growing block, and the end offset of
// each path in a second one; both grow by a quarter (or exactly to fit, while
// small), so the list needs at most 1.25 x the path bytes + 10 bytes a path.
#pragma once

#include <SDL_mutex.h>
#include <SDL_thread.h>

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
    // Waits for the scanner to finish its walk, then frees everything. The
    // program never destroys its list; tests do.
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
    // Main thread. Number of paths found so far.
    size_t size();
    // Main thread. Total bytes of the paths found so far (no separators counted).
    size_t pathBytes();
    // Main thread. Bytes of storage the list holds for its paths (both blocks,
    // at their capacity).
    size_t memoryBytes();

private:
    friend int flist_thread_func(void* list);
    friend class FlistWalker;

    // Scanner thread only: appends one path of `length` bytes.
    void appendPath(const char* bytes, size_t length);
    // Scanner thread only (or the main thread before any scanner exists).
    void markEnded();

    void lock();
    void unlock();
    std::string copyItem(size_t index) const;  // under the mutex

    // Paths: bytes [ends[i-1], ends[i]) of `bytes` (ends[-1] taken as 0).
    char* bytes = nullptr;
    size_t bytesUsed = 0;
    size_t bytesCapacity = 0;
    uint64_t* ends = nullptr;
    size_t count = 0;
    size_t endsCapacity = 0;
    bool ended = false;

    int64_t current = 0;  // the cursor: index asked for last (main thread only)
    std::string root;     // written by Run before the thread starts, then only read
    SDL_Thread* thread = nullptr;
    SDL_mutex* mutex = nullptr;
    bool runCalled = false;
};

// Scanner thread entry, given the list: walks the tree from the list's root
// with listDir, records that the walk has ended, and returns 0.
int flist_thread_func(void* list);

// Scanner thread: walks the directory `path` and, through recursion, everything
// below it, appending the path of every regular file to `list`. A path that
// cannot be opened as a directory, or whose own file type cannot be read, or
// that is a symbolic link, block device, FIFO or socket, contributes nothing.
void listDir(const char* path, Flist* list);

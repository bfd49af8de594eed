#include "flist.h"

#include "messages.h"
#include "mutex_lock.h"
#include "tree_walker.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>

Flist::Flist() {
    mutex = SDL_CreateMutex();
    if (!mutex) {
        Say(Message::NoListLock, {SDL_GetError()});
        ended = true;
    }
}

Flist::~Flist() {
    stopping.store(true, std::memory_order_relaxed);
    waitForScan();
    if (mutex) SDL_DestroyMutex(mutex);
}

void Flist::Run(const std::vector<std::string>& rootPaths, Crossing crossingAllowed, RootLinks links) {
    if (runCalled) return;
    runCalled = true;
    roots = rootPaths;
    crossing = crossingAllowed;
    rootLinks = links;
    if (!mutex) return;  // already reported; the list stays empty and ended
    thread = SDL_CreateThread(flist_thread_func, this);
    if (!thread) {
        Say(Message::NoScanner, {SDL_GetError()});
        markEnded();
    }
}

size_t Flist::publishedCount() { return count.load(std::memory_order_acquire); }

// A path below the published count never changes again: the copies below
// need no lock.

std::string Flist::getNextItem() {
    ++current;
    const size_t known = publishedCount();
    if (current < 0 || static_cast<uint64_t>(current) >= known) return kEndOfList;
    return store.path(static_cast<size_t>(current));
}

std::string Flist::getLastItem() {
    const size_t known = publishedCount();
    return known == 0 ? std::string() : store.path(known - 1);
}

std::string Flist::getFirstItem() {
    return publishedCount() == 0 ? std::string() : store.path(0);
}

std::string Flist::getItem(size_t index) {
    return index < publishedCount() ? store.path(index) : std::string();
}

void Flist::PrintList() {
    MutexLock lock(mutex);
    const size_t known = publishedCount();
    for (size_t i = 0; i < known; ++i) {
        const std::string path = store.path(i);
        std::fwrite(path.data(), 1, path.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

void Flist::waitForScan() {
    if (!thread) return;
    SDL_WaitThread(thread, nullptr);
    thread = nullptr;
}

bool Flist::scanFinished() {
    MutexLock lock(mutex);
    return ended;
}

size_t Flist::size() { return publishedCount(); }

size_t Flist::pathBytes() { return pathBytesInList.load(std::memory_order_relaxed); }

size_t Flist::memoryBytes() { return memoryInList.load(std::memory_order_relaxed); }

void Flist::publishFound() {
    const size_t found = store.size();
    if (found == count.load(std::memory_order_relaxed)) return;  // only this thread changes count
    pathBytesInList.store(store.pathBytes(), std::memory_order_relaxed);
    memoryInList.store(store.memoryBytes(), std::memory_order_relaxed);
    count.store(found, std::memory_order_release);
}

void Flist::markEnded() {
    MutexLock lock(mutex);
    ended = true;
}

void Flist::listRoot(const std::string& root) {
    struct stat status;
    if (StatRoot(root.c_str(), rootLinks, &status) != 0 || !S_ISREG(status.st_mode)) {
        listDir(root.c_str(), this, crossing, rootLinks);
        return;
    }
    // The store keeps a directory and a name, joined by "/": a name without
    // a directory is kept in ".", the folder it was named from.
    const size_t slash = root.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : root.substr(0, slash);
    const char* name = root.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    PathStore::Directory stored;
    const PathStore::Name file{name, root.size() - size_t(name - root.c_str())};
    if (store.addFiles(stored, directory, &file, 1) != 1) throw std::bad_alloc();
    publishFound();
}

int flist_thread_func(void* data) {
    Flist* list = static_cast<Flist*>(data);
    try {
        for (const std::string& root : list->roots) {
            if (list->stopRequested()) break;
            list->listRoot(root);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the walk ends here and the list keeps the paths it has.
    }
    list->publishFound();
    list->markEnded();
    return 0;
}

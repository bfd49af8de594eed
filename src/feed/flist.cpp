#include "flist.h"

#include "file_descriptor.h"
#include "messages.h"
#include "mutex_lock.h"
#include "path_list.h"
#include "tree_walker.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// A list of paths is read this much at a time.
constexpr size_t kListReadBytes = 65536;
// While a list of paths has nothing to give, the scanner looks this often
// whether it has been asked to stop.
constexpr int kListWaitMs = 100;

// What plays as itself when named: a regular file, a device or a FIFO.
bool PlaysAsItself(mode_t mode) { return S_ISREG(mode) || S_ISBLK(mode) || S_ISCHR(mode) || S_ISFIFO(mode); }

}  // namespace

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
    std::vector<ScanRoot> paths;
    for (const std::string& path : rootPaths) paths.push_back(ScanRoot{ScanRoot::Kind::Path, path});
    Run(paths, crossingAllowed, links);
}

void Flist::Run(const std::vector<ScanRoot>& rootsGiven, Crossing crossingAllowed, RootLinks links,
                const RootCheck& check, EntryOrder order) {
    if (runCalled) return;
    runCalled = true;
    roots = rootsGiven;
    crossing = crossingAllowed;
    rootLinks = links;
    checkListed = check;
    entryOrder = order;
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

std::string Flist::getNextItem(PathOrigin* origin) {
    ++current;
    const size_t known = publishedCount();
    if (current < 0 || static_cast<uint64_t>(current) >= known) return kEndOfList;
    return store.path(static_cast<size_t>(current), origin);
}

std::string Flist::getLastItem() {
    const size_t known = publishedCount();
    return known == 0 ? std::string() : store.path(known - 1);
}

std::string Flist::getFirstItem(PathOrigin* origin) {
    return publishedCount() == 0 ? std::string() : store.path(0, origin);
}

std::string Flist::getItem(size_t index, PathOrigin* origin) {
    return index < publishedCount() ? store.path(index, origin) : std::string();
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
    if (root == kStandardInput) {
        PathStore::Directory bare;
        bare.origin = PathOrigin::Named;
        bare.bare = true;
        const PathStore::Name name{kStandardInput, sizeof kStandardInput - 1};
        if (store.addFiles(bare, "", &name, 1) != 1) throw std::bad_alloc();
        publishFound();
        return;
    }
    struct stat status;
    if (StatRoot(root.c_str(), rootLinks, &status) != 0 || !PlaysAsItself(status.st_mode)) {
        listDir(root.c_str(), this, crossing, rootLinks, entryOrder);
        return;
    }
    listNamed(root);
}

void Flist::listNamed(const std::string& root) {
    // The store keeps a directory and a name, joined by "/": a name without
    // a directory is kept in ".", the folder it was named from.
    const size_t slash = root.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : root.substr(0, slash);
    const char* name = root.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    if (directory != namedDirectoryPath || namedDirectory.index == PathStore::Directory::kNotStored) {
        namedDirectoryPath = directory;
        namedDirectory = PathStore::Directory{};
        namedDirectory.origin = PathOrigin::Named;
    }
    const PathStore::Name file{name, root.size() - size_t(name - root.c_str())};
    if (store.addFiles(namedDirectory, directory, &file, 1) != 1) throw std::bad_alloc();
    publishFound();
}

void Flist::listFromList(const std::string& path, bool tooLong) {
    if (stopRequested()) return;
    if (tooLong) {
        Say(Message::CannotWalk, {path + "...", std::strerror(ENAMETOOLONG)});
        return;
    }
    if (path.find('\0') != std::string::npos) {
        Say(Message::CannotWalk, {path, "a path cannot hold a NUL byte"});
        return;
    }
    if (checkListed && !checkListed(path)) return;
    listRoot(path);
    publishFound();
}

// The list is waited for with poll, a little at a time, so that a list that
// comes slowly or not at all never keeps a stop request waiting long.
void Flist::readList(const ScanRoot& list) {
    // Standard input stays open for the rest of the program; a list file is
    // closed however the reading ends, also when memory runs out in a walk
    // of one of its paths.
    const bool standardInput = list.path == kStandardInput;
    const FileDescriptor opened(standardInput ? -1 : open(list.path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    const int fd = standardInput ? STDIN_FILENO : opened.get();
    if (fd < 0) {
        Say(Message::CannotReadList, {list.path, std::strerror(errno)});
        return;
    }
    PathListSplitter splitter(list.separator);
    const PathListSplitter::Take take = [this](const std::string& path, bool tooLong) { listFromList(path, tooLong); };
    const std::unique_ptr<char[]> bytes(new char[kListReadBytes]);
    while (!stopRequested()) {
        pollfd waited{fd, POLLIN, 0};
        const int ready = poll(&waited, 1, kListWaitMs);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        const ssize_t count = read(fd, bytes.get(), kListReadBytes);
        if (count == 0) {
            splitter.Finish(take);
            break;
        }
        if (count > 0) {
            splitter.Add(std::string_view(bytes.get(), size_t(count)), take);
        } else if (errno != EINTR && errno != EAGAIN) {
            Say(Message::CannotReadList, {list.path, std::strerror(errno)});
            break;
        }
    }
}

int flist_thread_func(void* data) {
    Flist* list = static_cast<Flist*>(data);
    try {
        for (const ScanRoot& root : list->roots) {
            if (list->stopRequested()) break;
            if (root.kind == ScanRoot::Kind::ListOfPaths) list->readList(root);
            else list->listRoot(root.path);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the walk ends here and the list keeps the paths it has.
    }
    list->publishFound();
    list->markEnded();
    return 0;
}

// File list and scanner thread.
//
// The walk gives exactly the result of a plain walk (opendir, readdir and
// lstat on whole paths), but works relative to open directories and takes an
// entry's type from the directory entry where that equals what lstat would say:
//
// - A directory is read with getdents64 into a buffer kept for its depth; the
//   entries come in the order readdir would give them.
// - A subdirectory is opened as "name/.". That fails when the directory cannot
//   be read (opendir would fail) and also when it cannot be searched (lstat
//   would fail for each of its entries, so nothing of it would be listed):
//   either way it contributes nothing, and no further call per directory is
//   needed to tell. The root is opened as given and checked with fstatat(".").
// - An entry whose whole path would reach PATH_MAX bytes is left out: lstat on
//   that path fails with ENAMETOOLONG.
// - The directory entry's type is what lstat reports, except where a mount
//   point hides the entry (a device node bind-mounted over a regular file shows
//   DT_REG in the directory and S_IFCHR to lstat). The mount table, read from
//   /proc/self/mountinfo, names the directories that hold a mount point by
//   their path from the file system's root; the walk knows that path for every
//   directory it enters (the root's resolved once with realpath, then one name
//   more per level, as no link is followed below the root). In a directory that
//   holds a mount point, every entry that is not a directory is lstat'ed
//   (fstatat); without a readable mount table or a resolvable root, every such
//   entry is. Entries of unknown type (DT_UNKNOWN) are always lstat'ed.
// - The mount table is read again when the kernel reports that it changed. The
//   walk asks at most once a millisecond, not before every directory: a mount
//   made while the walk runs races with any walk, and asking costs a system
//   call, which is a fifth of what a directory costs.
// - Like the plain walk, it keeps one descriptor open on each level (and one
//   more on the mount table).
#include "flist.h"

#include "mutex_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// ---------------------------------------------------------------- the list

Flist::Flist() {
    mutex = SDL_CreateMutex();
    if (!mutex) {
        std::fprintf(stderr, "Flist: unable to create the file list's mutex (%s); the list stays empty\n",
                     SDL_GetError());
        ended = true;
    }
}

Flist::~Flist() {
    stopping.store(true, std::memory_order_relaxed);
    waitForScan();
    if (mutex) SDL_DestroyMutex(mutex);
}

void Flist::Run(const std::string& rootPath) {
    if (runCalled) return;
    runCalled = true;
    root = rootPath;
    if (!mutex) return;  // already reported; the list stays empty and ended
    thread = SDL_CreateThread(flist_thread_func, this);
    if (!thread) {
        std::fprintf(stderr, "Flist: unable to start the scanner thread (%s); the list stays empty\n",
                     SDL_GetError());
        markEnded();
    }
}

namespace {

// A name's length goes before it in one byte below 128, else in two (a path,
// and so a name, is shorter than PATH_MAX, 4096).
size_t nameLengthBytes(size_t length) { return length < 128 ? 1 : 2; }

void writeNameLength(char* to, size_t length) {
    if (length < 128) {
        to[0] = static_cast<char>(length);
    } else {
        to[0] = static_cast<char>(0x80 | (length >> 8));
        to[1] = static_cast<char>(length & 0xFF);
    }
}

// Reads the length at `position` and moves `position` on to the name.
size_t readNameLength(const unsigned char* from, size_t& position) {
    const size_t first = from[position++];
    if (first < 128) return first;
    return (first & 0x7F) << 8 | from[position++];
}

}  // namespace

const Flist::DirectoryRun* Flist::runOf(size_t index) const {
    const DirectoryRun* first = reinterpret_cast<const DirectoryRun*>(runs.data());
    // The last run that starts at or before `index`; the first starts at 0.
    return std::upper_bound(first, first + runCount, index,
                            [](size_t wanted, const DirectoryRun& run) { return wanted < run.firstPath; }) -
           1;
}

std::string Flist::copyItem(size_t index) const {
    const DirectoryRun* run = runOf(index);
    const unsigned char* stored = reinterpret_cast<const unsigned char*>(names.data());
    size_t position = static_cast<size_t>(run->namesBegin);
    size_t nameLength = readNameLength(stored, position);
    for (size_t i = static_cast<size_t>(run->firstPath); i < index; ++i) {
        position += nameLength;
        nameLength = readNameLength(stored, position);
    }
    const size_t nameBegin = position;
    const size_t directoryLength = static_cast<size_t>(run->directoryEnd - run->directoryBegin);
    std::string path;
    path.reserve(directoryLength + 1 + nameLength);
    path.append(directories.data() + run->directoryBegin, directoryLength);
    path.push_back('/');
    path.append(names.data() + nameBegin, nameLength);
    return path;
}

std::string Flist::getNextItem() {
    ++current;
    MutexLock lock(mutex);
    if (current < 0 || static_cast<uint64_t>(current) >= count) return kEndOfList;
    return copyItem(static_cast<size_t>(current));
}

std::string Flist::getLastItem() {
    MutexLock lock(mutex);
    return count == 0 ? std::string() : copyItem(count - 1);
}

std::string Flist::getFirstItem() {
    MutexLock lock(mutex);
    return count == 0 ? std::string() : copyItem(0);
}

void Flist::PrintList() {
    MutexLock lock(mutex);
    for (size_t i = 0; i < count; ++i) {
        const std::string path = copyItem(i);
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

size_t Flist::size() {
    MutexLock lock(mutex);
    return count;
}

size_t Flist::pathBytes() {
    MutexLock lock(mutex);
    return pathBytesInList;
}

size_t Flist::memoryBytes() {
    MutexLock lock(mutex);
    return names.capacity() + directories.capacity() + runs.capacity();
}

void Flist::markEnded() {
    MutexLock lock(mutex);
    ended = true;
}

// ---------------------------------------------------------------- storage

namespace {

// From this size on, a block is an anonymous mapping.
constexpr size_t kMappedFromBytes = 64 * 1024;

size_t roundUpToPage(size_t bytes) {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// Maps a mapping's new pages in one call rather than one fault at a time; a
// kernel without MADV_POPULATE_WRITE leaves them to fault in as they are used.
void touchPages(char* data, size_t length) {
    if (length) madvise(data, length, MADV_POPULATE_WRITE);
}

}  // namespace

Flist::GrowingBlock::~GrowingBlock() {
    release();
    freeBlock(block, blockCapacity, kind);
}

void Flist::GrowingBlock::freeBlock(char* data, size_t capacity, Kind blockKind) {
    if (!data) return;
    if (blockKind == Kind::Heap) std::free(data);
    if (blockKind == Kind::Mapped) munmap(data, capacity);
}

bool Flist::GrowingBlock::reserve(size_t used, size_t needed) {
    // A quarter more, so growth stays geometric and adding costs amortised
    // constant time, yet no block is more than a quarter larger than it must be.
    size_t wanted = std::max(needed, blockCapacity + blockCapacity / 4);
    if (wanted < kMappedFromBytes) {
        char* larger = static_cast<char*>(std::malloc(wanted));
        if (!larger) return false;
        if (used) std::memcpy(larger, block, used);
        pendingBlock = larger;
        pendingCapacity = wanted;
        pendingKind = Kind::Heap;
        return true;
    }
    wanted = roundUpToPage(wanted);
    if (kind == Kind::Mapped) {
        pendingCapacity = wanted;  // install grows the mapping itself
        pendingKind = Kind::Mapped;
        return true;
    }
    void* mapping = mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return false;
    pendingBlock = static_cast<char*>(mapping);
    touchPages(pendingBlock, wanted);
    if (used) std::memcpy(pendingBlock, block, used);
    pendingCapacity = wanted;
    pendingKind = Kind::Mapped;
    return true;
}

bool Flist::GrowingBlock::install() {
    if (pendingKind == Kind::None) return true;
    if (pendingKind == Kind::Mapped && !pendingBlock) {
        // Under the lock: once mremap has moved the pages, the old address is gone.
        void* moved = mremap(block, blockCapacity, pendingCapacity, MREMAP_MAYMOVE);
        pendingKind = Kind::None;
        if (moved == MAP_FAILED) return false;
        untouchedFrom = blockCapacity;
        block = static_cast<char*>(moved);
        blockCapacity = pendingCapacity;
        return true;
    }
    retiredBlock = block;
    retiredCapacity = blockCapacity;
    retiredKind = kind;
    block = pendingBlock;
    blockCapacity = pendingCapacity;
    kind = pendingKind;
    pendingBlock = nullptr;
    pendingKind = Kind::None;
    return true;
}

void Flist::GrowingBlock::release() {
    freeBlock(retiredBlock, retiredCapacity, retiredKind);
    retiredBlock = nullptr;
    retiredKind = Kind::None;
    freeBlock(pendingBlock, pendingCapacity, pendingKind);  // reserved, never installed
    pendingBlock = nullptr;
    pendingKind = Kind::None;
    if (untouchedFrom) {
        // Only this thread writes beyond the part in use, so no lock is needed.
        touchPages(block + untouchedFrom, blockCapacity - untouchedFrom);
        untouchedFrom = 0;
    }
}

bool Flist::makeRoom(size_t nameLength, size_t directoryLength, bool newRun) {
    GrowingBlock* const blocks[] = {&names, &directories, &runs};
    const size_t used[] = {stagedNameBytes, stagedDirectoryBytes, stagedRuns * sizeof(DirectoryRun)};
    const size_t needed[] = {used[0] + nameLengthBytes(nameLength) + nameLength, used[1] + directoryLength,
                             used[2] + (newRun ? sizeof(DirectoryRun) : 0)};
    if (needed[0] <= names.capacity() && needed[1] <= directories.capacity() && needed[2] <= runs.capacity())
        return true;

    // Only this thread changes the blocks, so it may read them without the lock
    // (the main thread only reads them too) and prepare larger ones before
    // taking it. The lock is then held only to put them in place.
    bool grown = true;
    for (size_t i = 0; i < 3 && grown; ++i)
        if (needed[i] > blocks[i]->capacity()) grown = blocks[i]->reserve(used[i], needed[i]);
    if (grown) {
        MutexLock lock(mutex);
        for (GrowingBlock* block : blocks) grown = grown && block->install();
    }
    for (GrowingBlock* block : blocks) block->release();
    return grown;
}

bool Flist::stageFile(StoredDirectory& directory, const std::string& directoryPath, const char* name,
                      size_t nameLength) {
    const bool storeDirectory = directory.begin == StoredDirectory::kNotStored;
    const bool newRun = storeDirectory || directory.begin != lastRunDirectory ||
                        stagedCount - lastRunFirstPath >= kPathsPerRun;
    if (!makeRoom(nameLength, storeDirectory ? directoryPath.size() : 0, newRun)) return false;

    // Everything goes beyond what the list holds: the main thread reads nothing here.
    if (storeDirectory) {
        std::memcpy(directories.data() + stagedDirectoryBytes, directoryPath.data(), directoryPath.size());
        directory.begin = stagedDirectoryBytes;
        directory.end = stagedDirectoryBytes + directoryPath.size();
        stagedDirectoryBytes = static_cast<size_t>(directory.end);
    }
    if (newRun) {
        reinterpret_cast<DirectoryRun*>(runs.data())[stagedRuns] =
            DirectoryRun{stagedCount, stagedNameBytes, directory.begin, directory.end};
        ++stagedRuns;
        lastRunDirectory = directory.begin;
        lastRunFirstPath = stagedCount;
    }
    writeNameLength(names.data() + stagedNameBytes, nameLength);
    stagedNameBytes += nameLengthBytes(nameLength);
    std::memcpy(names.data() + stagedNameBytes, name, nameLength);
    stagedNameBytes += nameLength;
    ++stagedCount;
    stagedPathBytes += static_cast<size_t>(directory.end - directory.begin) + 1 + nameLength;
    return true;
}

void Flist::publishStaged() {
    if (stagedCount == count) return;
    MutexLock lock(mutex);
    count = stagedCount;
    runCount = stagedRuns;
    pathBytesInList = stagedPathBytes;
}

// ---------------------------------------------------------------- the walk

namespace {

// Which directories hold a mount point, by their path from the root of the
// file system as the process sees it.
class MountTable {
public:
    MountTable() {
        fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) load();
        lastLook = now();
    }
    ~MountTable() {
        if (fd >= 0) close(fd);
    }
    MountTable(const MountTable&) = delete;
    MountTable& operator=(const MountTable&) = delete;

    // Reads the table again if the kernel reports that it has changed; asks at
    // most once a millisecond.
    void refreshIfChanged() {
        if (fd < 0) return;
        const int64_t time = now();
        if (time - lastLook < kLookEveryNanoseconds) return;
        lastLook = time;
        pollfd p{fd, POLLPRI, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR))) load();
    }

    // True unless the table is known and shows no mount point in `directory`
    // (a path from the file system's root, without "." or ".." or links).
    bool mayHoldMountPoint(const std::string& directory) const {
        return !known || std::binary_search(parents.begin(), parents.end(), directory);
    }

private:
    static constexpr int64_t kLookEveryNanoseconds = 1000000;

    static int64_t now() {
        timespec time;
        clock_gettime(CLOCK_MONOTONIC, &time);
        return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
    }

    void load() {
        known = false;
        parents.clear();
        std::string text;
        if (lseek(fd, 0, SEEK_SET) != 0) return;
        char chunk[16384];
        for (;;) {
            ssize_t n = read(fd, chunk, sizeof chunk);
            if (n < 0) return;
            if (n == 0) break;
            text.append(chunk, static_cast<size_t>(n));
        }
        size_t lineStart = 0;
        while (lineStart < text.size()) {
            size_t lineEnd = text.find('\n', lineStart);
            if (lineEnd == std::string::npos) lineEnd = text.size();
            addMountPoint(text, lineStart, lineEnd);
            lineStart = lineEnd + 1;
        }
        std::sort(parents.begin(), parents.end());
        parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
        known = true;
    }

    // Line: "id parent major:minor root mount-point options ...". Spaces, tabs,
    // newlines and backslashes inside the mount point are written as \ooo.
    void addMountPoint(const std::string& text, size_t begin, size_t end) {
        size_t field = 0;
        size_t i = begin;
        while (field < 4 && i < end) {
            if (text[i] == ' ') ++field;
            ++i;
        }
        if (field < 4) return;
        std::string point;
        for (; i < end && text[i] != ' '; ++i) {
            if (text[i] == '\\' && i + 3 < end && text[i + 1] >= '0' && text[i + 1] <= '3') {
                point.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                                  (text[i + 3] - '0')));
                i += 3;
            } else {
                point.push_back(text[i]);
            }
        }
        size_t slash = point.rfind('/');
        if (point.empty() || point == "/" || slash == std::string::npos) return;
        parents.push_back(slash == 0 ? std::string("/") : point.substr(0, slash));
    }

    int fd = -1;
    bool known = false;
    int64_t lastLook = 0;
    std::vector<std::string> parents;
};

constexpr size_t kDirectoryBufferBytes = 32768;

// ".", ".." and "dev", compared byte by byte (this runs for every entry).
bool skippedName(const char* name) {
    if (name[0] == '.') return name[1] == '\0' || (name[1] == '.' && name[2] == '\0');
    return name[0] == 'd' && name[1] == 'e' && name[2] == 'v' && name[3] == '\0';
}

// An open directory, closed when the walk leaves it, also when running out of
// memory unwinds the walk.
class OpenDirectory {
public:
    explicit OpenDirectory(int fd) : fd(fd) {}
    ~OpenDirectory() {
        if (fd >= 0) close(fd);
    }
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;

    const int fd;
};

}  // namespace

// The walk below the root, which is already open and checked.
class FlistWalker {
public:
    FlistWalker(Flist* list, const char* rootPath) : list(list), path(rootPath) {
        if (char* resolvedRoot = realpath(rootPath, nullptr)) {
            resolved = resolvedRoot;
            resolvedKnown = true;
            std::free(resolvedRoot);
        }
    }

    // Walks the open directory at `depth`, whose paths are in `path` and `resolved`.
    void walk(const OpenDirectory& directory, size_t depth) {
        mounts.refreshIfChanged();
        const bool trustEntryTypes = resolvedKnown && !mounts.mayHoldMountPoint(resolved);
        char* buffer = bufferFor(depth);
        Flist::StoredDirectory stored;

        while (!halted) {
            ssize_t n = getdents64(directory.fd, buffer, kDirectoryBufferBytes);
            if (n <= 0) break;  // end of the directory, or a read error as readdir would meet it
            for (ssize_t offset = 0; offset < n && !halted;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
                offset += entry->d_reclen;
                visit(directory, *entry, stored, trustEntryTypes, depth);
            }
            list->publishStaged();
        }
    }

private:
    void visit(const OpenDirectory& directory, const struct dirent64& entry, Flist::StoredDirectory& stored,
               bool trustEntryTypes, size_t depth) {
        const char* name = entry.d_name;
        if (skippedName(name)) return;
        if (list->stopRequested()) {
            halted = true;
            return;
        }
        const size_t nameLength = std::strlen(name);
        if (path.size() + 1 + nameLength >= PATH_MAX) return;  // lstat: ENAMETOOLONG

        unsigned char type = entry.d_type;
        if (type == DT_UNKNOWN || (type != DT_DIR && !trustEntryTypes)) {
            struct stat st;
            if (fstatat(directory.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
            type = IFTODT(st.st_mode);
        }
        if (type == DT_REG) {
            if (!list->stageFile(stored, path, name, nameLength)) halted = true;  // out of memory
            return;
        }
        if (type == DT_DIR) enter(directory, name, nameLength, depth);
    }

    void enter(const OpenDirectory& parent, const char* name, size_t nameLength, size_t depth) {
        list->publishStaged();  // the files before it come first
        std::memcpy(relativeName, name, nameLength);  // shorter than PATH_MAX, as its path is
        std::memcpy(relativeName + nameLength, "/.", 3);
        int child = openat(parent.fd, relativeName, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
        if (child < 0) return;  // cannot be read, or cannot be searched
        OpenDirectory opened(child);

        const size_t pathBase = path.size();
        const size_t resolvedBase = resolved.size();
        path.push_back('/');
        path.append(name, nameLength);
        if (resolvedKnown) {
            if (resolved != "/") resolved.push_back('/');
            resolved.append(name, nameLength);
        }
        walk(opened, depth + 1);
        path.resize(pathBase);
        resolved.resize(resolvedBase);
    }

    char* bufferFor(size_t depth) {
        while (buffers.size() <= depth) {
            // uint64_t storage: aligned for struct dirent64.
            buffers.emplace_back(new uint64_t[kDirectoryBufferBytes / sizeof(uint64_t)]);
        }
        return reinterpret_cast<char*>(buffers[depth].get());
    }

    Flist* list;
    std::string path;      // as the list gives it: the root verbatim, then "/" and a name per level
    std::string resolved;  // the same directory from the file system's root, for the mount table
    bool resolvedKnown = false;
    MountTable mounts;
    std::vector<std::unique_ptr<uint64_t[]>> buffers;
    bool halted = false;  // the destructor asked to stop, or memory ran out
    char relativeName[PATH_MAX + 2];  // "name/." of the subdirectory being entered
};

void listDir(const char* path, Flist* list) {
    // Open the path as a directory (as opendir does, following a symbolic
    // link), then read its own type with lstat.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    OpenDirectory root(fd);
    struct stat st;
    if (lstat(path, &st) != 0 || S_ISLNK(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) ||
        S_ISSOCK(st.st_mode)) {
        return;  // a symbolic link is not followed; an unknown type is not walked
    }
    if (fstatat(fd, ".", &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // not searchable: lstat fails below
    FlistWalker walker(list, path);
    walker.walk(root, 0);
}

int flist_thread_func(void* data) {
    Flist* list = static_cast<Flist*>(data);
    try {
        std::string root = list->root;
        listDir(root.c_str(), list);
    } catch (const std::bad_alloc&) {
        // Out of memory: the walk ends here and the list keeps the paths it has.
    }
    list->publishStaged();
    list->markEnded();
    return 0;
}

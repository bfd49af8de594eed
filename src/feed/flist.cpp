// File list and scanner thread.
//
// The walk gives exactly the result of a plain walk (opendir, readdir and
// lstat on whole paths), but works relative to open directories and takes an
// entry's type from the directory entry where that equals what lstat would say:
//
// - A directory is read with getdents64 into a buffer kept for its depth; the
//   entries come in the order readdir would give them.
// - Each directory's "." is looked up first (fstatat): that fails exactly when
//   the directory cannot be searched, in which case lstat would fail for every
//   entry, so nothing of it is listed.
// - An entry whose whole path would reach PATH_MAX bytes is left out: lstat on
//   that path fails with ENAMETOOLONG.
// - The directory entry's type is what lstat reports, except where a mount
//   point hides the entry (a device node bind-mounted over a regular file shows
//   DT_REG in the directory and S_IFCHR to lstat). The mount table is read from
//   /proc/self/mountinfo, read again whenever it changes, and in a directory
//   that holds a mount point every entry that is not a directory is lstat'ed
//   (fstatat). Without a readable mount table, every such entry is. Entries of
//   unknown type (DT_UNKNOWN) are always lstat'ed.
// - Like the designed walk, it keeps one descriptor open on each level (and one
//   more on the mount table).
#include "flist.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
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
    if (thread) SDL_WaitThread(thread, nullptr);
    if (mutex) SDL_DestroyMutex(mutex);
    std::free(bytes);
    std::free(ends);
}

void Flist::lock() {
    if (mutex) SDL_mutexP(mutex);
}

void Flist::unlock() {
    if (mutex) SDL_mutexV(mutex);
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

std::string Flist::copyItem(size_t index) const {
    size_t begin = index == 0 ? 0 : static_cast<size_t>(ends[index - 1]);
    size_t end = static_cast<size_t>(ends[index]);
    return std::string(bytes + begin, end - begin);
}

std::string Flist::getNextItem() {
    ++current;
    lock();
    if (current < 0 || static_cast<uint64_t>(current) >= count) {
        unlock();
        return kEndOfList;
    }
    std::string item = copyItem(static_cast<size_t>(current));
    unlock();
    return item;
}

std::string Flist::getLastItem() {
    lock();
    std::string item = count == 0 ? std::string() : copyItem(count - 1);
    unlock();
    return item;
}

std::string Flist::getFirstItem() {
    lock();
    std::string item = count == 0 ? std::string() : copyItem(0);
    unlock();
    return item;
}

void Flist::PrintList() {
    lock();
    for (size_t i = 0; i < count; ++i) {
        size_t begin = i == 0 ? 0 : static_cast<size_t>(ends[i - 1]);
        std::fwrite(bytes + begin, 1, static_cast<size_t>(ends[i]) - begin, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    unlock();
}

bool Flist::scanFinished() {
    lock();
    bool result = ended;
    unlock();
    return result;
}

size_t Flist::size() {
    lock();
    size_t result = count;
    unlock();
    return result;
}

size_t Flist::pathBytes() {
    lock();
    size_t result = bytesUsed;
    unlock();
    return result;
}

size_t Flist::memoryBytes() {
    lock();
    size_t result = bytesCapacity + endsCapacity * sizeof(uint64_t);
    unlock();
    return result;
}

void Flist::markEnded() {
    lock();
    ended = true;
    unlock();
}

namespace {

// A capacity that holds `needed`: a quarter more than `capacity`, or exactly
// `needed` while that is more (small blocks). Growth stays geometric, so an
// append costs amortised constant time, and no block is ever more than a
// quarter larger than what it holds (at the moment it grows).
size_t grownCapacity(size_t capacity, size_t needed) {
    return std::max(needed, capacity + capacity / 4);
}

void* allocateOrDie(size_t bytes) {
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

void Flist::appendPath(const char* path, size_t length) {
    // Only this thread changes the blocks, so it may read them without the lock
    // (the main thread only reads them too) and copy them to larger blocks before
    // taking it. The lock is then held for the swap and one path's bytes.
    char* newBytes = nullptr;
    size_t newBytesCapacity = bytesCapacity;
    if (bytesUsed + length > bytesCapacity) {
        newBytesCapacity = grownCapacity(bytesCapacity, bytesUsed + length);
        newBytes = static_cast<char*>(allocateOrDie(newBytesCapacity));
        if (bytesUsed) std::memcpy(newBytes, bytes, bytesUsed);
    }
    uint64_t* newEnds = nullptr;
    size_t newEndsCapacity = endsCapacity;
    if (count + 1 > endsCapacity) {
        newEndsCapacity = grownCapacity(endsCapacity, count + 1);
        newEnds = static_cast<uint64_t*>(allocateOrDie(newEndsCapacity * sizeof(uint64_t)));
        if (count) std::memcpy(newEnds, ends, count * sizeof(uint64_t));
    }

    lock();
    if (newBytes) {
        std::swap(bytes, newBytes);
        bytesCapacity = newBytesCapacity;
    }
    if (newEnds) {
        std::swap(ends, newEnds);
        endsCapacity = newEndsCapacity;
    }
    if (length) std::memcpy(bytes + bytesUsed, path, length);
    bytesUsed += length;
    ends[count] = bytesUsed;
    ++count;
    unlock();

    std::free(newBytes);  // the old blocks, if they were replaced
    std::free(newEnds);
}

// ---------------------------------------------------------------- the walk

namespace {

// Which directories hold a mount point, known by the device and inode number
// that a directory has when reached through the path of the mount point's parent.
class MountTable {
public:
    MountTable() {
        fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) load();
    }
    ~MountTable() {
        if (fd >= 0) close(fd);
    }
    MountTable(const MountTable&) = delete;
    MountTable& operator=(const MountTable&) = delete;

    // Reads the table again if the kernel reports that it has changed.
    void refreshIfChanged() {
        if (fd < 0) return;
        pollfd p{fd, POLLPRI, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR))) load();
    }

    // True unless the table is known and shows no mount point in the directory.
    bool mayHoldMountPoint(const struct stat& directory) const {
        if (!known) return true;
        return std::binary_search(parents.begin(), parents.end(),
                                  std::make_pair(static_cast<unsigned long long>(directory.st_dev),
                                                 static_cast<unsigned long long>(directory.st_ino)));
    }

private:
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
        std::string parent = slash == 0 ? std::string("/") : point.substr(0, slash);
        struct stat st;
        if (stat(parent.c_str(), &st) != 0) return;  // not reachable from here either
        parents.emplace_back(static_cast<unsigned long long>(st.st_dev),
                             static_cast<unsigned long long>(st.st_ino));
    }

    int fd = -1;
    bool known = false;
    std::vector<std::pair<unsigned long long, unsigned long long>> parents;
};

constexpr size_t kDirectoryBufferBytes = 32768;

bool skippedName(const char* name) {
    return (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) ||
           std::strcmp(name, "dev") == 0;
}

}  // namespace

// The walk below one directory that is already open and whose path is in `path`.
class FlistWalker {
public:
    FlistWalker(Flist* list, const char* rootPath) : list(list), path(rootPath) {}

    // Walks the open directory `fd` (closing it) at `depth`; `path` is its path.
    void walk(int fd, size_t depth) {
        struct stat self;
        if (fstatat(fd, ".", &self, AT_SYMLINK_NOFOLLOW) != 0) {
            close(fd);  // not searchable: lstat would fail for every entry
            return;
        }
        mounts.refreshIfChanged();
        const bool trustEntryTypes = !mounts.mayHoldMountPoint(self);
        char* buffer = bufferFor(depth);
        const size_t base = path.size();

        for (;;) {
            ssize_t n = getdents64(fd, buffer, kDirectoryBufferBytes);
            if (n <= 0) break;  // end of the directory, or a read error as readdir would meet it
            for (ssize_t offset = 0; offset < n;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
                offset += entry->d_reclen;
                const char* name = entry->d_name;
                if (skippedName(name)) continue;
                const size_t nameLength = std::strlen(name);
                if (base + 1 + nameLength >= PATH_MAX) continue;  // lstat: ENAMETOOLONG

                unsigned char type = entry->d_type;
                if (type == DT_UNKNOWN || (type != DT_DIR && !trustEntryTypes)) {
                    struct stat st;
                    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                    type = IFTODT(st.st_mode);
                }
                if (type == DT_DIR) {
                    path.push_back('/');
                    path.append(name, nameLength);
                    int child = openat(fd, name, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (child >= 0) walk(child, depth + 1);
                    path.resize(base);
                } else if (type == DT_REG) {
                    path.push_back('/');
                    path.append(name, nameLength);
                    list->appendPath(path.data(), path.size());
                    path.resize(base);
                }
            }
        }
        close(fd);
    }

private:
    char* bufferFor(size_t depth) {
        while (buffers.size() <= depth) {
            // uint64_t storage: aligned for struct dirent64.
            buffers.emplace_back(new uint64_t[kDirectoryBufferBytes / sizeof(uint64_t)]);
        }
        return reinterpret_cast<char*>(buffers[depth].get());
    }

    Flist* list;
    std::string path;
    MountTable mounts;
    std::vector<std::unique_ptr<uint64_t[]>> buffers;
};

void listDir(const char* path, Flist* list) {
    // Open the path as a directory (as opendir
    // does, following a symbolic link), then read its own type with lstat.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (lstat(path, &st) != 0 || S_ISLNK(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) ||
        S_ISSOCK(st.st_mode)) {
        close(fd);  // a symbolic link is not followed; an unknown type is not walked
        return;
    }
    FlistWalker walker(list, path);
    walker.walk(fd, 0);
}

int flist_thread_func(void* data) {
    Flist* list = static_cast<Flist*>(data);
    std::string root = list->root;
    listDir(root.c_str(), list);
    list->markEnded();
    return 0;
}

// How the walk gives the plain walk's result with fewer calls:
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
//   DT_REG in the directory and S_IFCHR to lstat). The mount table names the
//   directories that hold a mount point by their path from the file system's
//   root; the walk knows that path for every directory it enters (the root's
//   resolved once with realpath, then one name more per level, as no link is
//   followed below the root). In a directory that holds a mount point, every
//   entry that is not a directory is lstat'ed (fstatat); without a readable
//   mount table or a resolvable root, every such entry is. Entries of unknown
//   type (DT_UNKNOWN) are always lstat'ed.
#include "tree_walker.h"

#include "flist.h"
#include "mount_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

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
class TreeWalker {
public:
    TreeWalker(Flist& list, const char* rootPath, std::optional<dev_t> onlyDevice)
        : list(list), path(rootPath), onlyDevice(onlyDevice) {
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
        PathStore::Directory stored;

        while (!halted) {
            const ssize_t n = getdents64(directory.fd, buffer, kDirectoryBufferBytes);
            if (n <= 0) break;  // end of the directory, or a read error as readdir would meet it
            for (ssize_t offset = 0; offset < n && !halted;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
                offset += entry->d_reclen;
                visit(directory, *entry, stored, trustEntryTypes, depth);
            }
            list.publishFound();
        }
    }

private:
    void visit(const OpenDirectory& directory, const struct dirent64& entry, PathStore::Directory& stored,
               bool trustEntryTypes, size_t depth) {
        const char* name = entry.d_name;
        if (skippedName(name)) return;
        if (list.stopRequested()) {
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
            if (!list.store.addFile(stored, path, name, nameLength)) halted = true;  // out of memory
            return;
        }
        if (type == DT_DIR) enter(directory, name, nameLength, depth);
    }

    void enter(const OpenDirectory& parent, const char* name, size_t nameLength, size_t depth) {
        list.publishFound();  // the files before it come first
        std::memcpy(relativeName, name, nameLength);  // shorter than PATH_MAX, as its path is
        std::memcpy(relativeName + nameLength, "/.", 3);
        const int child = openat(parent.fd, relativeName, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
        if (child < 0) return;  // cannot be read, or cannot be searched
        OpenDirectory opened(child);
        if (onlyDevice && !onDevice(opened, *onlyDevice)) return;  // another file system's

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

    static bool onDevice(const OpenDirectory& directory, dev_t device) {
        struct stat status;
        return fstat(directory.fd, &status) == 0 && status.st_dev == device;
    }

    char* bufferFor(size_t depth) {
        while (buffers.size() <= depth) {
            // uint64_t storage: aligned for struct dirent64.
            buffers.emplace_back(new uint64_t[kDirectoryBufferBytes / sizeof(uint64_t)]);
        }
        return reinterpret_cast<char*>(buffers[depth].get());
    }

    Flist& list;
    std::string path;      // as the list gives it: the root verbatim, then "/" and a name per level
    std::string resolved;  // the same directory from the file system's root, for the mount table
    bool resolvedKnown = false;
    const std::optional<dev_t> onlyDevice;  // -x: the root's file system, the only one walked
    MountTable mounts;
    std::vector<std::unique_ptr<uint64_t[]>> buffers;
    bool halted = false;  // the list asked to stop, or memory ran out
    char relativeName[PATH_MAX + 2];  // "name/." of the subdirectory being entered
};

void listDir(const char* path, Flist* list, Crossing crossing) {
    // Open the path as a directory (as opendir does, following a symbolic
    // link), then read its own type with lstat.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    OpenDirectory root(fd);
    struct stat st;
    if (lstat(path, &st) != 0 || S_ISLNK(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) ||
        S_ISSOCK(st.st_mode)) {
        return;  // a symbolic link is not followed; an unknown type is not walked
    }
    if (fstatat(fd, ".", &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // not searchable: lstat fails below
    std::optional<dev_t> onlyDevice;
    if (crossing == Crossing::SameFileSystem) onlyDevice = st.st_dev;
    TreeWalker walker(*list, path, onlyDevice);
    walker.walk(root, 0);
}

// How the walk gives the plain walk's result with fewer calls:
//
// - A directory is read with getdents64 into a buffer kept for its depth; the
//   entries come in the order readdir would give them.
// - A subdirectory is opened as "name/.". That fails when the directory cannot
//   be read (opendir would fail) and also when it cannot be searched (lstat
//   would fail for each of its entries, so nothing of it would be listed):
//   either way it contributes nothing, and no further call per directory is
//   needed to tell. The root is opened as given and checked with fstatat(".").
// - Every call is made relative to an open directory, so a file deeper than
//   PATH_MAX is found and listed, as find lists it (the reading opens it
//   through its directories). Only an entry whose whole path would pass
//   kLongestPath is left out: the store keeps a directory's path in one
//   piece of its storage.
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
// - A file system reaches the tree only at a mount point (a btrfs subvolume
//   has a device of its own without one, but is no file system to leave out),
//   so only in a directory that holds one (or with -x) is a subdirectory's
//   device read (fstat); elsewhere it is taken to be its parent's. Where it
//   differs, one fstatfs tells whether the file system holds stored data, or
//   is left out.
//
// What it costs beyond the directory calls themselves is kept small, as it is
// paid for every entry: a name's length is found from the record's length, the
// regular files of a directory are handed to the store in runs (all of a read
// up to the next subdirectory), and the list learns of them by a few stores.
#include "tree_walker.h"

#include "file_descriptor.h"
#include "flist.h"
#include "messages.h"
#include "mount_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr size_t kDirectoryBufferBytes = 32768;
// The shortest record getdents64 writes: a name of one byte and its zero,
// padded to 8 bytes. No read holds more entries than fit in a buffer of these.
constexpr size_t kShortestRecordBytes = 24;
constexpr size_t kEntriesPerRead = kDirectoryBufferBytes / kShortestRecordBytes;
// nameLength reads a word that may reach 3 bytes past the last record.
constexpr size_t kBufferSlackBytes = 8;
// The walk asks the mount table to look for changes before every 16th
// directory it reads.
constexpr size_t kDirectoriesPerMountCheck = 16;

// The longest path listed: many times PATH_MAX, and half of one piece of the
// store's storage, where a directory's path is kept whole.
constexpr size_t kLongestPath = ChunkedBytes::kChunkBytes / 2;
static_assert(NAME_MAX <= PathStore::kLongestName, "every name a directory holds fits in the store");

// ".", ".." and "dev", compared byte by byte (this runs for every entry).
bool skippedName(const char* name) {
    if (name[0] == '.') return name[1] == '\0' || (name[1] == '.' && name[2] == '\0');
    return name[0] == 'd' && name[1] == 'e' && name[2] == 'v' && name[3] == '\0';
}

// The length of an entry's name without a pass over all of it: getdents64
// pads each record after the name's terminating zero byte to a multiple of 8
// bytes, so the zero is one of the 8 bytes that end the record (or, in the
// shortest records, one of the name's first 8). The bytes before it are the
// name's, none of them zero, so the lowest zero byte of that word is the end.
size_t nameLength(const struct dirent64& entry) {
    constexpr size_t kNameOffset = offsetof(struct dirent64, d_name);
    const size_t start = entry.d_reclen > kNameOffset + 8 ? entry.d_reclen - kNameOffset - 8 : 0;
    uint64_t word;
    std::memcpy(&word, entry.d_name + start, sizeof word);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The top bit of each zero byte, and perhaps of bytes after the first
    // zero (higher in the word), never of one before it.
    const uint64_t zeroBytes = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
    return start + static_cast<size_t>(__builtin_ctzll(zeroBytes)) / 8;
#else
    // The top bit of each zero byte and of no other.
    const uint64_t low7 = 0x7f7f7f7f7f7f7f7fu;
    const uint64_t zeroBytes = ~(((word & low7) + low7) | word | low7);
    return start + static_cast<size_t>(__builtin_clzll(zeroBytes)) / 8;
#endif
}

// An open directory, closed when the walk leaves it, also when running out of
// memory unwinds the walk.
using OpenDirectory = FileDescriptor;

// File systems that hold no stored data, only what the kernel makes up as
// they are read: reading /proc/kmsg takes the kernel's messages away from the
// system log, /proc/PID/pagemap reads as zeros without end, and the others
// are as bad or as pointless to play. A walk leaves them out, as updatedb's
// PRUNEFS and backup tools do. Each is named for the line that says so, with
// its article. tmpfs, ramfs and hugetlbfs hold files that programs wrote and
// are walked. devtmpfs (/dev) is tmpfs to statfs and cannot be told apart; it
// holds device nodes, which a walk never lists, and "dev" is skipped by name.
struct PseudoFileSystem {
    uint32_t type;  // statfs's f_type
    const char* kind;
};
constexpr PseudoFileSystem kPseudoFileSystems[] = {
    {PROC_SUPER_MAGIC, "a proc"},
    {SYSFS_MAGIC, "a sysfs"},
    {DEBUGFS_MAGIC, "a debugfs"},
    {TRACEFS_MAGIC, "a tracefs"},
    {SECURITYFS_MAGIC, "a securityfs"},
    {CGROUP_SUPER_MAGIC, "a cgroup"},
    {CGROUP2_SUPER_MAGIC, "a cgroup2"},
    {0x62656570, "a configfs"},  // CONFIGFS_MAGIC, not in <linux/magic.h>
    {PSTOREFS_MAGIC, "a pstore"},
    {BPF_FS_MAGIC, "a bpf"},
    {EFIVARFS_MAGIC, "an efivarfs"},
    {DEVPTS_SUPER_MAGIC, "a devpts"},
    {BINFMTFS_MAGIC, "a binfmt_misc"},
    // These four, like configfs, have their numbers in the kernel's sources
    // alone.
    {0x65735543, "a fusectl"},      // FUSE_CTL_SUPER_MAGIC
    {0x19800202, "an mqueue"},      // MQUEUE_MAGIC
    {0x67596969, "an rpc_pipefs"},  // RPCAUTH_GSSMAGIC
    {0x6e667364, "an nfsd"},        // NFSD_MAGIC
    // autofs: an automounter's directory, whose names would each mount a
    // disk or a share when entered. A mount it has made is walked as what it
    // is when the walk opens it by its own mount point.
    {AUTOFS_SUPER_MAGIC, "an autofs"},
    {NSFS_MAGIC, "an nsfs"},
    {SELINUX_MAGIC, "a selinuxfs"},
    {SMACK_MAGIC, "a smackfs"},
    {AAFS_MAGIC, "an apparmorfs"},
    {RDTGROUP_SUPER_MAGIC, "a resctrl"},
    {BINDERFS_SUPER_MAGIC, "a binder"},
    {XENFS_SUPER_MAGIC, "a xenfs"},
    {OPENPROM_SUPER_MAGIC, "an openpromfs"},
    {USBDEVICE_SUPER_MAGIC, "a usbfs"},
};

// The kind of pseudo file system the open directory lies on, or nullptr
// when its file system holds data (or statfs cannot tell).
const char* pseudoKindOf(const OpenDirectory& directory) {
    struct statfs fileSystem;
    if (fstatfs(directory.get(), &fileSystem) != 0) return nullptr;
    for (const PseudoFileSystem& pseudo : kPseudoFileSystems)
        if (static_cast<uint32_t>(fileSystem.f_type) == pseudo.type) return pseudo.kind;
    return nullptr;
}

}  // namespace

// The walk below the root, which is already open and checked.
class TreeWalker {
public:
    TreeWalker(Flist& list, const char* rootPath, std::optional<dev_t> onlyDevice, EntryOrder order)
        : list(list), path(rootPath), onlyDevice(onlyDevice), order(order), files(new PathStore::Name[kEntriesPerRead]) {
        if (char* resolvedRoot = realpath(rootPath, nullptr)) {
            resolved = resolvedRoot;
            resolvedKnown = true;
            std::free(resolvedRoot);
        }
    }

    // Walks the open directory at `depth`, on `device`, whose paths are in
    // `path` and `resolved`.
    void walk(const OpenDirectory& directory, size_t depth, dev_t device) {
        // The mount table reads the clock to ask the kernel at most once a
        // millisecond; even that read is worth sparing for most directories,
        // which take some 10 microseconds each.
        if (directoriesWalked++ % kDirectoriesPerMountCheck == 0) mounts.refreshIfChanged();
        const bool trustEntryTypes = resolvedKnown && !mounts.mayHoldMountPoint(resolved);
        char* buffer = bufferFor(depth);
        Reading reading{directory, PathStore::Directory{}, depth, trustEntryTypes, device};
        if (order == EntryOrder::Natural) return walkInNaturalOrder(reading, buffer);
        while (!halted) {
            const ssize_t n = getdents64(directory.get(), buffer, kDirectoryBufferBytes);
            if (n <= 0) break;  // end of the directory, or a read error as readdir would meet it
            readEntries(reading, buffer, buffer + n);
            list.publishFound();
        }
    }

private:
    // The directory being read, and what the walk knows of it.
    struct Reading {
        const OpenDirectory& directory;
        PathStore::Directory stored;
        size_t depth;
        // The mount table shows no mount point in it: its entries' types are
        // lstat's, and its subdirectories lie on its own device.
        bool trustEntryTypes;
        dev_t device;
    };

    // The entries of one read, from `at` to `end`: regular files are gathered
    // in `files` and handed to the store at the end, or before a subdirectory,
    // which is walked at once. The loop runs for every entry of the tree;
    // what is rare (a subdirectory, a type to look up) is done out of line.
    void readEntries(Reading& reading, const char* at, const char* end) {
        // A name this long or longer would make a path longer than the
        // store keeps. `path` is never longer than kLongestPath.
        const size_t nameLimit = kLongestPath - path.size();
        const bool trustEntryTypes = reading.trustEntryTypes;
        PathStore::Name* found = files.get();
        while (at < end) {
            const auto& entry = *reinterpret_cast<const struct dirent64*>(at);
            at += entry.d_reclen;
            if (skippedName(entry.d_name)) continue;
            if (list.stopRequested()) {
                halted = true;
                break;
            }
            const size_t length = nameLength(entry);
            if (length >= nameLimit) continue;
            const unsigned char type =
                entry.d_type == DT_REG && trustEntryTypes ? entry.d_type : typeOf(reading, entry);
            if (type == DT_REG) {
                *found++ = PathStore::Name{entry.d_name, length};
            } else if (type == DT_DIR) {
                enterAfter(reading, found, entry.d_name, length);
                found = files.get();
                if (halted) break;
            }
        }
        storeFiles(reading.stored, found);
    }

    // Every entry of a directory, as its records were read, and then in
    // natural order; kept for each level, so that their room is reused.
    struct SortedEntries {
        std::vector<uint64_t> read;     // the records one after another (uint64_t: aligned for dirent64)
        size_t readBytes = 0;
        std::vector<uint32_t> offsets;  // where each record begins in `read`, in natural order once sorted
        std::vector<uint64_t> ordered;  // the records in that order, and kBufferSlackBytes after them
    };

    // The directory is read whole, its entries sorted by name (strverscmp),
    // then taken as readEntries takes a read's, in pieces no larger than a
    // read's buffer, whose files the table of files has room for.
    void walkInNaturalOrder(Reading& reading, char* buffer) {
        SortedEntries& entries = sortedFor(reading.depth);
        entries.readBytes = 0;
        entries.offsets.clear();
        while (!halted && !list.stopRequested()) {
            const ssize_t n = getdents64(reading.directory.get(), buffer, kDirectoryBufferBytes);
            if (n <= 0) break;  // end of the directory, or a read error as readdir would meet it
            keepRecords(entries, buffer, size_t(n));
        }
        if (halted || list.stopRequested()) return;
        const char* records = reinterpret_cast<const char*>(entries.read.data());
        std::sort(entries.offsets.begin(), entries.offsets.end(), [records](uint32_t a, uint32_t b) {
            return strverscmp(reinterpret_cast<const struct dirent64*>(records + a)->d_name,
                              reinterpret_cast<const struct dirent64*>(records + b)->d_name) < 0;
        });
        const char* ordered = putInOrder(entries);
        const char* const end = ordered + entries.readBytes;
        while (ordered < end && !halted) {
            const char* pieceEnd = ordered;
            while (pieceEnd < end && size_t(pieceEnd - ordered) + recordLength(pieceEnd) <= kDirectoryBufferBytes)
                pieceEnd += recordLength(pieceEnd);
            readEntries(reading, ordered, pieceEnd);
            list.publishFound();
            ordered = pieceEnd;
        }
    }

    static size_t recordLength(const char* record) {
        return reinterpret_cast<const struct dirent64*>(record)->d_reclen;
    }

    // Appends the records of one read, and where each begins.
    static void keepRecords(SortedEntries& entries, const char* buffer, size_t bytes) {
        const size_t words = (entries.readBytes + bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t);
        if (entries.read.size() < words) entries.read.resize(std::max(words, entries.read.size() * 2));
        char* kept = reinterpret_cast<char*>(entries.read.data()) + entries.readBytes;
        std::memcpy(kept, buffer, bytes);
        for (size_t at = 0; at < bytes; at += recordLength(buffer + at))
            entries.offsets.push_back(uint32_t(entries.readBytes + at));
        entries.readBytes += bytes;
    }

    // The records copied in their sorted order; nameLength may read a few
    // bytes past the last, as in a read's buffer.
    static const char* putInOrder(SortedEntries& entries) {
        const size_t words = (entries.readBytes + kBufferSlackBytes + sizeof(uint64_t) - 1) / sizeof(uint64_t);
        if (entries.ordered.size() < words) entries.ordered.resize(words);
        const char* records = reinterpret_cast<const char*>(entries.read.data());
        char* ordered = reinterpret_cast<char*>(entries.ordered.data());
        size_t at = 0;
        for (uint32_t offset : entries.offsets) {
            const size_t length = recordLength(records + offset);
            std::memcpy(ordered + at, records + offset, length);
            at += length;
        }
        return ordered;
    }

    SortedEntries& sortedFor(size_t depth) {
        while (sorted.size() <= depth) sorted.emplace_back(new SortedEntries);
        return *sorted[depth];
    }

    // The type lstat would report: the entry's own where it can be trusted
    // (a directory's always), else fstatat's; DT_UNKNOWN when that fails.
    __attribute__((noinline)) static unsigned char typeOf(const Reading& reading, const struct dirent64& entry) {
        if (entry.d_type == DT_DIR || (entry.d_type != DT_UNKNOWN && reading.trustEntryTypes)) return entry.d_type;
        struct stat st;
        if (fstatat(reading.directory.get(), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
        return IFTODT(st.st_mode);
    }

    // Stores the files found before subdirectory `name` (up to `found`),
    // then walks it.
    __attribute__((noinline)) void enterAfter(Reading& reading, const PathStore::Name* found, const char* name,
                                              size_t length) {
        storeFiles(reading.stored, found);
        if (!halted) enter(reading, name, length);
    }

    // Hands the files gathered in `files`, up to `end`, to the store.
    void storeFiles(PathStore::Directory& stored, const PathStore::Name* end) {
        const size_t count = static_cast<size_t>(end - files.get());
        if (count == 0) return;
        if (list.store.addFiles(stored, path, files.get(), count) < count) halted = true;  // out of memory
    }

    void enter(const Reading& parent, const char* name, size_t length) {
        list.publishFound();
        std::memcpy(relativeName, name, length);  // a name, at most NAME_MAX bytes
        std::memcpy(relativeName + length, "/.", 3);
        const int child = openat(parent.directory.get(), relativeName, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
        if (child < 0) return notEntered(name, length);  // cannot be read, or cannot be searched
        OpenDirectory opened(child);
        std::optional<dev_t> device = deviceOf(parent, opened);
        if (!device || (onlyDevice && *device != *onlyDevice)) return;  // another file system's

        const size_t pathBase = path.size();
        const size_t resolvedBase = resolved.size();
        path.push_back('/');
        path.append(name, length);
        if (resolvedKnown) {
            if (resolved.size() > 1) resolved.push_back('/');  // "/" alone ends in one already
            resolved.append(name, length);
        }
        if (*device == parent.device || !leftOut(opened)) walk(opened, parent.depth + 1, *device);
        path.resize(pathBase);
        resolved.resize(resolvedBase);
    }

    // A subdirectory that would not open is told in one line, unless it is
    // gone, or no longer a directory, since the walk read its entry: then
    // there was nothing in it to play.
    __attribute__((noinline)) void notEntered(const char* name, size_t length) const {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return;
        Say(Message::FolderNotWalked, {path + "/" + std::string(name, length), std::strerror(error)});
    }

    // The device of a subdirectory, read only where it may differ from its
    // parent's (the parent holds a mount point) or -x asks; elsewhere the
    // parent's, at no cost. None when -x asks and it cannot be read.
    std::optional<dev_t> deviceOf(const Reading& parent, const OpenDirectory& directory) const {
        if (parent.trustEntryTypes && !onlyDevice) return parent.device;
        struct stat status;
        if (fstat(directory.get(), &status) == 0) return status.st_dev;
        if (onlyDevice) return std::nullopt;
        return parent.device;
    }

    // Whether the directory at `path`, the root of a file system of its own,
    // is one of those that hold no stored data; if so, says so.
    __attribute__((noinline)) bool leftOut(const OpenDirectory& directory) const {
        const char* kind = pseudoKindOf(directory);
        if (kind) Say(Message::PseudoFileSystemLeftOut, {path, kind});
        return kind != nullptr;
    }

    char* bufferFor(size_t depth) {
        while (buffers.size() <= depth) {
            // uint64_t storage: aligned for struct dirent64.
            buffers.emplace_back(new uint64_t[(kDirectoryBufferBytes + kBufferSlackBytes) / sizeof(uint64_t)]);
        }
        return reinterpret_cast<char*>(buffers[depth].get());
    }

    Flist& list;
    std::string path;      // as the list gives it: the root verbatim, then "/" and a name per level
    std::string resolved;  // the same directory from the file system's root, for the mount table
    bool resolvedKnown = false;
    const std::optional<dev_t> onlyDevice;  // -x: the root's file system, the only one walked
    const EntryOrder order;
    MountTable mounts;
    std::vector<std::unique_ptr<uint64_t[]>> buffers;
    // In natural order, each level's entries: owned one by one, so that a
    // level's stay where they are while deeper levels are added.
    std::vector<std::unique_ptr<SortedEntries>> sorted;
    // Regular files of the read being looked at, not yet stored: they point
    // into its buffer, and are stored before a subdirectory is entered.
    std::unique_ptr<PathStore::Name[]> files;
    size_t directoriesWalked = 0;
    bool halted = false;  // the list asked to stop, or memory ran out
    char relativeName[PATH_MAX + 2];  // "name/." of the subdirectory being entered
};

int StatRoot(const char* path, RootLinks links, struct stat* status) {
    return links == RootLinks::Followed ? stat(path, status) : lstat(path, status);
}

void listDir(const char* path, Flist* list, Crossing crossing, RootLinks links, EntryOrder order) {
    // Open the path as a directory (as opendir does, following a symbolic
    // link), then read its own type as the root's rule says.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    OpenDirectory root(fd);
    struct stat st;
    if (StatRoot(path, links, &st) != 0 || S_ISLNK(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) ||
        S_ISSOCK(st.st_mode)) {
        return;  // a symbolic link is not followed unless asked; an unknown type is not walked
    }
    if (fstatat(fd, ".", &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // not searchable: lstat fails below
    std::optional<dev_t> onlyDevice;
    if (crossing == Crossing::SameFileSystem) onlyDevice = st.st_dev;
    TreeWalker walker(*list, path, onlyDevice, order);
    walker.walk(root, 0, st.st_dev);
}

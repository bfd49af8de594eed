// MountTable: which directories hold a mount point, read from the kernel's
// table of this process's mounts (/proc/self/mountinfo). The walker asks it
// whether a directory may hold one, because there the type a directory entry
// shows may not be what lstat reports (a device bound over a regular file
// shows DT_REG in its directory and S_IFCHR to lstat).
//
// Directories are named by their path from the file system's root as this
// process sees it, without "." or ".." or symbolic links.
//
// Threads: the scanner thread alone; one table lives for one walk and keeps
// the mount table open for it, to notice changes.
#pragma once

#include "file_descriptor.h"

#include <cstdint>
#include <string>
#include <vector>

class MountTable {
public:
    // Opens and reads the table at `path`. When it cannot be read, every
    // directory may hold a mount point.
    explicit MountTable(const char* path = "/proc/self/mountinfo");
    MountTable(const MountTable&) = delete;
    MountTable& operator=(const MountTable&) = delete;

    // Reads the table again if the kernel reports that it has changed. Asks
    // at most once a millisecond, not before every directory: a mount made
    // while the walk runs races with any walk, and asking costs a system call,
    // which is a fifth of what a directory costs.
    void refreshIfChanged();

    // True unless the table was read and shows no mount point in `directory`.
    bool mayHoldMountPoint(const std::string& directory) const;

private:
    void load();

    const FileDescriptor fd;  // the table, kept open to notice changes
    bool known = false;
    int64_t lastLook = 0;  // nanoseconds, monotonic clock
    std::vector<std::string> parents;
};

// The directories that hold at least one mount point in the text of a
// mountinfo file, sorted, each once. A line reads "id parent major:minor root
// mount-point options ..."; spaces, tabs, newlines and backslashes in the
// mount point are written as \ooo (three octal digits). The root "/" is in no
// directory and adds none.
std::vector<std::string> mountPointParents(const std::string& mountinfo);

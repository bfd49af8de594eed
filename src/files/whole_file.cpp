/*
 * Writes small files whole. The bytes go to a temporary beside the name, a check of the file's
 * size confirms every byte arrived, the temporary is flushed and renamed over the name, and then
 * the folder is flushed. The file also reads a file whole up to a limit and creates chains of
 * folders. Each failure turns errno into `reason` through Failed.
 */
#include "whole_file.h"

#include "new_file.h"
#include "write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Reads the current errno, so every caller must set errno to the failure first.
bool Failed(std::string& reason) {
    reason = std::strerror(errno);
    return false;
}

// The folder's own entry is flushed too: until it is, the rename may be lost
// with the power while the new file's bytes are kept.
void FlushFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "x" gives ".", "/x" gives "/", and "a/b" gives "a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Flushing the folder is best effort: the file already has its name, so failures here are
    // ignored.
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// WriteAll stops at a write that fails; the file's size tells whether all went.
bool WriteWhole(int fd, std::string_view bytes) {
    WriteAll(fd, bytes.data(), bytes.size());
    struct stat status;
    if (fstat(fd, &status) != 0) return false;
    // The file started empty, so a short write shows as a smaller size: 100 bytes asked, the write
    // stopped at 60, size 60, false.
    if (uint64_t(status.st_size) == bytes.size()) return true;
    // A write that took nothing sets no errno (the caller cleared it), so a full disk is reported.
    if (errno == 0) errno = ENOSPC;
    return false;
}

}  // namespace

bool MakeFolders(const std::string& folder, unsigned mode, std::string& reason) {
    // The search starts at 1 so that "/a/b" gives the parts "/a" and "/a/b", never an empty one;
    // "a/b" gives "a" and "a/b".
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // EEXIST is accepted for each part; the stat below still rejects a `folder` that is not a
        // directory.
        if (!part.empty() && mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return Failed(reason);
        if (slash == std::string::npos) break;
    }
    struct stat status;
    if (stat(folder.c_str(), &status) != 0) return Failed(reason);
    if (S_ISDIR(status.st_mode)) return true;
    errno = ENOTDIR;
    return Failed(reason);
}

bool ReplaceWholeFile(const std::string& path, std::string_view bytes, std::string& reason) {
    std::string temporary;
    const int fd = CreateTemporaryBeside(path, temporary);
    if (fd < 0) return Failed(reason);
    // Cleared so that WriteWhole can tell a write that stopped without setting an error.
    errno = 0;
    const bool written = WriteWhole(fd, bytes) && fsync(fd) == 0;
    // Saved before close, which may change errno.
    const int writeError = errno;
    close(fd);
    if (!written || !PutInPlace(temporary, path, ExistingFile::Replace)) {
        if (!written) errno = writeError;
        Failed(reason);
        // Unlinked after Failed so that `reason` holds the first error, not one from unlink.
        unlink(temporary.c_str());
        return false;
    }
    FlushFolderOf(path);
    return true;
}

bool ReadWholeFile(const std::string& path, size_t limit, std::string& bytes, std::string& reason) {
    // O_NONBLOCK keeps a FIFO from waiting for a writer; the type check below then refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Failed(reason);
    struct stat status;
    int error = fstat(fd, &status) != 0 ? errno : 0;
    // Anything but a regular file fails before reading: EISDIR for a directory, EINVAL otherwise.
    if (error == 0 && !S_ISREG(status.st_mode)) error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    // One byte past the limit is asked for, to tell a file that holds more.
    bytes.resize(limit + 1);
    size_t got = 0;
    while (error == 0 && got < bytes.size()) {
        const ssize_t n = read(fd, &bytes[got], bytes.size() - got);
        if (n < 0 && errno != EINTR) error = errno;
        if (n == 0) break;
        if (n > 0) got += size_t(n);
    }
    close(fd);
    // With limit 10 and an 11-byte file, got reaches 11, so the result is EFBIG.
    if (error == 0 && got > limit) error = EFBIG;
    if (error != 0) {
        errno = error;
        return Failed(reason);
    }
    bytes.resize(got);
    return true;
}

#include "open_path.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Where the piece of a long path that starts at `from` ends: at the last "/"
// that leaves it shorter than PATH_MAX; npos when the rest is short enough to
// open at once, or when no "/" past `from` fits (the open then says why).
size_t PieceEnd(const std::string& path, size_t from) {
    const size_t limit = from + PATH_MAX - 1;
    if (path.size() < limit) return std::string::npos;
    const size_t slash = path.rfind('/', limit);
    return slash == std::string::npos || slash <= from ? std::string::npos : slash;
}

}  // namespace

int OpenPath(const std::string& path, int flags) {
    if (path.size() < PATH_MAX) return open(path.c_str(), flags);
    int directory = AT_FDCWD;
    size_t from = 0;
    for (size_t end; (end = PieceEnd(path, from)) != std::string::npos; from = end + 1) {
        const std::string piece = path.substr(from, end - from);
        const int next = openat(directory, piece.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
        const int error = errno;
        if (directory != AT_FDCWD) close(directory);
        if (next < 0) {
            errno = error;
            return -1;
        }
        directory = next;
    }
    const int fd = openat(directory, path.c_str() + from, flags);
    const int error = errno;
    if (directory != AT_FDCWD) close(directory);
    errno = error;
    return fd;
}

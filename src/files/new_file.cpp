/*
 * Makes new files without overwriting existing ones. It builds a timestamped base name from local
 * time, then tries numbered names in turn with O_EXCL until one is free. For a file written whole,
 * it makes a hidden temporary beside the target with mkostemp; once that is written, PutInPlace
 * renames it onto the target, either replacing or refusing an existing file. If PutInPlace fails,
 * the temporary is left for the caller to remove.
 */
#include "new_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

// Past this many taken names something is wrong with the folder; stop trying.
constexpr int kMostTries = 1000;

}  // namespace

std::string TimestampedBaseName(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    std::strftime(text, sizeof text, "noisebox-%Y%m%d-%H%M%S", &local);
    return text;
}

int CreateNewFile(const std::string& folder, const std::string& base, const std::string& extension,
                  std::string& name) {
    // An empty folder leaves the base alone, so the name is relative to the current directory and
    // gets no leading "/".
    const std::string prefix = folder.empty() ? base : folder + "/" + base;
    for (int number = 1; number <= kMostTries; ++number) {
        // For base "shot" and extension ".png", try 1 gives "shot.png" and try 2 gives
        // "shot-2.png".
        name = prefix + (number == 1 ? "" : "-" + std::to_string(number)) + extension;
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Only EEXIST moves on to the next number; any other failure ends the series at once, with
        // open's errno.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    // All kMostTries names were taken, so `name` is left as the "-1000" one.
    errno = EEXIST;
    return -1;
}

int CreateTemporaryBeside(const std::string& path, std::string& temporaryPath) {
    struct stat status;
    // A rename of a file can never take the place of a directory, so this fails before anything is
    // created.
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    const size_t slash = path.rfind('/');
    // The folder keeps its trailing slash: "a/b.wav" gives "a/.b.wav.partXXXXXX", and "b.wav"
    // gives ".b.wav.partXXXXXX".
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string pattern = folder + "." + name + ".partXXXXXX";
    // mkostemp rewrites the six X characters in place, so it needs a writable, NUL-terminated
    // copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    temporaryPath = buffer.data();
    // mkostemp makes the file private; the finished one is an ordinary file.
    fchmod(fd, 0644);
    return fd;
}

bool PutInPlace(const std::string& temporaryPath, const std::string& path, ExistingFile existing) {
    if (existing == ExistingFile::Replace) return rename(temporaryPath.c_str(), path.c_str()) == 0;
    if (renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    // EINVAL or ENOSYS mean the file system or kernel lacks RENAME_NOREPLACE; any other error,
    // EEXIST among them, is final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename (some network and FUSE
    // ones): the name is looked at first, which leaves a moment for another
    // process to take it.
    struct stat status;
    if (lstat(path.c_str(), &status) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(temporaryPath.c_str(), path.c_str()) == 0;
}

std::string LowerCaseExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot that lies only in a folder name, as in "a.d/file", gives "".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

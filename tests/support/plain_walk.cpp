#include "plain_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Each directory below the root is reached from the one above it, as find
// does, so that files deeper than PATH_MAX are found too: fstatat and
// openat relative to the open parent, which are lstat and opendir of the
// whole path where that is short enough to give.
void walkDirectory(DIR* directory, const std::string& path, std::vector<std::string>& found) {
    const int fd = dirfd(directory);
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "dev") continue;
        const std::string child = path + "/" + name;
        struct stat status;
        if (fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(status.st_mode)) found.push_back(child);
        if (!S_ISDIR(status.st_mode)) continue;
        const int below = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below < 0) continue;
        if (DIR* opened = fdopendir(below)) {
            walkDirectory(opened, child, found);
            closedir(opened);
        } else {
            close(below);
        }
    }
}

void walkInto(const std::string& path, std::vector<std::string>& found) {
    DIR* directory = opendir(path.c_str());
    if (!directory) return;
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && !S_ISLNK(status.st_mode) && !S_ISBLK(status.st_mode) &&
        !S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode))
        walkDirectory(directory, path, found);
    closedir(directory);
}

}  // namespace

std::vector<std::string> plainWalk(const std::string& root) {
    std::vector<std::string> found;
    walkInto(root, found);
    return found;
}

}  // namespace testing_support

#include "plain_walk.h"

#include <dirent.h>
#include <sys/stat.h>

namespace testing_support {

namespace {

void walkInto(const std::string& path, std::vector<std::string>& found) {
    DIR* directory = opendir(path.c_str());
    if (!directory) return;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || S_ISLNK(status.st_mode) || S_ISBLK(status.st_mode) ||
        S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
        closedir(directory);
        return;
    }
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "dev") continue;
        const std::string child = path + "/" + name;
        if (lstat(child.c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode)) walkInto(child, found);
        if (S_ISREG(status.st_mode)) found.push_back(child);
    }
    closedir(directory);
}

}  // namespace

std::vector<std::string> plainWalk(const std::string& root) {
    std::vector<std::string> found;
    walkInto(root, found);
    return found;
}

}  // namespace testing_support

#include "play_roots.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "messages.h"

namespace {

std::string ErrorText() { return std::strerror(errno); }

// A directory that may be read but not searched lists names whose files
// cannot be reached: it contributes nothing either.
std::string WhyNotWalkableDirectory(const std::string& path) {
    DIR* directory = opendir(path.c_str());
    if (!directory) return ErrorText();
    closedir(directory);
    return access(path.c_str(), X_OK) == 0 ? "" : ErrorText();
}

// Opened as play opens it: never blocking, never taking the terminal.
std::string WhyNotReadableFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ErrorText();
    close(fd);
    return "";
}

}  // namespace

std::string WhyNotWalkable(const std::string& path, RootLinks links) {
    struct stat status;
    if (StatRoot(path.c_str(), links, &status) != 0) return ErrorText();
    if (S_ISDIR(status.st_mode)) return WhyNotWalkableDirectory(path);
    if (S_ISREG(status.st_mode)) return WhyNotReadableFile(path);
    if (S_ISLNK(status.st_mode)) return "a symbolic link, which is not followed";
    return "neither a regular file nor a directory";
}

PlayRoots ChoosePlayRoots(const std::vector<std::string>& givenPaths, const PathRules& rules) {
    const std::vector<std::string> given = givenPaths.empty() ? std::vector<std::string>{"/"} : givenPaths;
    PlayRoots roots;
    for (const std::string& path : given) {
        const std::string reason = WhyNotWalkable(path, rules.links);
        if (reason.empty()) roots.paths.push_back(path);
        else Say(Message::CannotWalk, {path, reason});
    }
    struct stat status;
    const bool oneDirectory = given.size() == 1 && roots.paths.size() == 1 &&
                              StatRoot(given.front().c_str(), rules.links, &status) == 0 && S_ISDIR(status.st_mode);
    roots.ends = oneDirectory ? rules.oneDirectoryEnds : ListEnds::Played;
    return roots;
}

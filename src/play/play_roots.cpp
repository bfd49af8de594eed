/*
 * Checks each path and list the user gives before it is walked or read, and picks the rule for the
 * list's ends. WhyNotWalkable stats a path through StatRoot under the link rule and sorts it by
 * type. A directory must open and be searchable, and a file or device must open without blocking.
 * RootChecker adds standard input, which one use takes for good; an atomic holds it because both
 * the main and the scanner threads ask. ChoosePlayRoots keeps only the admitted roots in the given
 * order, with each list in its place, and then chooses ListEnds.
 */
#include "play_roots.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "messages.h"

namespace {

std::string ErrorText() { return std::strerror(errno); }

// Why a symbolic link given as a path is not walked; its line names -H.
constexpr char kLinkNotFollowed[] = "a symbolic link, which is not followed";

// A directory that may be read but not searched lists names whose files
// cannot be reached: it contributes nothing either.
std::string WhyNotWalkableDirectory(const std::string& path) {
    DIR* directory = opendir(path.c_str());
    // errno is read right after the call that failed, before any other call can change it.
    if (!directory) return ErrorText();
    closedir(directory);
    // opendir tests reading; access with X_OK tests searching.
    return access(path.c_str(), X_OK) == 0 ? "" : ErrorText();
}

// Opened as play opens it: never blocking, never taking the terminal. A FIFO
// is not opened: a writer waiting for a reader would take this open for its
// reader, and die writing once it is closed.
std::string WhyNotReadable(const std::string& path, mode_t mode) {
    // A FIFO is only checked with access, so no writer sees a reader.
    if (S_ISFIFO(mode)) return access(path.c_str(), R_OK) == 0 ? "" : ErrorText();
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // The descriptor is used only for this test and is closed at once.
    if (fd < 0) return ErrorText();
    close(fd);
    return "";
}

std::string WhyNotReadableList(const std::string& file) {
    struct stat status;
    // stat follows links, so a list given as a link is read through it. A directory gets EISDIR's
    // text.
    if (stat(file.c_str(), &status) != 0) return ErrorText();
    if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
    return WhyNotReadable(file, status.st_mode);
}

bool IsDirectory(const std::string& path, RootLinks links) {
    struct stat status;
    return StatRoot(path.c_str(), links, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::string WhyNotWalkable(const std::string& path, RootLinks links) {
    struct stat status;
    if (StatRoot(path.c_str(), links, &status) != 0) return ErrorText();
    if (S_ISDIR(status.st_mode)) return WhyNotWalkableDirectory(path);
    if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))
        return WhyNotReadable(path, status.st_mode);
    // Reached only when StatRoot reports the link itself, under RootLinks::NotFollowed.
    if (S_ISLNK(status.st_mode)) return kLinkNotFollowed;
    // Any type left after the checks above gets this reason.
    return "a socket, which is not played";
}

PathRules PathRulesOf(const PlayOptions& options) {
    PathRules rules;
    if (options.followPathLinks) rules.links = RootLinks::Followed;
    if (options.all) rules.oneDirectoryEnds = ListEnds::Played;
    return rules;
}

bool RootChecker::TakeStandardInput(Use use, std::string& reason) {
    Use free = Use::Free;
    // Only the first caller moves the value from Free. A later call fails, and compare_exchange
    // loads the current use into `free`, which picks the reason.
    if (standardInput_.compare_exchange_strong(free, use)) return true;
    reason = free == Use::Played ? "standard input was already played" : "standard input is the list of paths";
    return false;
}

bool RootChecker::Admit(const std::string& path) {
    std::string reason;
    // "-" never reaches the file system; its reason comes only from taking standard input.
    if (path == Flist::kStandardInput) TakeStandardInput(Use::Played, reason);
    else reason = WhyNotWalkable(path, rules_.links);
    if (reason.empty()) return true;
    // The reason is compared by its text; a link gets a line of its own, which names -H.
    if (reason == kLinkNotFollowed) Say(Message::CannotWalkLink, {path});
    else Say(Message::CannotWalk, {path, reason});
    return false;
}

bool RootChecker::AdmitList(const std::string& file) {
    std::string reason;
    if (file == Flist::kStandardInput) TakeStandardInput(Use::Listed, reason);
    else reason = WhyNotReadableList(file);
    if (reason.empty()) return true;
    Say(Message::CannotReadList, {file, reason});
    return false;
}

PlayRoots ChoosePlayRoots(const PlayOptions& options, RootChecker& checker) {
    const bool noneGiven = options.paths.empty() && options.lists.empty();
    // With no path and no list the walk is "/", as in KeptRoots.
    const std::vector<std::string> given = noneGiven ? std::vector<std::string>{"/"} : options.paths;
    const char separator = options.nullSeparated ? '\0' : '\n';
    PlayRoots chosen;
    size_t nextList = 0;
    // The lists that come before the path at `index`.
    const auto takeListsBefore = [&](size_t index) {
        for (; nextList < options.lists.size() && options.lists[nextList].before <= index; ++nextList) {
            const std::string& file = options.lists[nextList].file;
            if (checker.AdmitList(file)) chosen.roots.push_back(ScanRoot{ScanRoot::Kind::ListOfPaths, file, separator});
        }
    };
    for (size_t index = 0; index < given.size(); ++index) {
        takeListsBefore(index);
        if (checker.Admit(given[index])) chosen.roots.push_back(ScanRoot{ScanRoot::Kind::Path, given[index]});
    }
    // Takes the lists placed after every path.
    takeListsBefore(SIZE_MAX);
    // Only a single admitted path that is a directory under the link rule, with no list, uses the
    // one-directory rule. "noisebox dir" skips the ends unless -a is given, while "noisebox dir
    // file" plays every path.
    const bool oneDirectory = options.lists.empty() && given.size() == 1 && chosen.roots.size() == 1 &&
                              IsDirectory(given.front(), checker.Rules().links);
    chosen.ends = oneDirectory ? checker.Rules().oneDirectoryEnds : ListEnds::Played;
    return chosen;
}

PlayRoots ChoosePlayRoots(const std::vector<std::string>& givenPaths, const PathRules& rules) {
    // A fresh checker, so standard input is still free, and the options hold paths only.
    RootChecker checker(rules);
    PlayOptions options;
    options.paths = givenPaths;
    return ChoosePlayRoots(options, checker);
}

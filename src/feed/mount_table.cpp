#include "mount_table.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr int64_t kLookEveryNanoseconds = 1000000;

int64_t now() {
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// The fifth space-separated field of a line, with its \ooo escapes decoded.
std::string mountPointOf(const std::string& text, size_t begin, size_t end) {
    size_t field = 0;
    size_t i = begin;
    for (; field < 4 && i < end; ++i)
        if (text[i] == ' ') ++field;
    std::string point;
    if (field < 4) return point;
    for (; i < end && text[i] != ' '; ++i) {
        const bool escaped =
            text[i] == '\\' && i + 3 < end && isOctal(text[i + 1]) && isOctal(text[i + 2]) && isOctal(text[i + 3]);
        if (!escaped) {
            point.push_back(text[i]);
            continue;
        }
        point.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
        i += 3;
    }
    return point;
}

// "/a/b" is in "/a", "/a" in "/"; "/" and anything not absolute are in nothing.
bool parentOf(const std::string& point, std::string& parent) {
    const size_t slash = point.rfind('/');
    if (point.size() < 2 || slash == std::string::npos || point[0] != '/') return false;
    parent = slash == 0 ? std::string("/") : point.substr(0, slash);
    return true;
}

}  // namespace

std::vector<std::string> mountPointParents(const std::string& mountinfo) {
    std::vector<std::string> parents;
    for (size_t lineStart = 0; lineStart < mountinfo.size();) {
        size_t lineEnd = mountinfo.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = mountinfo.size();
        std::string parent;
        if (parentOf(mountPointOf(mountinfo, lineStart, lineEnd), parent)) parents.push_back(parent);
        lineStart = lineEnd + 1;
    }
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    return parents;
}

// Running out of memory while the table is read throws out of here; the
// table's descriptor, a member already made, is closed on the way.
MountTable::MountTable(const char* path) : fd(open(path, O_RDONLY | O_CLOEXEC)) {
    if (fd.isOpen()) load();
    lastLook = now();
}

void MountTable::refreshIfChanged() {
    if (!fd.isOpen()) return;
    const int64_t time = now();
    if (time - lastLook < kLookEveryNanoseconds) return;
    lastLook = time;
    // The kernel marks the open table with POLLPRI (and POLLERR) when a mount
    // is added or removed; reading it again from the start clears the mark.
    pollfd changed{fd.get(), POLLPRI, 0};
    if (poll(&changed, 1, 0) > 0 && (changed.revents & (POLLPRI | POLLERR))) load();
}

bool MountTable::mayHoldMountPoint(const std::string& directory) const {
    return !known || std::binary_search(parents.begin(), parents.end(), directory);
}

void MountTable::load() {
    known = false;
    parents.clear();
    if (lseek(fd.get(), 0, SEEK_SET) != 0) return;
    std::string text;
    char chunk[16384];
    for (;;) {
        const ssize_t n = read(fd.get(), chunk, sizeof chunk);
        if (n < 0) return;
        if (n == 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    parents = mountPointParents(text);
    known = true;
}

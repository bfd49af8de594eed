/*
 * Creates and removes the per-test temporary folder, and reads, writes and lists files; the folder
 * lives until the destructor deletes it recursively, unless keep() was called.
 */
#include "temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace testing_support {

TempDir::TempDir() {
    // Short paths: socket paths made inside must stay under 108 bytes.
    std::string pattern = "/tmp/nb.XXXXXX";
    // mkdtemp rewrites the X's in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempDir::~TempDir() {
    if (keep_) return;
    // The error code keeps remove_all from throwing out of a destructor; whatever cannot be
    // removed stays behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// With read(2) rather than a stream, which throws where a read fails.
std::string readFile(const std::string& path) {
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[65536];
    // An interrupted read is retried without appending; any other failure ends the loop with what
    // was read so far.
    for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR);)
        if (count > 0) bytes.append(buffer, size_t(count));
    close(fd);
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    if (!directory) return names;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
    // readdir's order is unspecified, so names are sorted to give the same list each time.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testing_support

#include "new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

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
    const std::string prefix = folder.empty() ? base : folder + "/" + base;
    for (int number = 1; number <= kMostTries; ++number) {
        name = prefix + (number == 1 ? "" : "-" + std::to_string(number)) + extension;
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

std::string LowerCaseExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

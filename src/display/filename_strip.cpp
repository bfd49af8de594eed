#include "filename_strip.h"

#include <cstring>

namespace {

// Written in front of a path that had to be shortened to fit `filename`.
const char kShortenedMarker[] = "...";

}  // namespace

void FilenameStrip::Set(const char* path) {
    if (!path) path = "";
    size_t length = std::strlen(path);
    const size_t room = sizeof(filename) - 1;
    if (length <= room) {
        std::memcpy(filename, path, length + 1);
        return;
    }
    // Keep the end of the path: the file's own name matters more than the
    // directories at the top of the tree.
    const size_t markerLength = sizeof(kShortenedMarker) - 1;
    const size_t kept = room - markerLength;
    std::memcpy(filename, kShortenedMarker, markerLength);
    std::memcpy(filename + markerLength, path + length - kept, kept + 1);
}

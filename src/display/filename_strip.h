// FilenameStrip: the path the filename strip shows, kept in storage of its
// own of a fixed size, so that what the strip draws never allocates. A path
// too long for it keeps its end, the file's own name.
//
// Main thread only. It lives in the display record for the life of the
// process.
#pragma once

// Room for a path of 1023 bytes and its terminator.
constexpr int kFilenameBytes = 1024;
// Written before the path in the strip while play is paused.
constexpr char kPausedMarker[] = "|| ";
constexpr int kStripTextBytes = kFilenameBytes + sizeof kPausedMarker - 1;

class FilenameStrip {
public:
    // Stores a copy of path (null: the empty path). A path longer than 1023
    // bytes keeps its end (the file name) behind a "..." marker, within the
    // 1024 bytes.
    void Set(const char* path);
    // The path stored, always in the same storage.
    const char* Path() const { return filename; }

private:
    char filename[kFilenameBytes] = {};
};

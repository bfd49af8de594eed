// The strip's path: stored as given, or shortened to its end behind "...",
// always in the strip's own storage and never past it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "filename_strip.h"

namespace {

struct PathRow {
    const char* name;
    std::string path;
    std::string stored;
};

// Returns unit repeated and cut to exactly length bytes; repeated(1022, "dir/") takes 256 units
// (1024 bytes) and keeps 1022.
std::string repeated(size_t length, const std::string& unit) {
    std::string text;
    while (text.size() < length) text += unit;
    return text.substr(0, length);
}

// The strip with bytes on either side of it, to see that none is written.
struct Guarded {
    char before[16];
    FilenameStrip strip;
    char after[16];
};

TEST(FilenameStripTest, PathIsStoredOrShortenedToItsEnd) {
    // "/" plus 1022 bytes makes 1023, the longest path kept unchanged.
    const std::string exact = "/" + repeated(1022, "dir/");
    const std::string longPath = "/" + repeated(4980, "deep/") + "/last-file.bin";
    const std::string hugePath = repeated(5000 - 9, "\xff\xfe/") + "/tail.wav";  // not UTF-8
    const std::string justOver = repeated(1024, "x");
    // An over-long path is expected as "..." plus its last 1020 bytes, 1023 in all; justOver (1024
    // bytes) drops its first 4.
    const PathRow rows[] = {
        {"empty", "", ""},
        {"short", "/home/a.txt", "/home/a.txt"},
        {"1023 bytes", exact, exact},
        {"1024 bytes", justOver, "..." + justOver.substr(1024 - 1020)},
        {"about 5000 bytes", longPath, "..." + longPath.substr(longPath.size() - 1020)},
        {"5000 bytes, not UTF-8", hugePath, "..." + hugePath.substr(5000 - 1020)},
    };
    Guarded guarded;
    std::memset(guarded.before, 0x5A, sizeof guarded.before);
    std::memset(guarded.after, 0xA5, sizeof guarded.after);
    // Taken before any Set, so each row can check that Path() still points at the same storage.
    const char* storage = guarded.strip.Path();
    for (const PathRow& row : rows) {
        SCOPED_TRACE(row.name);
        guarded.strip.Set(row.path.c_str());
        // Copied up to the terminating NUL, so size() is the length the strip reports.
        const std::string stored = guarded.strip.Path();
        EXPECT_LE(stored.size(), 1023u);
        EXPECT_EQ(stored, row.stored);
        EXPECT_EQ(guarded.strip.Path(), storage) << "the strip's own storage holds every path";
        for (char byte : guarded.before) ASSERT_EQ(byte, char(0x5A));
        for (char byte : guarded.after) ASSERT_EQ(byte, char(0xA5));
    }
    // 4991 repeated bytes plus the 9 of "/tail.wav" make exactly 5000.
    EXPECT_EQ(rows[5].path.size(), 5000u);
    EXPECT_NE(std::string(rows[4].stored).find("/last-file.bin"), std::string::npos);
}

TEST(FilenameStripTest, NewStripAndNullPathAreEmpty) {
    FilenameStrip strip;
    EXPECT_STREQ(strip.Path(), "");
    strip.Set("/x");
    // A null path after a non-empty one must clear it, not keep "/x".
    strip.Set(nullptr);
    EXPECT_STREQ(strip.Path(), "");
}

}  // namespace

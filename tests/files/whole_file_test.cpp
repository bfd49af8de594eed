// Small files written whole or not at all: the name holds the old file or
// the new one, never a part, and nothing else is left beside it; folders
// made with every folder above them; files read whole within a limit.
#include "temp_dir.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using testing_support::folderEntries;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Each row: what stands at the name before (none, a file, a folder) and
// whether the new file must take it, or the call fail with that reason.
TEST(WholeFile, ReplacesTheFileWholeOrLeavesItAsItWas) {
    struct Row {
        const char* name;
        const char* before;  // null: nothing; "/": a folder
        std::string reason;  // "": it must succeed
    };
    const Row rows[] = {
        {"no file there", nullptr, ""},
        {"a file there", "the old place", ""},
        {"an empty file there", "", ""},
        {"a folder there", "/", "Is a directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        const std::string path = folder / "place";
        if (row.before && std::string(row.before) == "/") ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        else if (row.before) writeFile(path, row.before);
        std::string reason;
        const bool replaced = ReplaceWholeFile(path, std::string("new\0place\n", 10), reason);
        EXPECT_EQ(replaced, row.reason.empty());
        EXPECT_EQ(reason, row.reason);
        if (replaced) {
            EXPECT_EQ(readFile(path), std::string("new\0place\n", 10));
        } else if (row.before && std::string(row.before) != "/") {
            EXPECT_EQ(readFile(path), row.before);
        }
        EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"place"}) << "a temporary file was left";
    }
}

TEST(WholeFile, AFileInAFolderThatIsMissingIsRefusedWithItsReason) {
    TempDir folder;
    std::string reason;
    EXPECT_FALSE(ReplaceWholeFile(folder / "missing/place", "bytes", reason));
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

TEST(WholeFile, MakesEveryFolderMissingAndRefusesAFileInTheWay) {
    TempDir folder;
    std::string reason;
    const std::string deep = folder / "state/noisebox";
    ASSERT_TRUE(MakeFolders(deep, 0700, reason)) << reason;
    struct stat status;
    ASSERT_EQ(stat(deep.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(MakeFolders(deep, 0700, reason)) << "a folder that is there already: " << reason;
    writeFile(folder / "a-file", "");
    EXPECT_FALSE(MakeFolders(folder / "a-file/noisebox", 0700, reason));
    EXPECT_EQ(reason, "Not a directory");
    EXPECT_FALSE(MakeFolders(folder / "a-file", 0700, reason));
    EXPECT_EQ(reason, "Not a directory");
}

// Each row: what stands at the name, the limit, and the bytes read or the
// reason it is refused.
TEST(WholeFile, ReadsAFileWholeWithinTheLimit) {
    struct Row {
        const char* name;
        const char* contents;  // null: nothing; "/": a folder
        size_t limit;
        std::string bytes, reason;
    };
    const Row rows[] = {
        {"within the limit", "twelve bytes", 100, "twelve bytes", ""},
        {"exactly the limit", "twelve bytes", 12, "twelve bytes", ""},
        {"one byte past the limit", "twelve bytes", 11, "", "File too large"},
        {"empty", "", 10, "", ""},
        {"missing", nullptr, 10, "", "No such file or directory"},
        {"a folder", "/", 10, "", "Is a directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        const std::string path = folder / "place";
        if (row.contents && std::string(row.contents) == "/") ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        else if (row.contents) writeFile(path, row.contents);
        std::string bytes, reason;
        EXPECT_EQ(ReadWholeFile(path, row.limit, bytes, reason), row.reason.empty());
        EXPECT_EQ(reason, row.reason);
        if (row.reason.empty()) {
            EXPECT_EQ(bytes, row.bytes);
        }
    }
}

}  // namespace

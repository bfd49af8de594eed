// Opening paths of any length: a path of PATH_MAX bytes or more, which the
// kernel refuses whole, opens through its directories, as a walk that goes
// down one directory at a time reaches it.
#include "open_path.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using testing_support::TempDir;

namespace {

// `depth` directories named with `nameLength` times the letter of their
// depth, one inside the other, below `root`, made one at a time from the
// one above (a path this long cannot be given to mkdir whole); a file
// holding `content` at the bottom. Returns the file's path.
std::string makeDeepFile(const std::string& root, int depth, size_t nameLength, const std::string& content) {
    std::string path = root;
    int directory = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth; ++level) {
        const std::string name(nameLength, char('a' + level % 26));
        EXPECT_EQ(mkdirat(directory, name.c_str(), 0755), 0);
        const int next = openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(directory);
        directory = next;
        path += "/" + name;
    }
    const int file = openat(directory, "file", O_WRONLY | O_CREAT, 0644);
    EXPECT_EQ(write(file, content.data(), content.size()), ssize_t(content.size()));
    close(file);
    close(directory);
    return path + "/file";
}

std::string readAll(int fd) {
    std::string bytes;
    char piece[256];
    for (ssize_t n; (n = read(fd, piece, sizeof piece)) > 0;) bytes.append(piece, size_t(n));
    return bytes;
}

TEST(OpenPath, OpensPathsOfEveryLength) {
    TempDir dir;
    struct Row {
        const char* name;
        int depth;
        size_t nameLength;
    };
    const Row rows[] = {
        {"a short path", 1, 10},
        {"just under PATH_MAX", 15, 250},                // about 3,800 bytes
        {"18 directories of 250 bytes", 18, 250},        // about 4,550 bytes
        {"100 directories of 250 bytes", 100, 250},      // several times PATH_MAX
        {"many short names", 1200, 3},                   // no piece is hard to cut
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string sub = dir / row.name;
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        const std::string content = std::string("the bytes of ") + row.name;
        const std::string path = makeDeepFile(sub, row.depth, row.nameLength, content);
        const int fd = OpenPath(path, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << path.size() << " bytes: " << strerror(errno);
        EXPECT_EQ(readAll(fd), content);
        close(fd);
    }
}

// A long path that does not lead to a file fails as open says, and leaves
// no directory open on the way.
TEST(OpenPath, ALongPathThatLeadsNowhereFailsAsOpenSays) {
    TempDir dir;
    const std::string path = makeDeepFile(dir.path(), 18, 250, "x");
    std::string missingMiddle = path;  // one letter of a name half way down changed
    const size_t changed = path.find_first_not_of('/', path.size() / 2);
    missingMiddle[changed] = 'Z';
    struct Row {
        const char* name;
        std::string path;
        int flags;
        int error;
    };
    const Row rows[] = {
        {"a missing directory on the way", missingMiddle, O_RDONLY, ENOENT},
        {"a missing file at the end", path + "-missing", O_RDONLY, ENOENT},
        {"a file where a directory is asked for", path, O_RDONLY | O_DIRECTORY, ENOTDIR},
        {"a file on the way", path + "/below", O_RDONLY, ENOTDIR},
    };
    const int firstFree = dup(0);
    close(firstFree);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        errno = 0;
        EXPECT_EQ(OpenPath(row.path, row.flags), -1);
        EXPECT_EQ(errno, row.error) << strerror(errno);
        const int next = dup(0);
        EXPECT_EQ(next, firstFree) << "a descriptor was left open";
        close(next);
    }
}

}  // namespace

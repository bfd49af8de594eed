// The mount table: its parser on a table of mountinfo texts (escaped bytes in
// mount points, the root, nested mount points, lines it must not misread),
// and the table reading itself again when a mount is made or removed while
// it is open.
#include "child.h"
#include "mount_table.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using testing_support::ChildResult;
using testing_support::runInChild;
using testing_support::TempDir;

namespace {

// One mountinfo line with `root` as the mounted root and `point` as the mount
// point, both written as the kernel writes them.
std::string line(const std::string& point, const std::string& root = "/") {
    return "36 25 0:31 " + root + " " + point + " rw,relatime shared:7 - tmpfs tmpfs rw\n";
}

struct ParseCase {
    const char* name;
    std::string mountinfo;
    std::vector<std::string> parents;
};

TEST(MountTableParser, NamesTheDirectoriesThatHoldAMountPoint) {
    const std::vector<ParseCase> cases = {
        {"empty text", "", {}},
        {"the root alone holds nothing", line("/"), {}},
        {"a mount point at the top is in the root", line("/proc"), {"/"}},
        {"nested mount points each name their own parent",
         line("/") + line("/sys") + line("/sys/fs/cgroup") + line("/sys/fs/cgroup/unified"),
         {"/", "/sys/fs", "/sys/fs/cgroup"}},
        {"\\040 is a space", line("/mnt/my\\040disk/inner"), {"/mnt/my disk"}},
        {"\\011 is a tab", line("/mnt/a\\011b/c"), {"/mnt/a\tb"}},
        {"\\012 is a newline", line("/mnt/a\\012b/c"), {"/mnt/a\nb"}},
        {"\\134 is a backslash", line("/mnt/back\\134slash/c"), {"/mnt/back\\slash"}},
        {"an escape at the end of the field", line("/mnt/x/a\\134"), {"/mnt/x"}},
        {"escaped bytes in the last name leave the parent as it is", line("/srv/in\\040here"), {"/srv"}},
        {"a backslash without three octal digits is kept", line("/mnt/a\\9b/c") + line("/mnt/d\\01/e"),
         {"/mnt/a\\9b", "/mnt/d\\01"}},
        {"an escaped space in the mounted root does not shift the fields",
         line("/data/bound", "/exported\\040dir"), {"/data"}},
        {"several mount points in one directory name it once, sorted",
         line("/var/b") + line("/home/x") + line("/var/a"), {"/home", "/var"}},
        {"a last line without its newline", "36 25 0:31 / /opt/last rw - tmpfs tmpfs rw", {"/opt"}},
        {"lines too short to hold a mount point are left out", "36 25 0:31 /\n\n36 25\n" + line("/ok/x"),
         {"/ok"}},
    };
    for (const ParseCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(mountPointParents(row.mountinfo), row.parents);
    }
}

TEST(MountTable, ATableThatCannotBeReadLetsEveryDirectoryHoldAMountPoint) {
    MountTable table("/nonexistent/mountinfo");
    table.refreshIfChanged();
    EXPECT_TRUE(table.mayHoldMountPoint("/"));
    EXPECT_TRUE(table.mayHoldMountPoint("/usr/share"));
}

std::string resolvedPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    std::string result = resolved ? resolved : "";
    std::free(resolved);
    return result;
}

// In a private mount namespace: a table opened before a mount sees it after
// the next refresh, and sees it gone after the unmount.
TEST(MountTable, ReadsItselfAgainWhenAMountIsMadeOrRemoved) {
    TempDir dir;
    const std::string holder = resolvedPath(dir.path());
    const std::string point = holder + "/point";
    ASSERT_EQ(mkdir(point.c_str(), 0755), 0);
    constexpr int kSkipped = 77;
    ChildResult result = runInChild([&] {
        if (unshare(CLONE_NEWNS) != 0) return kSkipped;
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kSkipped;
        MountTable table;
        const auto refreshLater = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));  // past the once-a-millisecond limit
            table.refreshIfChanged();
        };
        if (table.mayHoldMountPoint(holder)) return 2;
        if (mount("tmpfs", point.c_str(), "tmpfs", 0, nullptr) != 0) return 3;
        refreshLater();
        if (!table.mayHoldMountPoint(holder)) return 4;
        if (umount(point.c_str()) != 0) return 5;
        refreshLater();
        if (table.mayHoldMountPoint(holder)) return 6;
        return 0;
    });
    if (result.status == kSkipped) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(result.status, 0) << "2: a mount point before the mount; 4: the mount not seen; 6: the unmount not seen";
}

}  // namespace

// What plays as a file of its size and what as a stream, and the size a file
// or a block device has from where its descriptor stands: against the files'
// own sizes and, for a block device, the size the kernel gives in sysfs.
#include "playable.h"

#include "process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <string>

using testing_support::TempDir;

namespace {

TEST(Playable, NamedPathsPlayAsFilesOrStreamsAndWalkedOnesOnlyAsRegularFiles) {
    struct Row {
        const char* name;
        mode_t mode;
        Playable named, walked;
    };
    const Row rows[] = {
        {"a regular file", S_IFREG, Playable::File, Playable::File},
        {"a block device", S_IFBLK, Playable::File, Playable::No},
        {"a character device", S_IFCHR, Playable::Stream, Playable::No},
        {"a FIFO", S_IFIFO, Playable::Stream, Playable::No},
        {"a socket", S_IFSOCK, Playable::No, Playable::No},
        {"a directory", S_IFDIR, Playable::No, Playable::No},
        {"a symbolic link", S_IFLNK, Playable::No, Playable::No},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PlayableAs(row.mode | 0644, PathOrigin::Named), row.named);
        EXPECT_EQ(PlayableAs(row.mode | 0644, PathOrigin::Walked), row.walked);
    }
}

// A regular file: what is left from the descriptor's offset (standard input
// may have been read into); a pipe and a character device have no size.
TEST(Playable, BytesToEndOfAFileFromWhereItStandsAndNoneForAStream) {
    TempDir dir;
    testing_support::writeFile(dir / "file", std::string(1000, 'x'));
    const int file = open((dir / "file").c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    struct stat status;
    ASSERT_EQ(fstat(file, &status), 0);
    uint64_t bytes = 0;
    EXPECT_TRUE(BytesToEnd(file, status, bytes));
    EXPECT_EQ(bytes, 1000u);
    ASSERT_EQ(lseek(file, 300, SEEK_SET), 300);
    EXPECT_TRUE(BytesToEnd(file, status, bytes));
    EXPECT_EQ(bytes, 700u);
    ASSERT_EQ(lseek(file, 5000, SEEK_SET), 5000);
    EXPECT_TRUE(BytesToEnd(file, status, bytes));
    EXPECT_EQ(bytes, 0u) << "past the end";
    close(file);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fstat(ends[0], &status), 0);
    EXPECT_FALSE(BytesToEnd(ends[0], status, bytes));
    close(ends[0]);
    close(ends[1]);
    const int zero = open("/dev/zero", O_RDONLY);
    ASSERT_GE(zero, 0);
    ASSERT_EQ(fstat(zero, &status), 0);
    EXPECT_FALSE(BytesToEnd(zero, status, bytes));
    close(zero);
}

// The size a block device's descriptor tells, and the size the kernel gives
// for it in sysfs (512-byte sectors); false when it cannot be opened.
bool measure(const std::string& path, uint64_t& told, uint64_t& inSysfs) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) return false;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    told = 0;
    const bool ok = BytesToEnd(fd, status, told);
    close(fd);
    std::ifstream sectors("/sys/dev/block/" + std::to_string(major(status.st_rdev)) + ":" +
                          std::to_string(minor(status.st_rdev)) + "/size");
    uint64_t count = 0;
    if (!ok || !(sectors >> count)) return false;
    inSysfs = count * 512;
    return true;
}

// A block device's size is the device's: a loop device over a file of
// 40 sectors where one can be attached, else the first block device in /dev
// with a size that can be read here.
TEST(Playable, BytesToEndOfABlockDeviceIsTheDevicesSize) {
    TempDir dir;
    testing_support::writeFile(dir / "disk.img", std::string(40 * 512, 'd'));
    const testing_support::CommandResult attached =
        testing_support::runCommand({"losetup", "--find", "--show", "--read-only", dir / "disk.img"});
    uint64_t told = 0, inSysfs = 0;
    if (attached.status == 0) {
        const std::string device = attached.out.substr(0, attached.out.find('\n'));
        const bool measured = measure(device, told, inSysfs);
        testing_support::runCommand({"losetup", "--detach", device});
        ASSERT_TRUE(measured) << device;
        EXPECT_EQ(told, 40u * 512);
        EXPECT_EQ(inSysfs, 40u * 512);
        return;
    }
    DIR* devices = opendir("/dev");
    ASSERT_NE(devices, nullptr);
    while (const dirent* entry = readdir(devices)) {
        const std::string path = std::string("/dev/") + entry->d_name;
        if (!measure(path, told, inSysfs) || inSysfs == 0) continue;
        closedir(devices);
        EXPECT_EQ(told, inSysfs) << path;
        return;
    }
    closedir(devices);
    GTEST_SKIP() << "no loop device can be attached here (losetup needs root), and no block device in /dev "
                    "with a size can be opened";
}

}  // namespace

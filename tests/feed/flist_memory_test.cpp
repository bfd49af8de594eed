// The file list when memory runs out: one allocation of a chosen size throws
// std::bad_alloc on the scanner thread, at a point between the opening and
// the closing of a descriptor; the walk ends there, keeps what it has, and
// leaves no descriptor open. This program replaces the global allocation
// functions (and so has a test binary of its own): the throwing ones fail
// once when armed for their size; the nothrow ones, which the path store
// uses, never do.
#include "flist.h"
#include "flist_test_support.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

using flist_testing::makeDirectory;
using flist_testing::makeFile;
using flist_testing::readWholeList;
using testing_support::TempDir;

namespace {

std::atomic<size_t> failingSize{0};  // 0: none
std::atomic<int> failures{0};

void* allocate(size_t size) {
    size_t armed = size;
    if (size != 0 && failingSize.compare_exchange_strong(armed, 0)) {
        ++failures;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

int openDescriptors() {
    int count = 0;
    DIR* directory = opendir("/proc/self/fd");
    if (!directory) return -1;
    while (const dirent* entry = readdir(directory))
        if (entry->d_name[0] != '.') ++count;
    closedir(directory);
    return count;
}

// The bytes the walk's mount table asks for first as it reads the table: its
// first read (16 KiB at most) and a terminating zero.
size_t mountTableFirstAllocation() {
    const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t total = 0;
    char chunk[16384];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) total += size_t(n);
    close(fd);
    return (total < sizeof chunk ? total : sizeof chunk) + 1;
}

// Each row: an allocation that fails while a descriptor is open, and the
// paths that must be listed before it. A list of paths is read 64 KiB at a
// time, into a buffer allocated once its file is open; the mount table is
// read while the walk of each root sets out, with the root's directory open
// and, for a path from a list, the list too.
TEST(FlistOutOfMemory, EndsTheWalkWithoutLeavingADescriptorOpen) {
    TempDir dir;
    const std::string tree = dir / "tree", list = dir / "list", file = dir / "file";
    makeDirectory(tree);
    makeFile(tree + "/a", "x");
    makeFile(file, "x");
    makeFile(list, file + "\n" + tree + "\n");
    const size_t mountTable = mountTableFirstAllocation();
    ASSERT_GT(mountTable, 1u) << "the mount table cannot be read here";
    struct Row {
        const char* name;
        std::vector<ScanRoot> roots;
        size_t failingBytes;
        std::vector<std::string> listed;
    };
    const Row rows[] = {
        {"the buffer of a list of paths", {{ScanRoot::Kind::ListOfPaths, list}}, 65536, {}},
        {"the mount table, walking a root", {{ScanRoot::Kind::Path, file}, {ScanRoot::Kind::Path, tree}}, mountTable,
         {file}},
        {"the mount table, walking a path from a list", {{ScanRoot::Kind::ListOfPaths, list}}, mountTable, {file}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = openDescriptors();
        failures = 0;
        {
            Flist flist;
            failingSize = row.failingBytes;
            flist.Run(row.roots, Crossing::AnyFileSystem);
            flist.waitForScan();
            failingSize = 0;
            EXPECT_TRUE(flist.scanFinished());
            EXPECT_EQ(readWholeList(flist), row.listed);
        }
        EXPECT_EQ(failures.load(), 1) << "no allocation of " << row.failingBytes << " bytes was made";
        EXPECT_EQ(openDescriptors(), before) << "a descriptor was left open";
    }
}

}  // namespace

// New-file names: the -2, -3 ... series past names that are taken (by
// files, folders and dangling links alike), never opening what exists,
// and the time stamp in the local time zone; the hidden temporary beside a
// name and the step that gives it the name, over a file there only when
// told to replace it.
#include "child.h"
#include "new_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>


using testing_support::ChildResult;
using testing_support::folderEntries;
using testing_support::readFile;
using testing_support::runInChild;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

enum class Taken { File, Folder, DanglingLink };

struct SeriesCase {
    const char* name;
    std::vector<std::pair<std::string, Taken>> taken;
    std::string expected;
};

void take(const TempDir& dir, const std::string& name, Taken how) {
    switch (how) {
        case Taken::File: writeFile(dir / name, "kept " + name); break;
        case Taken::Folder: ASSERT_EQ(mkdir((dir / name).c_str(), 0755), 0); break;
        case Taken::DanglingLink: ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / name).c_str()), 0); break;
    }
}

TEST(NewFile, TakesTheFirstFreeNameOfTheSeriesAndLeavesTakenOnesAlone) {
    const std::vector<SeriesCase> cases = {
        {"nothing taken", {}, "base.wav"},
        {"the plain name taken", {{"base.wav", Taken::File}}, "base-2.wav"},
        {"two taken", {{"base.wav", Taken::File}, {"base-2.wav", Taken::File}}, "base-3.wav"},
        {"a gap in the series is filled", {{"base.wav", Taken::File}, {"base-3.wav", Taken::File}}, "base-2.wav"},
        {"a folder takes a name", {{"base.wav", Taken::Folder}}, "base-2.wav"},
        // Opening through the link would create the file it points to.
        {"a dangling link takes a name", {{"base.wav", Taken::DanglingLink}}, "base-2.wav"},
        {"another extension does not", {{"base.png", Taken::File}}, "base.wav"},
    };
    for (const SeriesCase& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        for (const auto& [name, how] : row.taken) take(dir, name, how);
        std::string name;
        const int fd = CreateNewFile(dir.path(), "base", ".wav", name);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(name, dir / row.expected);
        ASSERT_EQ(write(fd, "new", 3), 3);
        close(fd);
        EXPECT_EQ(readFile(dir / row.expected), "new");
        for (const auto& [taken, how] : row.taken) {
            if (how != Taken::File) continue;
            EXPECT_EQ(readFile(dir / taken), "kept " + taken) << taken << " was changed";
        }
        struct stat status;
        EXPECT_NE(lstat((dir / "nowhere").c_str(), &status), 0) << "a file was made through the dangling link";
    }
}

TEST(NewFile, CallsInTurnNumberTheSeries) {
    TempDir dir;
    for (const char* expected : {"base.wav", "base-2.wav", "base-3.wav", "base-4.wav"}) {
        std::string name;
        const int fd = CreateNewFile(dir.path(), "base", ".wav", name);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        close(fd);
        EXPECT_EQ(name, dir / expected);
    }
}

TEST(NewFile, AMissingFolderGivesTheSystemsReason) {
    TempDir dir;
    std::string name;
    EXPECT_EQ(CreateNewFile(dir / "missing", "base", ".wav", name), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(NewFile, TheBaseNameIsTheLocalTimeToTheSecond) {
    struct Row {
        const char* zone;
        std::time_t when;
        const char* expected;
    };
    const Row rows[] = {
        {"UTC0", 1709251199, "noisebox-20240229-235959"},          // a leap day's last second
        {"UTC0", 0, "noisebox-19700101-000000"},
        {"CET-1", 1709251199, "noisebox-20240301-005959"},         // an hour east: the next day
        {"EST5", 1704085200, "noisebox-20240101-000000"},          // 05:00 UTC is midnight in New York
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zone);
        // The time zone is process-wide: change it only in a child.
        ChildResult result = runInChild([&] {
            setenv("TZ", row.zone, 1);
            tzset();
            std::printf("%s", TimestampedBaseName(row.when).c_str());
            return 0;
        });
        EXPECT_EQ(result.out, row.expected);
    }
}

// The temporary is hidden beside the name, an ordinary file; it takes the
// name in one step, over a file there only when told to replace it, and
// otherwise stays, the file under the name untouched.
TEST(NewFile, ATemporaryBesideTheNameTakesItOverAFileOnlyWhenToldTo) {
    struct Row {
        const char* name;
        std::optional<Taken> taken;
        ExistingFile existing;
        int error;  // 0: the temporary takes the name
    };
    const Row rows[] = {
        {"a free name", std::nullopt, ExistingFile::Refuse, 0},
        {"a free name, replacing", std::nullopt, ExistingFile::Replace, 0},
        {"a file there, replaced", Taken::File, ExistingFile::Replace, 0},
        {"a file there, refused", Taken::File, ExistingFile::Refuse, EEXIST},
        {"a dangling link there, refused", Taken::DanglingLink, ExistingFile::Refuse, EEXIST},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir / "run.mkv";
        if (row.taken) take(dir, "run.mkv", *row.taken);
        std::string temporary;
        const int fd = CreateTemporaryBeside(path, temporary);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(temporary.rfind(dir / ".run.mkv.part", 0), 0u) << temporary;
        struct stat status;
        ASSERT_EQ(fstat(fd, &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0644u);
        ASSERT_EQ(write(fd, "new", 3), 3);
        close(fd);
        errno = 0;
        EXPECT_EQ(PutInPlace(temporary, path, row.existing), row.error == 0);
        EXPECT_EQ(errno, row.error);
        if (row.error == 0) {
            EXPECT_EQ(readFile(path), "new");
            EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"run.mkv"});
        } else {
            EXPECT_EQ(readFile(temporary), "new") << "the temporary was lost";
            if (row.taken == Taken::File) {
                EXPECT_EQ(readFile(path), "kept run.mkv");
            }
            EXPECT_NE(lstat((dir / "nowhere").c_str(), &status), 0) << "a file was made through the link";
        }
    }
}

TEST(NewFile, NoTemporaryIsMadeToReplaceAFolderOrInAMissingOne) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "folder.mkv").c_str(), 0755), 0);
    std::string temporary;
    EXPECT_EQ(CreateTemporaryBeside(dir / "folder.mkv", temporary), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(CreateTemporaryBeside(dir / "missing/run.mkv", temporary), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"folder.mkv"});
}

}  // namespace

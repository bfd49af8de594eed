// The command line of the real program: help, version, "--", unknown options
// and directories that cannot be walked, each row with its exact output and
// exit status. The runs that play end at the first pick ("last item
// reached"), so none of them opens a window.
//
// As root the program runs without the capabilities that override file
// permissions, so that a directory it may not read refuses it as it would
// refuse anyone else.
#include "process.h"
#include "temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

const std::string kProgram = NOISEBOX_BINARY;
const std::string kUsage = "Usage: noisebox [OPTION] [--] [DIRECTORY]\n";
const std::string kHelpStart = kUsage +
    "Plays every regular file below DIRECTORY (default /), one after another, as sound\n"
    "and as pictures: the bytes as 16-bit stereo samples and as raw pixels.\n"
    "The sound is loud: turn the volume down before you start.\n"
    "\n"
    "Options:\n"
    "  -h, --help      print this help and exit\n"
    "  --version       print the program's name and version and exit\n"
    "  --              the next argument is the directory, even if it begins with -\n"
    "\n"
    "Keys in the window:\n";
const std::string kLastItem = "last item reached\n";

struct Row {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out;  // for help, the text that the output starts with
    std::string err;
};

// Runs in a folder holding: "-tree" (a directory of two files: too few to
// play, so the run ends at once), "file", "locked" (mode 000) and
// "no-search" (mode 644: its names can be read, its files not reached).
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(getcwd(previousFolder, sizeof previousFolder), previousFolder);
        ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
        for (const char* directory : {"-tree", "locked", "no-search"})
            ASSERT_EQ(mkdir((folder / directory).c_str(), 0755), 0);
        for (const char* file : {"-tree/a", "-tree/b", "file", "locked/a", "no-search/a"})
            writeFile(folder / file, "bytes");
        ASSERT_EQ(chmod((folder / "locked").c_str(), 0), 0);
        ASSERT_EQ(chmod((folder / "no-search").c_str(), 0644), 0);
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
    }
    void TearDown() override {
        chmod((folder / "locked").c_str(), 0755);
        chmod((folder / "no-search").c_str(), 0755);
        ASSERT_EQ(chdir(previousFolder), 0);
    }

    CommandResult run(const std::vector<std::string>& arguments) {
        std::vector<std::string> command;
        if (geteuid() == 0) command = {"setpriv", "--bounding-set=-dac_override,-dac_read_search"};
        command.push_back(kProgram);
        command.insert(command.end(), arguments.begin(), arguments.end());
        // No display: a run that tried to open its window would say so on stderr.
        return runCommand(command, {"DISPLAY=", "SDL_VIDEODRIVER=x11"}, 20s);
    }

    TempDir folder;
    char previousFolder[4096] = {};
};

TEST_F(CommandLine, AnswersEachRowWithItsOutputAndStatus) {
    const std::string unknownOption = "noisebox: unknown option ";
    const Row rows[] = {
        {"help", {"--help"}, 0, kHelpStart, ""},
        {"help, short", {"-h"}, 0, kHelpStart, ""},
        {"version", {"--version"}, 0, "noisebox " NOISEBOX_VERSION "\n", ""},
        {"unknown short option", {"-x"}, 2, "", unknownOption + "-x\n" + kUsage},
        {"unknown long option", {"--bogus"}, 2, "", unknownOption + "--bogus\n" + kUsage},
        {"a directory that looks like an option", {"-tree"}, 2, "", unknownOption + "-tree\n" + kUsage},
        {"-- before a directory that begins with -", {"--", "-tree"}, 1, kLastItem, ""},
        {"arguments after the directory are ignored", {"--", "-tree", "--bogus", "x"}, 1, kLastItem, ""},
        {"an option before -- counts", {"--version", "--", "-tree"}, 0, "noisebox " NOISEBOX_VERSION "\n", ""},
        {"missing directory", {"missing"}, 1, kLastItem, "noisebox: cannot walk missing: No such file or directory\n"},
        {"not a directory", {"file"}, 1, kLastItem, "noisebox: cannot walk file: Not a directory\n"},
        {"directory that may not be read", {"locked"}, 1, kLastItem, "noisebox: cannot walk locked: Permission denied\n"},
        {"directory that may not be searched", {"no-search"}, 1, kLastItem,
         "noisebox: cannot walk no-search: Permission denied\n"},
        {"missing directory after --", {"--", "-missing"}, 1, kLastItem,
         "noisebox: cannot walk -missing: No such file or directory\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CommandResult result = run(row.arguments);
        EXPECT_EQ(result.status, row.status);
        if (row.out == kHelpStart)
            EXPECT_EQ(result.out.substr(0, kHelpStart.size()), kHelpStart) << result.out;
        else
            EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(result.err, row.err);
    }
}

}  // namespace

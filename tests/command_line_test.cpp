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
const std::string kUsage = "Usage: noisebox [OPTION]... [--] [PATH]...\n";
const std::string kHelpStart = kUsage +
    "Plays every regular file below DIRECTORY (default /), one after another, as sound\n"
    "and as pictures: the bytes as sound samples (by default 16-bit big-endian\n"
    "stereo at 44100 Hz) and as raw pixels.\n"
    "The sound is loud: start with --volume 20 and raise it with the 0 key.\n"
    "\n"
    "Options:\n"
    "  -h, --help              print this help and exit\n"
    "  --version               print the program's name and version and exit\n";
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

    template <size_t N>
    void checkRows(const Row (&rows)[N]) {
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
        {"unknown short option", {"-z"}, 2, "", unknownOption + "-z\n" + kUsage},
        {"a flag given a value", {"--one-file-system=yes"}, 2, "", unknownOption + "--one-file-system=yes\n" + kUsage},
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
    checkRows(rows);
}

// Each option that takes a value, given one it does not accept or none at
// all: one line naming the option and what it takes, then the usage.
TEST_F(CommandLine, RefusesBadValuesInOneLineWithTheUsage) {
    const std::string formats =
        "one of S8, U8, S16_LE, S16_BE, U16_LE, U16_BE, S24_3LE, S24_3BE, S32_LE, S32_BE, FLOAT_LE, FLOAT_BE, "
        "FLOAT64_LE, FLOAT64_BE, MU_LAW, A_LAW";
    auto refused = [](const std::string& option, const std::string& accepts, const std::string& value) {
        return "noisebox: " + option + " takes " + accepts + ", not " + value + "\n" + kUsage;
    };
    const Row rows[] = {
        {"unknown format", {"-f", "S12"}, 2, "", refused("-f", formats, "S12")},
        {"format within the argument", {"--format=FLOAT128"}, 2, "", refused("--format", formats, "FLOAT128")},
        {"no channels", {"--channels", "0"}, 2, "", refused("--channels", "a number from 1 to 8", "0")},
        {"nine channels", {"-c9"}, 2, "", refused("-c", "a number from 1 to 8", "9")},
        {"channels not a number", {"-c", "two"}, 2, "", refused("-c", "a number from 1 to 8", "two")},
        {"rate too low", {"-r", "7999"}, 2, "", refused("-r", "a number from 8000 to 192000", "7999")},
        {"rate too high", {"--rate", "192001"}, 2, "", refused("--rate", "a number from 8000 to 192000", "192001")},
        {"rate with a unit", {"--rate", "44100Hz"}, 2, "", refused("--rate", "a number from 8000 to 192000", "44100Hz")},
        {"volume above 100", {"--volume", "101"}, 2, "", refused("--volume", "a number from 0 to 100", "101")},
        {"negative volume", {"--volume=-5"}, 2, "", refused("--volume", "a number from 0 to 100", "-5")},
        {"unknown style", {"--style", "hex"}, 2, "", refused("--style", "one of rgbx, rgb, gray, class, entropy", "hex")},
        {"no seconds", {"--seconds", "0"}, 2, "", refused("--seconds", "a number of seconds above 0", "0")},
        {"size too small", {"--size", "99x240"}, 2, "",
         refused("--size", "a size from 100x100 to 800x600, such as 480x240", "99x240")},
        {"size without height", {"--size", "480"}, 2, "",
         refused("--size", "a size from 100x100 to 800x600, such as 480x240", "480")},
        {"empty record name", {"--record="}, 2, "", refused("--record", "a file name", "")},
    };
    checkRows(rows);
}

TEST_F(CommandLine, SaysWhatAValueLeftOutWouldHaveBeen) {
    const Row rows[] = {
        {"value missing", {"--rate"}, 2, "", "noisebox: --rate needs a value: a number from 8000 to 192000\n" + kUsage},
        {"short option missing its value", {"-f"}, 2, "",
         "noisebox: -f needs a value: one of S8, U8, S16_LE, S16_BE, U16_LE, U16_BE, S24_3LE, S24_3BE, S32_LE, "
         "S32_BE, FLOAT_LE, FLOAT_BE, FLOAT64_LE, FLOAT64_BE, MU_LAW, A_LAW\n" + kUsage},
    };
    checkRows(rows);
}

}  // namespace

// The command line of the real program: help, version, "--", unknown options
// and values, options without the option they work with, paths and lists of
// paths that cannot be walked or read, each row with its exact output and exit
// status. The runs go without a display and without a sound device: those
// with a path that can be walked say so in one line and end, unless they
// record, which then end at the first pick ("last item reached"); the others
// end before anything could start.
//
// As root the program runs without the capabilities that override file
// permissions, so that a directory it may not read refuses it as it would
// refuse anyone else.
#include "flist_test_support.h"
#include "process.h"
#include "temp_dir.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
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
    "Plays the regular files at or below each PATH (default /), one after another,\n"
    "as sound and as pictures: the bytes as sound samples (by default 16-bit\n"
    "big-endian stereo at 44100 Hz) and as raw pixels. A directory given alone\n"
    "plays without its first and last files (-a plays them too); symbolic links\n"
    "are not followed (-H follows those given as a PATH).\n"
    "A PATH of - is standard input; a device named as a PATH plays too (a disk as\n"
    "a file of its size, a character device or a FIFO as a stream).\n"
    "The sound is loud: start with --volume 20 and raise it with the 0 key.\n"
    "\n"
    "Options:\n"
    "  -h, --help              print this help and exit\n"
    "  --version               print the program's name and version and exit\n";
const std::string kLastItem = "last item reached\n";
// After it, when the only path was a folder of two files: both were its ends.
const std::string kLastItemOfTwo =
    kLastItem + "a folder given alone plays without its first and last files, and this one holds 2 files: -a plays "
                "them too\n";
const std::string kNoDisplay = "No display: playing the sound only\n";
const std::string kNeither = "No display and no sound device: nothing to show or play\n";

struct Row {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out;  // for help, the text that the output starts with
    std::string err;
};

// Runs in a folder holding: "-tree" (a directory of two files: too few to
// play, so the run ends at once), "empty" (a directory), "file", "unreadable" (a file of mode 000),
// "locked" (a directory of mode 000), "no-search" (mode 644: its names can be
// read, its files not reached), "link" (to -tree), "dangling" (a link to
// nothing), "fifo", "socket", "device" (a character device of mode 000, when
// one can be made), and "kept.mkv" and "kept.wav", files that earlier runs
// made.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(getcwd(previousFolder, sizeof previousFolder), previousFolder);
        ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
        for (const char* directory : {"-tree", "empty", "locked", "no-search"})
            ASSERT_EQ(mkdir((folder / directory).c_str(), 0755), 0);
        for (const char* file : {"-tree/a", "-tree/b", "file", "unreadable", "locked/a", "no-search/a"})
            writeFile(folder / file, "bytes");
        ASSERT_EQ(symlink("-tree", (folder / "link").c_str()), 0);
        ASSERT_EQ(symlink("nowhere", (folder / "dangling").c_str()), 0);
        writeFile(folder / "kept.mkv", "an earlier render");
        writeFile(folder / "kept.wav", "an earlier recording");
        ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0644), 0);
        flist_testing::makeSocket(folder / "socket");
        deviceMade = mknod((folder / "device").c_str(), S_IFCHR | 0, makedev(1, 3)) == 0;
        ASSERT_EQ(chmod((folder / "unreadable").c_str(), 0), 0);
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
        // No display and no video driver chosen: no window is tried. No
        // sound device either, whatever the machine has: the only one is a
        // card that does not exist.
        writeFile(settings / "no-device.conf", "pcm.!default { type hw card 97 }\nctl.!default { type hw card 97 }\n");
        // The config file is settings/noisebox/noisebox.conf, which only
        // the cases that want one write: none of whoever runs the tests.
        return runCommand(command,
                          {"DISPLAY=", "SDL_VIDEODRIVER=", "ALSA_CONFIG_PATH=" + settings / "no-device.conf",
                           "XDG_CONFIG_HOME=" + settings.path()},
                          20s);
    }

    TempDir folder, settings;
    bool deviceMade = false;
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
        {"-- before a directory that begins with -", {"--", "-tree"}, 1, "", kNeither},
        {"after --, every argument is a path", {"--", "--bogus", "x"}, 1, kLastItem,
         "noisebox: cannot walk --bogus: No such file or directory\n"
         "noisebox: cannot walk x: No such file or directory\n"},
        {"an option before -- counts", {"--version", "--", "-tree"}, 0, "noisebox " NOISEBOX_VERSION "\n", ""},
        {"missing path", {"missing"}, 1, kLastItem, "noisebox: cannot walk missing: No such file or directory\n"},
        {"a path below a file", {"file/a"}, 1, kLastItem, "noisebox: cannot walk file/a: Not a directory\n"},
        {"file that may not be read", {"unreadable"}, 1, kLastItem,
         "noisebox: cannot walk unreadable: Permission denied\n"},
        {"directory that may not be read", {"locked"}, 1, kLastItem, "noisebox: cannot walk locked: Permission denied\n"},
        {"directory that may not be searched", {"no-search"}, 1, kLastItem,
         "noisebox: cannot walk no-search: Permission denied\n"},
        {"a symbolic link", {"link"}, 1, kLastItem,
         "noisebox: cannot walk link: a symbolic link, which is not followed (-H follows it)\n"},
        {"a socket", {"socket"}, 1, kLastItem, "noisebox: cannot walk socket: a socket, which is not played\n"},
        {"a symbolic link to a directory, with -H: the directory", {"-H", "link"}, 1, "", kNeither},
        {"a symbolic link that leads nowhere, with -H", {"-H", "dangling"}, 1, kLastItem,
         "noisebox: cannot walk dangling: No such file or directory\n"},
        {"missing path after --", {"--", "-missing"}, 1, kLastItem,
         "noisebox: cannot walk -missing: No such file or directory\n"},
        {"each path that cannot be walked in a line of its own, in order", {"locked", "missing", "socket"}, 1,
         kLastItem,
         "noisebox: cannot walk locked: Permission denied\n"
         "noisebox: cannot walk missing: No such file or directory\n"
         "noisebox: cannot walk socket: a socket, which is not played\n"},
        {"a path that cannot be walked before one that can", {"missing", "empty"}, 1, "",
         "noisebox: cannot walk missing: No such file or directory\n" + kNeither},
        {"a FIFO plays, as a stream", {"fifo"}, 1, "", kNeither},
        {"standard input plays once", {"-", "-"}, 1, "",
         "noisebox: cannot walk -: standard input was already played\n" + kNeither},
        {"standard input as the list of paths, then as a path", {"--files-from", "-", "-"}, 1, "",
         "noisebox: cannot walk -: standard input is the list of paths\n" + kNeither},
        {"a list of paths that cannot be read", {"--files-from", "missing"}, 1, kLastItem,
         "noisebox: cannot read the list missing: No such file or directory\n"},
        {"a list of paths that is a directory, and one that is not", {"--files-from", "empty", "--files-from", "file"},
         1, "", "noisebox: cannot read the list empty: Is a directory\n" + kNeither},
    };
    checkRows(rows);
}

// A device that cannot be opened costs the usual line, as a file would.
TEST_F(CommandLine, ADeviceThatCannotBeOpenedIsToldAsAFileWouldBe) {
    if (!deviceMade) GTEST_SKIP() << "no device node can be made here (mknod needs CAP_MKNOD)";
    const Row rows[] = {
        {"a device of mode 000", {"device"}, 1, kLastItem, "noisebox: cannot walk device: Permission denied\n"},
    };
    checkRows(rows);
}

// Without a display and a sound device, nothing would show or play: one line
// says so at once. A recording goes on all the same, at the sound's pace.
TEST_F(CommandLine, WithoutADisplayOrASoundDeviceOneLineSaysSoUnlessItRecords) {
    const Row rows[] = {
        {"nothing to show or play", {"empty"}, 1, "", kNeither},
        {"recording: the run goes on to the first pick", {"--record", folder / "new.wav", "--", "-tree"}, 1,
         kLastItemOfTwo, kNoDisplay},
        {"an empty folder: nothing was left out, and -a is not named", {"--record", folder / "new.wav", "empty"}, 1,
         kLastItem, kNoDisplay},
    };
    checkRows(rows);
}

// Each option that takes a value, given one it does not accept or none at
// all: one line naming the option and what it takes, then the usage.
TEST_F(CommandLine, RefusesBadValuesInOneLineWithTheUsage) {
    const std::string formats =
        "one of S8, U8, S16_LE, S16_BE, U16_LE, U16_BE, S24_3LE, S24_3BE, S32_LE, S32_BE, FLOAT_LE, FLOAT_BE, "
        "FLOAT64_LE, FLOAT64_BE, MU_LAW, A_LAW";
    const std::string sizes = "a size from 100x100 to 7680x4320, such as 480x240";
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
        {"unknown style", {"--style", "hex"}, 2, "",
         refused("--style", "one of rgbx, rgb, gray, class, entropy, bits, pairs", "hex")},
        {"no seconds", {"--seconds", "0"}, 2, "", refused("--seconds", "a number of seconds from 0.001 to 86400", "0")},
        {"more than a day", {"--seconds", "86401"}, 2, "",
         refused("--seconds", "a number of seconds from 0.001 to 86400", "86401")},
        {"size too small", {"--size", "99x240"}, 2, "", refused("--size", sizes, "99x240")},
        {"size without height", {"--size", "480"}, 2, "", refused("--size", sizes, "480")},
        {"no size at all", {"--size", "0x0"}, 2, "", refused("--size", sizes, "0x0")},
        {"a size far too wide", {"--size", "100000x10"}, 2, "", refused("--size", sizes, "100000x10")},
        {"a size past an 8K screen's", {"--size", "7680x4321"}, 2, "", refused("--size", sizes, "7680x4321")},
        {"a size that is not one", {"--size", "abc"}, 2, "", refused("--size", sizes, "abc")},
        {"empty record name", {"--record="}, 2, "", refused("--record", "a file name ending in .wav or .flac", "")},
        {"a record name that is not .wav or .flac", {"--record", "x.mp3", "empty"}, 2, "",
         refused("--record", "a file name ending in .wav or .flac", "x.mp3")},
        {"a render name that is not .mkv or .mp4", {"--render", "x.avi", "empty"}, 2, "",
         refused("--render", "a file name ending in .mkv or .mp4", "x.avi")},
        {"an empty list name", {"--files-from="}, 2, "", refused("--files-from", "a file name", "")},
    };
    checkRows(rows);
}

// An option that means something only beside another is refused without it,
// rather than left without effect.
TEST_F(CommandLine, RefusesAnOptionWithoutTheOneItWorksWith) {
    const Row rows[] = {
        {"--seconds without --render", {"--seconds", "5", "empty"}, 2, "",
         "noisebox: --seconds works only with --render\n" + kUsage},
        {"--seconds within its argument, with --record alone", {"--seconds=5", "--record", "k.wav", "empty"}, 2, "",
         "noisebox: --seconds works only with --render\n" + kUsage},
    };
    checkRows(rows);
}

// getopt_long's forms, and what it refuses in the program's own words.
TEST_F(CommandLine, ReadsLongNamesByTheirStartsAndShortFlagsTogether) {
    const Row rows[] = {
        {"a start of a long name", {"--vers"}, 0, "noisebox " NOISEBOX_VERSION "\n", ""},
        {"short flags together, then a path after --", {"-ax", "--", "-tree"}, 1, "", kNeither},
        {"a start of several long names", {"--s", "1"}, 2, "",
         "noisebox: ambiguous option --s: it may be --style, --sort, --seconds or --size\n" + kUsage},
        {"-0 without --files-from", {"-0", "empty"}, 2, "", "noisebox: -0 works only with --files-from\n" + kUsage},
        {"a value refused by the whole name", {"--vol=101"}, 2, "",
         "noisebox: --volume takes a number from 0 to 100, not 101\n" + kUsage},
    };
    checkRows(rows);
}

// The config file is read before the command line, which wins; a bad line
// is one line naming the file and the line, with status 2 and nothing started.
TEST_F(CommandLine, ReadsTheConfigFileBeforeTheCommandLine) {
    ASSERT_EQ(mkdir((settings / "noisebox").c_str(), 0755), 0);
    const std::string config = settings / "noisebox/noisebox.conf";
    writeFile(config, "# rows of a set width need the rows layout\nlayout=hilbert\n");
    writeFile(folder / "bad.conf", "map\nvolume=101\n");
    const Row rows[] = {
        {"the config's layout, the command line's width", {"--width", "100", "empty"}, 2, "",
         "noisebox: --width works only with --layout rows\n" + kUsage},
        {"the command line's layout wins", {"--width", "100", "--layout", "rows", "empty"}, 1, "", kNeither},
        {"--no-config", {"--no-config", "--width", "100", "empty"}, 1, "", kNeither},
        {"a bad line of --config's file", {"--config", "bad.conf", "empty"}, 2, "",
         "noisebox: bad.conf:2: volume takes a number from 0 to 100, not 101\n"},
        {"--config's file missing", {"--config", "missing.conf", "empty"}, 2, "",
         "noisebox: cannot read the config file missing.conf: No such file or directory\n"},
    };
    checkRows(rows);
    writeFile(config, "render=out.mkv\n");
    const Row refused[] = {
        {"a one-shot action in the default file", {"empty"}, 2, "",
         "noisebox: " + config + ":1: render is for the command line, not a config file\n"},
    };
    checkRows(refused);
}

// --help and --version that standard output does not take (a full disk, a
// closed stream) fail with the reason in one line, as GNU tools do.
TEST_F(CommandLine, AnAnswerThatCannotBeWrittenIsAFailureWithItsReason) {
    const struct {
        const char* option;
        const char* redirection;
        const char* reason;
    } rows[] = {
        {"--help", ">/dev/full", "No space left on device"},
        {"--version", ">/dev/full", "No space left on device"},
        {"--help", ">&-", "Bad file descriptor"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.option) + " " + row.redirection);
        const CommandResult result =
            runCommand({"sh", "-c", std::string("exec \"$0\" \"$1\" ") + row.redirection, kProgram, row.option}, {},
                       20s);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, std::string("noisebox: cannot write to standard output: ") + row.reason + "\n");
    }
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

// --render's and --record's files that are there already: each named in a
// line, then the usage, status 2, before anything starts; the files stay
// byte for byte as they were. With -y the run goes on (here to the first
// pick, which finds too few files to play).
TEST_F(CommandLine, RefusesToWriteOverAFileUnlessToldTo) {
    const std::string exists = " exists; add -y to replace it\n";
    ASSERT_EQ(mkdir((folder / "folder.mkv").c_str(), 0755), 0);
    ASSERT_EQ(symlink("nowhere", (folder / "dangling.mkv").c_str()), 0);
    const Row rows[] = {
        {"a render's file", {"--render", "kept.mkv", "empty"}, 2, "", "noisebox: kept.mkv" + exists + kUsage},
        {"a recording's file", {"--record", "kept.wav", "empty"}, 2, "", "noisebox: kept.wav" + exists + kUsage},
        {"both", {"--record", "kept.wav", "--render", "kept.mkv", "empty"}, 2, "",
         "noisebox: kept.mkv" + exists + "noisebox: kept.wav" + exists + kUsage},
        {"a folder", {"--render", "folder.mkv"}, 2, "", "noisebox: folder.mkv" + exists + kUsage},
        {"a link to nothing", {"--render", "dangling.mkv"}, 2, "", "noisebox: dangling.mkv" + exists + kUsage},
        {"a bad option still comes first", {"--record", "kept.wav", "--bogus"}, 2, "",
         "noisebox: unknown option --bogus\n" + kUsage},
        {"with -y, a live run starts", {"-y", "--record", "kept.wav", "--", "-tree"}, 1, kLastItemOfTwo,
         kNoDisplay},
    };
    checkRows(rows);
    EXPECT_EQ(readFile(folder / "kept.mkv"), "an earlier render");
    EXPECT_EQ(readFile(folder / "kept.wav"), "an earlier recording");
}

}  // namespace

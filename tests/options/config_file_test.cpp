// The config file: its lines, good and bad, with the command line over them;
// and which file is read, from the environment and --config, --no-config,
// with the files that cannot be read. Every case that refuses is checked by
// the one line the user reads and the exit status. The environment is set
// here, in this process, to temporary folders: the developer's own config
// file never comes into a case.
#include "command_line.h"
#include "config_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// The usage line follows a refusal of the command line (the --width and --bogus rows), but never a
// refusal of a config file's line.
const std::string kUsage = "Usage: noisebox [OPTION]... [--] [PATH]...\n";

// Returns the new list. The caller keeps it while its data() is passed on, so the pointers stay
// valid.
std::vector<const char*> commandLine(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "noisebox");
    return arguments;
}

// What the run comes to: what differs from the defaults among the options
// the rows give, or the lines said and the exit status.
std::string Outcome(const CommandLine& line) {
    // Help ends here with no stderr. Any other refusal is answered by AnswerWithoutPlaying with
    // its stderr captured, and the status it returns is appended, so a row checks the message and
    // the exit status in one string.
    if (line.request == Request::Help) return "help";
    if (line.request != Request::Play) {
        testing::internal::CaptureStderr();
        const int status = AnswerWithoutPlaying(line);
        return testing::internal::GetCapturedStderr() + "status " + std::to_string(status);
    }
    const PlayOptions& options = line.options;
    std::string outcome;
    auto add = [&](bool set, const std::string& text) {
        if (set) outcome += (outcome.empty() ? "" : " ") + text;
    };
    // The order of these calls fixes the order of words in the expected outcomes. A part is added
    // only when it differs from its default.
    add(options.format != "S16_BE", "format=" + options.format);
    add(options.channels != 2, "channels=" + std::to_string(options.channels));
    add(options.volume != 100, "volume=" + std::to_string(options.volume));
    add(options.style != "rgbx", "style=" + options.style);
    add(options.layout != "rows", "layout=" + options.layout);
    add(options.map, "map");
    add(options.all, "all");
    add(options.oneFileSystem, "one-file-system");
    add(options.followPathLinks, "dereference-args");
    add(options.keepOpen, "keep-open");
    add(options.display != DisplayChoice::Automatic, "display");
    // The size shows when either side differs from 480x240.
    add(options.width != 480 || options.height != 240,
        "size=" + std::to_string(options.width) + "x" + std::to_string(options.height));
    // A rowWidth of 0 stands for no width given. "auto" is told by rowWidthFound instead.
    add(options.rowWidth != 0, "width=" + std::to_string(options.rowWidth));
    add(options.rowWidthFound, "width=auto");
    std::string paths;
    for (const std::string& path : options.paths) paths += (paths.empty() ? "" : ",") + path;
    add(!paths.empty(), "paths=" + paths);
    return outcome;
}

TEST(ConfigFile, TakesEachGoodLineAndRefusesABadOneByItsFileAndLine) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<const char*> arguments;
        std::string outcome;
    };
    const std::string at = "noisebox: my.conf:";
    const Row rows[] = {
        {"empty", "", {}, ""},
        {"options that say how to play", "style=entropy\nlayout=hilbert\nmap\nvolume=40\nformat=u8\nchannels=1\n",
         {},
         "format=U8 channels=1 volume=40 style=entropy layout=hilbert map"},
        {"the flags", "all\none-file-system\ndereference-args\nkeep-open\ndisplay=none\nsize=640x480", {},
         "all one-file-system dereference-args keep-open display size=640x480"},
        {"comments, blank lines, blanks and a Windows line end",
         "# my settings\n\n   \n\t style = class   # softer\r\nmap # and the map\n", {}, "style=class map"},
        {"no newline at the end", "style=gray", {}, "style=gray"},
        {"an option twice: the last holds", "volume=40\nvolume=20\n", {}, "volume=20"},
        {"the command line wins", "style=entropy\nvolume=40\n", {"--style", "gray", "a"},
         "volume=40 style=gray paths=a"},
        {"a width the command line's layout has no rows for is left out", "width=auto\n", {"--layout", "hilbert"},
         "layout=hilbert"},
        {"a width within the command line's window", "width=700\n", {"--size", "800x600"},
         "size=800x600 width=700"},
        {"a width beyond the window", "map\nwidth=700\n", {},
         at + "2: width takes a number from 1 to 480 (the window's width), or auto, not 700\nstatus 2"},
        {"the command line's width without the config's rows", "layout=hilbert\n", {"--width", "100"},
         "noisebox: --width works only with --layout rows\n" + kUsage + "status 2"},
        {"a bad value", "map\n\nchannels=9\n", {}, at + "3: channels takes a number from 1 to 8, not 9\nstatus 2"},
        {"a bad value stops the command line too", "volume=101\n", {"--bogus"},
         at + "1: volume takes a number from 0 to 100, not 101\nstatus 2"},
        {"a value missing", "style\n", {},
         at + "1: style needs a value: one of rgbx, rgb, gray, class, entropy, bits, pairs\nstatus 2"},
        {"an empty value", "volume=\n", {}, at + "1: volume takes a number from 0 to 100, not \nstatus 2"},
        {"a flag given a value", "map=yes\n", {}, at + "1: map takes no value\nstatus 2"},
        {"an unknown name", "colour=red\n", {}, at + "1: unknown option colour\nstatus 2"},
        {"a start of a name", "sty=gray\n", {}, at + "1: unknown option sty\nstatus 2"},
        {"a name with its dashes", "--style=gray\n", {}, at + "1: unknown option --style\nstatus 2"},
        {"a value without a name", " = gray\n", {}, at + "1: unknown option = gray\nstatus 2"},
        {"render", "render=out.mkv\n", {}, at + "1: render is for the command line, not a config file\nstatus 2"},
        {"record", "record=out.wav\n", {}, at + "1: record is for the command line, not a config file\nstatus 2"},
        {"files-from", "files-from=list\n", {},
         at + "1: files-from is for the command line, not a config file\nstatus 2"},
        {"seconds", "seconds=5\n", {}, at + "1: seconds is for the command line, not a config file\nstatus 2"},
        {"-y", "overwrite\n", {}, at + "1: overwrite is for the command line, not a config file\nstatus 2"},
        {"another config", "config=other.conf\n", {},
         at + "1: config is for the command line, not a config file\nstatus 2"},
        {"a NUL byte", "map\nst" + std::string(1, '\0') + "yle=gray\n", {},
         at + "2: not text: it holds the byte 0x00\nstatus 2"},
        {"an escape sequence", "\x1b[31mstyle=gray\n", {}, at + "1: not text: it holds the byte 0x1B\nstatus 2"},
        {"a line of 4096 bytes, and its Windows line end", "#" + std::string(4095, 'x') + "\r\nmap", {}, "map"},
        {"a line of 100000 bytes", "map\n#" + std::string(99999, 'x') + "\n", {},
         at + "2: longer than 4096 bytes\nstatus 2"},
    };
    // The outcome names the row in a failure's message.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<const char*> arguments = commandLine(row.arguments);
        // ParseWithConfigText takes the config's text as given, with "my.conf" used only to name
        // it in messages, so no file on disk is read.
        const CommandLine line = ParseWithConfigText(row.text, "my.conf", int(arguments.size()), arguments.data());
        EXPECT_EQ(Outcome(line), row.outcome);
    }
}

// Sets the environment a case reads its config file by, and puts it back.
class ConfigPlace : public ::testing::Test {
protected:
    // Saves each variable along with whether it was set, since an empty variable and an unset one
    // are told apart (an empty XDG_CONFIG_HOME is one row). It then moves into the temporary
    // folder, so that --config's relative names are found there.
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved.push_back({name, value ? value : "", value != nullptr});
        }
        // getcwd returns the buffer it was given when it succeeds.
        ASSERT_EQ(getcwd(previousFolder, sizeof previousFolder), previousFolder);
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
    }
    // Each variable is set back or unset as it was before, and the process goes back to its
    // earlier folder before the TempDir member is destroyed.
    void TearDown() override {
        for (const Saved& variable : saved) {
            if (variable.set) setenv(variable.name.c_str(), variable.value.c_str(), 1);
            else unsetenv(variable.name.c_str());
        }
        ASSERT_EQ(chdir(previousFolder), 0);
    }

    // Sets XDG_CONFIG_HOME and HOME; null unsets one.
    static void Place(const char* configHome, const char* home) {
        // Each pair holds a variable's name and the value for it, so both variables go through the
        // same set-or-unset step.
        for (const auto& [name, value] : {std::pair{"XDG_CONFIG_HOME", configHome}, std::pair{"HOME", home}}) {
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        }
    }

    // Unlike ParseWithConfigText, ReadOptions finds the file through the environment and --config
    // and reads it itself.
    std::string Read(std::vector<const char*> arguments) {
        arguments = commandLine(arguments);
        return Outcome(ReadOptions(int(arguments.size()), arguments.data()));
    }

    struct Saved {
        std::string name, value;
        bool set;
    };
    // The saved variables, the temporary folder and the earlier folder's path; TempDir makes its
    // folder when the fixture is built.
    std::vector<Saved> saved;
    TempDir folder;
    char previousFolder[4096] = {};
};

TEST_F(ConfigPlace, ReadsTheFileTheEnvironmentOrConfigNames) {
    const std::string xdg = folder / "xdg", home = folder / "home";
    writeFile(folder / "xdg-file", "");
    ASSERT_EQ(mkdir(xdg.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((xdg + "/noisebox").c_str(), 0755), 0);
    writeFile(xdg + "/noisebox/noisebox.conf", "style=gray\n");
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((home + "/.config").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((home + "/.config/noisebox").c_str(), 0755), 0);
    writeFile(home + "/.config/noisebox/noisebox.conf", "style=class\n");
    writeFile(folder / "other.conf", "style=bits\n");
    writeFile(folder / "bad.conf", "map\nbogus\n");
    const std::string nowhere = folder / "nowhere", belowAFile = folder / "xdg-file";
    struct Row {
        const char* name;
        const char* configHome;
        const char* home;
        std::vector<const char*> arguments;
        std::string outcome;
    };
    // A default file that is not there gives no options and no refusal, while a --config file that
    // is not there is refused. A relative XDG_CONFIG_HOME is passed over for HOME's file. The last
    // of --config and --no-config holds. /dev/null reads as empty, and --help stops before any
    // file is read.
    const Row rows[] = {
        {"XDG_CONFIG_HOME's", xdg.c_str(), home.c_str(), {}, "style=gray"},
        {"HOME's, without XDG_CONFIG_HOME", nullptr, home.c_str(), {}, "style=class"},
        {"HOME's, for an empty XDG_CONFIG_HOME", "", home.c_str(), {}, "style=class"},
        {"HOME's, for a relative XDG_CONFIG_HOME", "xdg", home.c_str(), {}, "style=class"},
        {"no file there: none", nowhere.c_str(), nowhere.c_str(), {}, ""},
        {"below a file: none", belowAFile.c_str(), nowhere.c_str(), {}, ""},
        {"neither variable: none", nullptr, nullptr, {}, ""},
        {"--no-config", xdg.c_str(), home.c_str(), {"--no-config"}, ""},
        {"--config", xdg.c_str(), home.c_str(), {"--config", "other.conf"}, "style=bits"},
        {"--config, then --no-config", xdg.c_str(), home.c_str(), {"--config", "other.conf", "--no-config"}, ""},
        {"--no-config, then --config", xdg.c_str(), home.c_str(), {"--no-config", "--config=other.conf"},
         "style=bits"},
        {"--config /dev/null", xdg.c_str(), home.c_str(), {"--config", "/dev/null"}, ""},
        {"--config of a file that is not there", xdg.c_str(), home.c_str(), {"--config", "missing.conf"},
         "noisebox: cannot read the config file missing.conf: No such file or directory\nstatus 2"},
        {"a bad line", xdg.c_str(), home.c_str(), {"--config", "bad.conf"},
         "noisebox: bad.conf:2: unknown option bogus\nstatus 2"},
        {"--help does not read it", xdg.c_str(), home.c_str(), {"--config", "bad.conf", "--help"}, "help"},
        {"a bad command line is told first", xdg.c_str(), home.c_str(), {"--config", "bad.conf", "--bogus"},
         "noisebox: unknown option --bogus\n" + kUsage + "status 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The variables outlast each row, so every row sets both of its own.
        Place(row.configHome, row.home);
        EXPECT_EQ(Read(row.arguments), row.outcome);
    }
}

// A file that is there but is no config file: one line, status 2, whether it
// is the default one or --config's, and no wait on a FIFO.
TEST_F(ConfigPlace, RefusesAFileThatCannotBeReadInOneLine) {
    const std::string xdg = folder / "xdg";
    ASSERT_EQ(mkdir(xdg.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((xdg + "/noisebox").c_str(), 0755), 0);
    const std::string defaultFile = xdg + "/noisebox/noisebox.conf";
    Place(xdg.c_str(), nullptr);
    // The default file's name is taken by a folder, so finding it there is not enough: it is
    // refused with the error of reading it.
    ASSERT_EQ(mkdir(defaultFile.c_str(), 0755), 0);
    EXPECT_EQ(Read({}), "noisebox: cannot read the config file " + defaultFile + ": Is a directory\nstatus 2");

    // 10 MiB is refused by its size alone, before any line is read.
    writeFile(folder / "huge.conf", std::string(10 * 1024 * 1024, '#'));
    EXPECT_EQ(Read({"--config", "huge.conf"}),
              "noisebox: cannot read the config file huge.conf: larger than 1 MiB\nstatus 2");
    std::string justSmallEnough;
    // Each line is 1 + 1022 + 1 = 1024 bytes, and 1024 of them make exactly 1 MiB, which is
    // accepted. Each line of 1023 bytes before its newline also stays under the 4096-byte limit on
    // a line.
    for (int i = 0; i < 1024; ++i) justSmallEnough += "#" + std::string(1022, ' ') + "\n";
    writeFile(folder / "just.conf", justSmallEnough);
    EXPECT_EQ(Read({"--config", "just.conf"}), "");

    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0644), 0);
    // The FIFO has no writer. The expected outcome is empty, the same as for a file with no
    // options.
    EXPECT_EQ(Read({"--config", "fifo"}), "");
}

TEST_F(ConfigPlace, RefusesAFileThatMayNotBeRead) {
    writeFile(folder / "locked.conf", "map\n");
    ASSERT_EQ(chmod((folder / "locked.conf").c_str(), 0), 0);
    // chmod 0 keeps a file from being read only for a user who is not root, so the row is skipped
    // where it can still be read.
    if (access((folder / "locked.conf").c_str(), R_OK) == 0) GTEST_SKIP() << "a file of mode 000 reads here (root)";
    EXPECT_EQ(Read({"--config", "locked.conf"}),
              "noisebox: cannot read the config file locked.conf: Permission denied\nstatus 2");
}

}  // namespace

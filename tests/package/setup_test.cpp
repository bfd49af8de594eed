// The newcomer's play command on a copy of the project's scripts, with
// dpkg-query, apt-get and sudo standing in for the real ones (they record
// what they were asked, and say what the case needs installed): it installs
// the build's and the program's packages and no test tool, shows the build's
// output only when the build fails, and otherwise hands over to the program
// at once. The package list itself is checked against what the top CMake
// file asks pkg-config for, by the packages that hold those modules.
#include "process.h"
#include "temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string kSourceFolder = NOISEBOX_SOURCE_FOLDER;

// Test tools: none may come with the play command. PipeWire's PulseAudio
// service and WirePlumber would take the sound over from a PulseAudio
// desktop at the next login.
const std::set<std::string> kTestTools = {"libgtest-dev", "libgmock-dev", "googletest", "libbenchmark-dev",
                                          "lintian",      "xvfb",         "strace",     "xdotool",
                                          "pipewire-pulse", "wireplumber", "pulseaudio", "libvterm-dev"};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> packagesFor(const std::string& purpose) {
    const CommandResult listed = runCommand({"bash", kSourceFolder + "/scripts/setup.sh", "--list", purpose});
    EXPECT_EQ(listed.status, 0) << listed.err;
    return linesOf(listed.out);
}

void writeProgram(const std::string& path, const std::string& text) {
    writeFile(path, "#!/bin/sh\n" + text);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// A copy of the scripts, the build replaced by `build` (a shell script's
// body), and stand-ins on PATH: dpkg-query says `installed` are installed,
// apt-get writes the packages it is asked for to the file "asked".
struct PlayCommand {
    PlayCommand(const std::string& build, const std::vector<std::string>& installed) {
        fs::create_directories(clone / "scripts");
        for (const char* script : {"setup.sh", "run.sh"})
            fs::copy_file(kSourceFolder + "/scripts/" + script, clone / ("scripts/" + std::string(script)));
        writeProgram(clone / "scripts/build.sh", build);
        fs::create_directories(tools.path());
        std::string status;
        for (const std::string& package : installed) status += "echo '" + package + " install ok installed'\n";
        writeProgram(tools / "dpkg-query", status);
        writeProgram(tools / "apt-get", "for a; do case $a in -*|install) ;; *) echo \"$a\" >>'" + tools / "asked" +
                                            "';; esac; done\n");
        writeProgram(tools / "sudo", "exec \"$@\"\n");
    }
    CommandResult run(const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {"bash", clone / "scripts/run.sh"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return runCommand(command, {"PATH=" + tools.path() + ":" + std::getenv("PATH")}, 30s);
    }
    std::vector<std::string> asked() const { return linesOf(readFile(tools / "asked")); }

    TempDir clone, tools;
};

}  // namespace

TEST(PlayCommand, InstallsTheProgramsPackagesAndNoTestTool) {
    const std::vector<std::string> run = packagesFor("run"), test = packagesFor("test");
    for (const std::string& package : run) EXPECT_EQ(kTestTools.count(package), 0u) << package << " is a test tool";
    const std::set<std::string> forTests(test.begin(), test.end());
    for (const std::string& tool : kTestTools) {
        if (tool == "googletest") continue;  // the source package; libgtest-dev stands for it
        EXPECT_EQ(forTests.count(tool), 1u) << "the tests' set-up does not install " << tool;
    }
    for (const std::string& package : run) EXPECT_EQ(forTests.count(package), 1u) << package << " is not in test";

    // On a machine where nothing is installed, the play command asks for the
    // run list, no more.
    PlayCommand play("echo built; exit 1\n", {});
    play.run({});
    EXPECT_EQ(play.asked(), run);
}

// Each package holding a pkg-config module the top CMake file requires, or
// libpng's, which it finds as PNG, is in the run list.
TEST(PlayCommand, TheRunListHoldsWhatTheBuildAsksFor) {
    const std::string cmake = readFile(kSourceFolder + "/CMakeLists.txt");
    std::vector<std::string> modules = {"libpng"};
    const std::regex required(R"(pkg_check_modules\(\w+ REQUIRED IMPORTED_TARGET ([^)]*)\))");
    for (auto match = std::sregex_iterator(cmake.begin(), cmake.end(), required); match != std::sregex_iterator();
         ++match) {
        std::istringstream names((*match)[1].str());
        for (std::string name; names >> name;) modules.push_back(name);
    }
    ASSERT_GE(modules.size(), 8u) << "the CMake file's modules were not found";
    const std::vector<std::string> listed = packagesFor("run");
    const std::set<std::string> run(listed.begin(), listed.end());
    for (const char* tool : {"g++", "cmake", "pkg-config", "ninja-build"}) EXPECT_EQ(run.count(tool), 1u) << tool;
    for (const std::string& module : modules) {
        SCOPED_TRACE(module);
        const CommandResult folder = runCommand({"pkg-config", "--variable=pcfiledir", module});
        ASSERT_EQ(folder.status, 0) << "pkg-config does not know " << module;
        const std::string file = linesOf(folder.out).at(0) + "/" + module + ".pc";
        const CommandResult owner = runCommand({"dpkg", "-S", file});
        ASSERT_EQ(owner.status, 0) << "no package holds " << file;
        const std::string package = owner.out.substr(0, owner.out.find_first_of(":,"));
        EXPECT_EQ(run.count(package), 1u) << package << ", which holds " << file << ", is not in the run list";
    }
}

// Each row: what the build does, and what the play command must show. The
// program's own output goes straight through; the build's only when it fails.
TEST(PlayCommand, ShowsTheBuildsOutputOnlyWhenItFails) {
    struct Row {
        const char* name;
        std::string build;
        int status;
        std::string out, err;
    };
    const std::string program = "build/run/src/driver/noisebox";
    const std::string makeProgram = "mkdir -p build/run/src/driver && printf '#!/bin/sh\\necho playing \"$@\"\\n' >" +
                                    program + " && chmod +x " + program + "\n";
    const Row rows[] = {
        {"a build that works: the program's output alone", "echo lots of build output\n" + makeProgram, 0,
         "playing /music\n", ""},
        {"a build that fails: its output, and that it failed", "echo building; echo 'error: it broke' >&2; exit 3\n", 3,
         "", "building\nerror: it broke\nThe build failed; its output is above and in build/run.log\n"},
    };
    const std::vector<std::string> everything = packagesFor("run");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlayCommand play(row.build, everything);
        const CommandResult result = play.run({"/music"});
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(result.err, row.err);
        EXPECT_TRUE(play.asked().empty()) << "a package was asked for though all were installed";
    }
}

// What `cmake --install` and `cpack -G DEB` make of this build folder: the
// files that land under a prefix, the man page as man renders it, the
// desktop entry as desktop-file-validate reads it, the Debian package's
// fields and contents, and the installed and unpacked programs themselves.
#include "process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "key_table.h"
#include "messages.h"

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string kBuildFolder = NOISEBOX_BUILD_FOLDER;
const std::string kVersionLine = "noisebox " NOISEBOX_VERSION "\n";

const std::set<std::string> kInstalledFiles = {
    "bin/noisebox",
    "share/man/man1/noisebox.1.gz",
    "share/bash-completion/completions/noisebox",
    "share/applications/noisebox.desktop",
    "share/icons/hicolor/48x48/apps/noisebox.png",
    "share/icons/hicolor/128x128/apps/noisebox.png",
    "share/doc/noisebox/copyright",
    "share/doc/noisebox/changelog.gz",
};

// Every file below `root`, as paths relative to it.
std::set<std::string> filesBelow(const std::string& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// Width and height from a PNG file's header; 0 x 0 when it is no PNG.
std::pair<int, int> pngSize(const std::string& path) {
    const std::string bytes = readFile(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    auto word = [&](size_t at) {
        return int((unsigned char)bytes[at]) << 24 | int((unsigned char)bytes[at + 1]) << 16 |
               int((unsigned char)bytes[at + 2]) << 8 | int((unsigned char)bytes[at + 3]);
    };
    return {word(16), word(20)};
}

// Runs of blanks and line breaks as one space, so that text wrapped by man
// reads as one line.
std::string joinedWords(const std::string& text) {
    std::istringstream in(text);
    std::string word, joined;
    while (in >> word) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

std::string runIn(const std::string& folder, const std::string& shellCommand) {
    return "cd '" + folder + "' && " + shellCommand;
}

// Makes the Debian package of this build folder in `folder`/out; returns its
// path, or an empty string after reporting what went wrong. It is made under
// a group-writable umask, as many users have, which must not change the
// permissions inside.
std::string buildPackage(const TempDir& folder) {
    CommandResult pack = runCommand({"sh", "-c", "umask 0002 && exec \"$0\" \"$@\"", CPACK_COMMAND, "-G", "DEB",
                                     "--config", kBuildFolder + "/CPackConfig.cmake", "-B", folder / "out"},
                                    {}, 120s);
    if (pack.status != 0) {
        ADD_FAILURE() << "cpack failed: " << pack.out << pack.err;
        return "";
    }
    const std::string architecture = runCommand({"dpkg", "--print-architecture"}).out;
    const std::string package = folder / ("out/noisebox_" NOISEBOX_VERSION "_" +
                                          architecture.substr(0, architecture.find('\n')) + ".deb");
    if (!fs::exists(package)) {
        ADD_FAILURE() << "no " << package << ": " << pack.out;
        return "";
    }
    return package;
}

}  // namespace

TEST(Install, PutsTheProgramManPageDesktopEntryAndIconsUnderThePrefix) {
    TempDir prefix;
    CommandResult install = runCommand({CMAKE_COMMAND, "--install", kBuildFolder, "--prefix", prefix.path()}, {}, 60s);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    EXPECT_EQ(filesBelow(prefix.path()), kInstalledFiles);

    CommandResult version = runCommand({prefix / "bin/noisebox", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, kVersionLine);

    EXPECT_EQ(pngSize(prefix / "share/icons/hicolor/48x48/apps/noisebox.png"), std::make_pair(48, 48));
    EXPECT_EQ(pngSize(prefix / "share/icons/hicolor/128x128/apps/noisebox.png"), std::make_pair(128, 128));

    const std::string entry = prefix / "share/applications/noisebox.desktop";
    CommandResult validate = runCommand({"desktop-file-validate", entry});
    EXPECT_EQ(validate.status, 0);
    EXPECT_EQ(validate.out + validate.err, "");
    const std::string entryText = readFile(entry);
    // From a menu %f is empty, and "noisebox --" plays the default root; a
    // path dropped on the entry takes its place.
    EXPECT_NE(entryText.find("\nExec=noisebox -- %f\n"), std::string::npos) << entryText;
    EXPECT_NE(entryText.find("\nIcon=noisebox\n"), std::string::npos) << entryText;
    // It claims no type of file or folder: a file manager must never open a
    // folder with full-scale noise.
    EXPECT_EQ(entryText.find("\nMimeType="), std::string::npos) << entryText;
    EXPECT_NE(entryText.find("\nTerminal=false\n"), std::string::npos) << entryText;
}

// The page renders without a warning, and every option, key and message of
// the program's tables reaches the reader, with the sections a man page needs.
TEST(Install, ManPageRendersWithoutWarningsAndShowsEveryTableRow) {
    TempDir prefix;
    ASSERT_EQ(runCommand({CMAKE_COMMAND, "--install", kBuildFolder, "--prefix", prefix.path()}, {}, 60s).status, 0);
    const std::string page = prefix / "share/man/man1/noisebox.1.gz";
    const std::vector<std::string> environment = {"MANWIDTH=80", "LC_ALL=C", "MANPAGER=cat", "PAGER=cat"};
    CommandResult checked = runCommand({"man", "--warnings", "-l", page}, environment);
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.err, "");

    CommandResult plain = runCommand({"man", "--no-hyphenation", "--no-justification", "-l", page}, environment);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string text = joinedWords(plain.out);
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "MESSAGES", "EXIT STATUS",
                                "EXAMPLES"})
        EXPECT_NE(plain.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    EXPECT_NE(text.find("noisebox - play the files of a directory tree"), std::string::npos);
    EXPECT_NE(text.find("Given one directory (or no PATH and no list), the list's first and last paths are never "
                        "played;"),
              std::string::npos);
    EXPECT_NE(text.find("Given a file, or several paths, or one directory with -a, every regular file found is "
                        "played"),
              std::string::npos);
    EXPECT_NE(text.find("The sound is loud."), std::string::npos);
    // The facts the page's prose names from the tables are filled in (the
    // { and } keys stand in the page as braces of their own).
    EXPECT_NE(text.find("from 1 to 8 channels and a rate from 8000 to 192000 Hz"), std::string::npos);
    for (const char* placeholder : {"{default-", "-range}"})
        EXPECT_EQ(text.find(placeholder), std::string::npos) << placeholder;
    EXPECT_NE(text.find("noisebox /usr/bin"), std::string::npos);
    for (const OptionRow& row : kOptionRows) {
        EXPECT_NE(text.find(OptionNames(row) + " " + HelpMeaning(row.meaning)), std::string::npos) << OptionNames(row);
    }
    for (const KeyRow& row : kKeyRows) {
        EXPECT_NE(text.find(std::string(row.name) + " " + HelpMeaning(row.meaning)), std::string::npos) << row.name;
    }
    for (const MessageRow& row : kMessageRows) {
        const std::string stream = row.stream == Stream::Out ? "(standard output) " : "(standard error) ";
        EXPECT_NE(text.find(joinedWords(MessageShownText(row)) + " " + stream + joinedWords(row.meaning)),
                  std::string::npos)
            << row.text;
    }
}

TEST(DebianPackage, HasItsFieldsAndFilesNoMaintainerScriptsAndItsProgramRuns) {
    TempDir folder;
    const std::string package = buildPackage(folder);
    ASSERT_FALSE(package.empty());

    auto field = [&](const std::string& name) { return runCommand({"dpkg-deb", "-f", package, name}).out; };
    EXPECT_EQ(field("Package"), "noisebox\n");
    EXPECT_EQ(field("Version"), NOISEBOX_VERSION "\n");
    EXPECT_EQ(field("Section"), "sound\n");
    EXPECT_EQ(field("Priority"), "optional\n");
    EXPECT_NE(field("Maintainer"), "\n");
    const std::string description = field("Description");
    EXPECT_EQ(description.substr(0, description.find('\n')), "play the files of a directory tree as sound and pictures");
    EXPECT_NE(description.find("\n The sound is loud"), std::string::npos) << description;

    // The control archive holds the fields and checksums, nothing that runs.
    CommandResult control = runCommand({"dpkg-deb", "-e", package, folder / "control"});
    ASSERT_EQ(control.status, 0) << control.err;
    EXPECT_EQ(filesBelow(folder / "control"), (std::set<std::string>{"control", "md5sums"}));

    std::set<std::string> listed;
    std::istringstream contents(runCommand({"dpkg-deb", "-c", package}).out);
    for (std::string line; std::getline(contents, line);)
        if (line[0] != 'd') listed.insert(line.substr(line.find("./usr/") + 6));
    EXPECT_EQ(listed, kInstalledFiles);

    ASSERT_EQ(runCommand({"dpkg-deb", "-x", package, folder / "root"}).status, 0);
    CommandResult version = runCommand({folder / "root/usr/bin/noisebox", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, kVersionLine);

    // The changelog's latest entry is this version, by the package's maintainer:
    // a new version without its entry would ship last version's notes.
    CommandResult changelog = runCommand(
        {"sh", "-c", runIn(folder.path(), "gzip -dc root/usr/share/doc/noisebox/changelog.gz > changelog")});
    ASSERT_EQ(changelog.status, 0) << changelog.err;
    auto latest = [&](const std::string& name) {
        return runCommand({"dpkg-parsechangelog", "-l", folder / "changelog", "-S", name}).out;
    };
    EXPECT_EQ(latest("Version"), NOISEBOX_VERSION "\n");
    EXPECT_EQ(latest("Maintainer"), field("Maintainer"));

    // The dependencies are what dpkg-shlibdeps reads from the binary, with
    // SDL 1.2 over SDL2 allowed in place of the classic library.
    fs::create_directories(folder / "debian");
    writeFile(folder / "debian/control", "Source: noisebox\n\nPackage: noisebox\nArchitecture: any\n");
    CommandResult shlibs = runCommand({"sh", "-c", runIn(folder.path(), "dpkg-shlibdeps -O root/usr/bin/noisebox")});
    ASSERT_EQ(shlibs.status, 0) << shlibs.err;
    std::string wanted = shlibs.out.substr(shlibs.out.find('=') + 1);
    const size_t sdl = wanted.find("libsdl1.2debian");
    ASSERT_NE(sdl, std::string::npos) << wanted;
    wanted.insert(wanted.find(')', sdl) + 1, " | libsdl1.2-compat");
    EXPECT_EQ(field("Depends"), wanted);
}

// Debian's own checker finds nothing wrong with the package: no error and no
// warning, with nothing suppressed. Its informational notes (I:) are let be:
// they name what Debian would like but does not ask for.
TEST(DebianPackage, LintianFindsNoErrorOrWarning) {
    TempDir folder;
    const std::string package = buildPackage(folder);
    ASSERT_FALSE(package.empty());
    CommandResult lint =
        runCommand({"lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", package}, {}, 300s);
    std::string problems;
    std::istringstream lines(lint.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) problems += line + "\n";
    EXPECT_EQ(problems, "") << "lintian says:\n" << lint.out << lint.err;
    EXPECT_EQ(lint.status, 0) << "lintian says:\n" << lint.out << lint.err;
}

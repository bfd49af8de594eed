/*
 * Turns the arguments into a CommandLine, builds the usage, help and version texts, and answers
 * the requests that do not play. ParseCommandLine settles everything on the first argument it
 * meets, so at most one option ever counts. The help text takes its rows from kOptionRows and
 * kKeyRows, so a new row shows in --help without further change. CheckWalkable runs apart from
 * parsing, on the root the caller settles on.
 */
#include "command_line.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "key_table.h"
#include "messages.h"

namespace {

constexpr int kNameColumn = 16;  // help lines: two spaces, the name padded to this, the meaning

// "-" alone names a directory; anything else that begins with "-" is an option.
bool looksLikeOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

std::string helpLine(const char* name, const char* meaning) {
    std::string line = "  ";
    line += name;
    // Pads the name out to column 18, with at least one space: "  --version" is 11 characters, so
    // 7 spaces follow it; a name of 16 characters or more gets one space.
    line.append(line.size() < kNameColumn + 2u ? kNameColumn + 2u - line.size() : 1u, ' ');
    return line + meaning + "\n";
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            // A trailing "--" leaves root unset, so the default directory is played.
            if (i + 1 < argc) line.root = argv[i + 1];
            return line;
        }
        if (!looksLikeOption(argument)) {
            line.root = argv[i];
            return line;
        }
        // Each branch returns, so "-h --version" asks for help and "--version" after it is never
        // read.
        if (argument == "-h" || argument == "--help") {
            line.request = Request::Help;
        } else if (argument == "--version") {
            line.request = Request::Version;
        } else {
            line.request = Request::UnknownOption;
            line.unknownOption = argv[i];
        }
        return line;
    }
    // Reached only when there are no arguments: Play with the default root.
    return line;
}

std::string UsageLine() { return "Usage: noisebox [OPTION] [--] [DIRECTORY]\n"; }

std::string HelpText() {
    std::string text = UsageLine();
    text += "Plays every regular file below DIRECTORY (default /), one after another, as sound\n"
            "and as pictures: the bytes as 16-bit stereo samples and as raw pixels.\n"
            "The sound is loud: turn the volume down before you start.\n"
            "\nOptions:\n";
    for (const OptionRow& row : kOptionRows) text += helpLine(row.names, row.meaning);
    text += "\nKeys in the window:\n";
    for (const KeyRow& row : kKeyRows) text += helpLine(row.name, row.meaning);
    text += "\nMessages, exit status and examples: man noisebox\n";
    return text;
}

std::string VersionLine() { return std::string("noisebox ") + NOISEBOX_VERSION + "\n"; }

int AnswerWithoutPlaying(const CommandLine& line) {
    switch (line.request) {
    case Request::Help:
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    case Request::Version:
        std::fputs(VersionLine().c_str(), stdout);
        return 0;
    case Request::UnknownOption:
        Say(Message::UnknownOption, {line.unknownOption});
        std::fputs(UsageLine().c_str(), stderr);
        return 2;
    case Request::Play:
        break;
    }
    return 0;
}

bool CheckWalkable(const std::string& root) {
    DIR* directory = opendir(root.c_str());
    // A directory that may be read but not searched lists names whose files
    // cannot be reached.
    if (directory) {
        closedir(directory);
        if (access(root.c_str(), X_OK) == 0) return true;
    }
    // errno comes from the call that failed: opendir, or access when the directory opened but
    // cannot be searched.
    Say(Message::CannotWalk, {root, std::strerror(errno)});
    return false;
}

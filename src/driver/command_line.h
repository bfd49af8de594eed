// The command line: options, the directory to play, and the texts that
// answer --help and --version. Parsing stops at the first argument that is
// not an option (the directory; later arguments are ignored) or after "--".
// The options are one table, which --help, the man page and the README show.
//
// Called from main() on the main thread, before SDL_main; no state is kept.
#pragma once

#include <optional>
#include <string>

enum class Request { Play, Help, Version, UnknownOption };

struct CommandLine {
    Request request = Request::Play;
    std::optional<std::string> root;  // the directory to play; none: the default, "/"
    std::string unknownOption;        // for Request::UnknownOption
};

struct OptionRow {
    const char* names;    // as help texts show them: "-h, --help"
    const char* meaning;  // one line
};

inline constexpr OptionRow kOptionRows[] = {
    {"-h, --help", "print this help and exit"},
    {"--version", "print the program's name and version and exit"},
    {"--", "the next argument is the directory, even if it begins with -"},
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

std::string UsageLine();    // "Usage: noisebox [OPTION] [--] [DIRECTORY]\n"
std::string HelpText();     // usage, what it does, options and keys
std::string VersionLine();  // "noisebox X.Y.Z\n", the project's version

// Answers a request that is not Play (help, version, unknown option) on the
// right stream and returns the exit status: 0, or 2 for an unknown option.
int AnswerWithoutPlaying(const CommandLine& line);

// Says on stderr, in one line, why the directory cannot be walked (missing,
// not a directory, may not be read or searched); false then.
bool CheckWalkable(const std::string& root);

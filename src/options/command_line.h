// The command line: the options, the paths to play, and the texts that answer
// --help and --version. Options may come before, between and after the paths;
// "--" ends them, so that every argument after it is a path. An option's value
// follows it as the next argument ("-f U8", "--format U8") or within it
// ("-fU8", "--format=U8"). A path of "-" alone is standard input. The options
// are one table, which parsing, --help, the man page and the README all read.
//
// Called from main() on the main thread, before the player starts; no state is kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "play_options.h"

enum class Request { Play, Help, Version, UnknownOption, BadValue, MissingValue, WithoutItsOption, FileExists };

struct CommandLine {
    Request request = Request::Play;
    PlayOptions options;
    std::string option;  // the option as typed, for UnknownOption, BadValue, MissingValue and WithoutItsOption
    std::string value;   // the value refused, for BadValue
    std::string accepts;       // what the option takes, for BadValue and MissingValue
    const char* needs = "";    // the option it works only with, for WithoutItsOption
    std::vector<std::string> existingFiles;  // for FileExists: --render's and --record's files that are there
    std::string rowWidth;  // --width's value as given, checked once the window's width is known
};

struct OptionRow {
    char shortName;         // 'f' for -f; 0: none
    const char* longName;   // "format" for --format; null: none
    const char* valueName;  // "FORMAT" when the option takes a value; null: a flag
    // One line. It and `accepts` may name facts that tables hold, each as a
    // placeholder HelpMeaning fills in: {formats}, {default-rate}, ...
    const char* meaning;
    const char* accepts;    // for a value: what it may be, as an error line says it
    // Takes the option's value (empty for a flag) into the command line; false
    // when the value is not one the option accepts.
    bool (*apply)(CommandLine& line, std::string_view value);
};

// How each option takes its value (command_line.cpp).
namespace option_values {
bool Help(CommandLine& line, std::string_view value);
bool Version(CommandLine& line, std::string_view value);
bool OneFileSystem(CommandLine& line, std::string_view value);
bool FollowPathLinks(CommandLine& line, std::string_view value);
bool All(CommandLine& line, std::string_view value);
bool FilesFrom(CommandLine& line, std::string_view value);
bool NullSeparated(CommandLine& line, std::string_view value);
bool Overwrite(CommandLine& line, std::string_view value);
bool Format(CommandLine& line, std::string_view value);
bool Channels(CommandLine& line, std::string_view value);
bool Rate(CommandLine& line, std::string_view value);
bool Volume(CommandLine& line, std::string_view value);
bool Style(CommandLine& line, std::string_view value);
bool Layout(CommandLine& line, std::string_view value);
bool Display(CommandLine& line, std::string_view value);
bool Map(CommandLine& line, std::string_view value);
bool Width(CommandLine& line, std::string_view value);
bool KeepOpen(CommandLine& line, std::string_view value);
bool Record(CommandLine& line, std::string_view value);
bool Render(CommandLine& line, std::string_view value);
bool Seconds(CommandLine& line, std::string_view value);
bool Size(CommandLine& line, std::string_view value);
}  // namespace option_values

inline constexpr OptionRow kOptionRows[] = {
    {'h', "help", nullptr, "print this help and exit", "", option_values::Help},
    {0, "version", nullptr, "print the program's name and version and exit", "", option_values::Version},
    {'f', "format", "FORMAT",
     "the sample format the bytes are heard as, by aplay's names (default {default-format}): {formats} (upper or "
     "lower case)",
     "one of {formats}", option_values::Format},
    {'c', "channels", "N", "the number of channels the samples take turns in, 1 to 8 (default {default-channels})",
     "a number from 1 to 8", option_values::Channels},
    {'r', "rate", "HZ", "samples a second in each channel, 8000 to 192000 (default {default-rate})",
     "a number from 8000 to 192000", option_values::Rate},
    {0, "volume", "PERCENT", "the loudness, 0 to 100 percent of full scale (default {default-volume})", "a number from 0 to 100",
     option_values::Volume},
    {0, "style", "NAME", "how the bytes are seen: {styles} (default {default-style})", "one of {styles}",
     option_values::Style},
    {0, "layout", "NAME",
     "where the pixels go: in rows, or along a curve that keeps neighbouring bytes together: {layouts} (default "
     "{default-layout})",
     "one of {layouts}", option_values::Layout},
    {'a', "all", nullptr, "play a directory's first and last files too, when it is the only path", "",
     option_values::All},
    {0, "display", "WHERE", "where the pictures go: window, terminal (in the terminal's text, even where a window "
     "could open) or none (the sound only); default: a window where one opens, else the terminal when standard "
     "output is one",
     "one of {displays}", option_values::Display},
    {0, "map", nullptr, "show the map of the whole file across the top from the start (the t key)", "",
     option_values::Map},
    {0, "width", "N",
     "draw the pictures in rows of N pixels, 1 to the window's width, at the largest whole zoom that fits (the "
     "rows layout only); auto: the width found in each file's first bytes",
     "a number from 1 to the window's width, or auto", option_values::Width},
    {0, "keep-open", nullptr, "at the end of the list, keep the last picture shown (in the window or the terminal) "
     "until q", "", option_values::KeepOpen},
    {'x', "one-file-system", nullptr, "do not walk into directories on other file systems than the path's", "",
     option_values::OneFileSystem},
    {'H', nullptr, nullptr,
     "follow a symbolic link given as a PATH (links found inside a walk are never followed)", "",
     option_values::FollowPathLinks},
    {0, "files-from", "FILE", "play the paths listed in FILE (- for standard input), one a line, as if given in "
     "its place among the PATHs", "a file name", option_values::FilesFrom},
    {'0', "null", nullptr, "with --files-from: the listed paths end in a NUL byte (as find -print0 writes them), "
     "not a newline", "", option_values::NullSeparated},
    {0, "record", "FILE", "record the sound as it is played into FILE (.wav or .flac)",
     "a file name ending in .wav or .flac", option_values::Record},
    {0, "render", "FILE", "write the sound and pictures into the video FILE (.mkv or .mp4), without window or sound",
     "a file name ending in .mkv or .mp4", option_values::Render},
    {'y', "overwrite", nullptr,
     "replace a --render or --record FILE that is there already, once the new one is complete", "",
     option_values::Overwrite},
    {0, "seconds", "N", "with --render: stop after N seconds of sound, 0.001 to 86400 (default: the end of the list)",
     "a number of seconds from 0.001 to 86400", option_values::Seconds},
    {0, "size", "WxH",
     "the first size of the window (the largest that fits on a smaller screen), or the render's size, "
     "{smallest-size} to {largest-size} (default {default-size})",
     "a size from {smallest-size} to {largest-size}, such as {default-size}", option_values::Size},
    {0, "", nullptr, "every argument after it is a path, even one that begins with -", "", nullptr},
};

// As help texts show a row: "-f, --format FORMAT", "--version", "-x, --one-file-system".
std::string OptionNames(const OptionRow& row);

// An option's or a key's text (meaning, accepts) as the help, the error
// lines, the man page and the README show it: each placeholder replaced by
// what the tables and the defaults hold. {formats}, {styles}, {layouts} and
// {displays} list the names a value may take; {format-cycle} is the e key's
// first and last formats; {default-format}, {default-channels},
// {default-rate}, {default-volume}, {default-style}, {default-layout} and
// {default-size} are what a run plays with unless told otherwise;
// {smallest-size}, {largest-size} and their -width and -height the range
// the pictures' sizes are kept to. Text in
// braces that names none of these is left as it is.
std::string HelpMeaning(std::string_view text);

CommandLine ParseCommandLine(int argc, const char* const* argv);

// Without -y, the run is refused (Request::FileExists) when --render's or
// --record's FILE names something that is there already (a file, a folder,
// a link, even a dangling one), before anything starts: nothing the user
// has not asked to lose is ever written over.
void RefuseFilesThatExist(CommandLine& line);

std::string UsageLine();    // "Usage: noisebox [OPTION]... [--] [PATH]...\n"
std::string HelpText();     // usage, what it does, options and keys
std::string VersionLine();  // "noisebox X.Y.Z\n", the project's version

// Answers a request that is not Play (help, version, a bad option or value,
// an option without the one it works with, a file that would be written
// over) on the right stream and returns the exit status: 0; 1 when standard
// output did not take the help or the version; 2 for a bad one.
int AnswerWithoutPlaying(const CommandLine& line);


// The command line: the options, the paths to play, and the texts that answer
// --help and --version. getopt_long takes it apart, so it reads as other
// programs' command lines do: options before, between and after the paths; a
// long option by any unambiguous start of its name ("--form U8"); short flags
// together ("-ax"); a value as the next argument ("-f U8", "--format U8") or
// within it ("-fU8", "--format=U8"); "--" ending the options, so that every
// argument after it is a path. A path of "-" alone is standard input.
//
// The options are one table, which parsing, the config file (config_file.h),
// --help, the man page, the user's guide and the shell's completion all read.
//
// Called from main() on the main thread, before the player starts; no state
// is kept between calls (getopt's own is set back at each parse).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "play_options.h"

enum class Request {
    Play,
    Help,
    Version,
    UnknownOption,
    AmbiguousOption,   // a start of several long names
    BadValue,
    MissingValue,
    ValueNotTaken,     // a flag given a value in a config file
    WithoutItsOption,
    CommandLineOnly,   // an option a config file may not hold
    NotText,           // a config file's line that is not text
    LineTooLong,       // a config file's line
    CannotReadConfig,
    FileExists,
};

struct OptionRow;

// An option as it was given: on the command line (configLine 0), by the
// name typed ("-f", "--format" for "--form" too), or on a line of a config
// file, by its name there ("format").
struct GivenOption {
    const OptionRow* row;
    std::string name;
    int configLine;
};

struct CommandLine {
    Request request = Request::Play;
    PlayOptions options;
    std::string option;  // the option as given, for a refusal
    std::string value;   // the value refused, for BadValue
    std::string accepts;       // what the option takes, for BadValue and MissingValue
    const char* needs = "";    // the option it works only with, for WithoutItsOption
    std::string candidates;    // the long options a start names, for AmbiguousOption
    std::vector<std::string> existingFiles;  // for FileExists: --render's and --record's files that are there
    std::string rowWidth;  // --width's value as given, checked once the window's width is known
    std::vector<GivenOption> given;  // in the order given, the config file's first

    // The config file --config names (empty: the default one), and whether
    // --no-config asks for none; the last of them given holds.
    std::string configFile;
    bool noConfig = false;

    // The config file read, which a refusal names: at the line refusedLine
    // (0: the command line's refusal), or as a whole for CannotReadConfig,
    // where `reason` says why.
    std::string configFileRead;
    int refusedLine = 0;
    std::string reason;
};

// Where an option may be given: options that say how to play may stand in a
// config file too; paths, files to write and actions done once may not.
enum class OptionPlace { CommandLineOnly, CommandLineAndConfig };

struct OptionRow {
    char shortName;         // 'f' for -f; 0: none
    const char* longName;   // "format" for --format, and the config file's name; null: none
    const char* valueName;  // "FORMAT" when the option takes a value; null: a flag
    // One line. It and `accepts` may name facts that tables hold, each as a
    // placeholder HelpMeaning fills in: {formats}, {default-rate}, ...
    const char* meaning;
    const char* accepts;    // for a value: what it may be, as an error line says it
    // Takes the option's value (empty for a flag) into the command line; false
    // when the value is not one the option accepts.
    bool (*apply)(CommandLine& line, std::string_view value);
    OptionPlace place = OptionPlace::CommandLineOnly;
    // What the shell's completion offers as the value: "{files}" for file
    // names; names (or a placeholder of them), ", " between them; "" nothing.
    const char* completes = "";
    // An option this one means nothing without, as the refusal names it, and
    // whether the run has it; null: none.
    const char* needs = nullptr;
    bool (*hasWhatItNeeds)(const PlayOptions& options) = nullptr;
};

// How each option takes its value (command_line.cpp).
namespace option_values {
bool Help(CommandLine& line, std::string_view value);
bool Version(CommandLine& line, std::string_view value);
bool Config(CommandLine& line, std::string_view value);
bool NoConfig(CommandLine& line, std::string_view value);
bool OneFileSystem(CommandLine& line, std::string_view value);
bool FollowPathLinks(CommandLine& line, std::string_view value);
bool All(CommandLine& line, std::string_view value);
bool Sort(CommandLine& line, std::string_view value);
bool Resume(CommandLine& line, std::string_view value);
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

// Whether a run has what an option needs.
bool HasRender(const PlayOptions& options);
bool HasListOfPaths(const PlayOptions& options);
bool HasRowsLayout(const PlayOptions& options);
}  // namespace option_values

constexpr OptionPlace kAlsoInConfig = OptionPlace::CommandLineAndConfig;

inline constexpr OptionRow kOptionRows[] = {
    {'h', "help", nullptr, "print this help and exit", "", option_values::Help},
    {0, "version", nullptr, "print the program's name and version and exit", "", option_values::Version},
    {0, "config", "FILE",
     "read options from FILE before the command line's, in place of {config-file}: one a line, as name=value or "
     "the name alone (the long name, without dashes)",
     "a file name", option_values::Config, OptionPlace::CommandLineOnly, "{files}"},
    {0, "no-config", nullptr, "read no config file", "", option_values::NoConfig},
    {'f', "format", "FORMAT",
     "the sample format the bytes are heard as, by aplay's names (default {default-format}): {formats} (upper or "
     "lower case)",
     "one of {formats}", option_values::Format, kAlsoInConfig, "{formats}"},
    {'c', "channels", "N",
     "the number of channels the samples take turns in, {channel-range} (default {default-channels})",
     "a number from {channel-range}", option_values::Channels, kAlsoInConfig},
    {'r', "rate", "HZ", "samples a second in each channel, {rate-range} (default {default-rate})",
     "a number from {rate-range}", option_values::Rate, kAlsoInConfig},
    {0, "volume", "PERCENT", "the loudness, {volume-range} percent of full scale (default {default-volume})",
     "a number from {volume-range}", option_values::Volume, kAlsoInConfig},
    {0, "style", "NAME", "how the bytes are seen: {styles} (default {default-style})", "one of {styles}",
     option_values::Style, kAlsoInConfig, "{styles}"},
    {0, "layout", "NAME",
     "where the pixels go: in rows, or along a curve that keeps neighbouring bytes together: {layouts} (default "
     "{default-layout})",
     "one of {layouts}", option_values::Layout, kAlsoInConfig, "{layouts}"},
    {'a', "all", nullptr, "play a directory's first and last files too, when it is the only path", "",
     option_values::All, kAlsoInConfig},
    {0, "display", "WHERE", "where the pictures go: window, terminal (in the terminal's text, even where a window "
     "could open) or none (the sound only); default: a window where one opens, else the terminal when standard "
     "output is one",
     "one of {displays}", option_values::Display, kAlsoInConfig, "{displays}"},
    {0, "map", nullptr, "show the map of the whole file across the top from the start (the t key)", "",
     option_values::Map, kAlsoInConfig},
    {0, "width", "N",
     "draw the pictures in rows of N pixels, {narrowest-row} to the window's width, at the largest whole zoom that "
     "fits (the rows layout only); auto: the width found in each file's first bytes",
     "a number from {narrowest-row} to the window's width, or auto", option_values::Width, kAlsoInConfig, "auto",
     "--layout rows", option_values::HasRowsLayout},
    {0, "keep-open", nullptr, "at the end of the list, keep the last picture shown (in the window or the terminal) "
     "until q", "", option_values::KeepOpen, kAlsoInConfig},
    {0, "sort", nullptr,
     "walk each folder's entries in natural order, as ls -v lists them (track 2 before track 10), files and "
     "folders alike; default: the order the file system gives", "", option_values::Sort, kAlsoInConfig},
    {0, "resume", nullptr,
     "go on from where the last run given the same paths was stopped (q, the close button, Ctrl+C or kill): the "
     "same file, from the start of the picture then shown", "", option_values::Resume, kAlsoInConfig},
    {'x', "one-file-system", nullptr, "do not walk into directories on other file systems than the path's", "",
     option_values::OneFileSystem, kAlsoInConfig},
    {'H', "dereference-args", nullptr,
     "follow a symbolic link given as a PATH (links found inside a walk are never followed)", "",
     option_values::FollowPathLinks, kAlsoInConfig},
    {0, "files-from", "FILE", "play the paths listed in FILE (- for standard input), one a line, as if given in "
     "its place among the PATHs", "a file name", option_values::FilesFrom, OptionPlace::CommandLineOnly, "{files}"},
    {'0', "null", nullptr, "with --files-from: the listed paths end in a NUL byte (as find -print0 writes them), "
     "not a newline", "", option_values::NullSeparated, OptionPlace::CommandLineOnly, "", "--files-from",
     option_values::HasListOfPaths},
    {0, "record", "FILE", "record the sound as it is played into FILE (.wav or .flac)",
     "a file name ending in .wav or .flac", option_values::Record, OptionPlace::CommandLineOnly, "{files}"},
    {0, "render", "FILE", "write the sound and pictures into the video FILE (.mkv or .mp4), without window or sound",
     "a file name ending in .mkv or .mp4", option_values::Render, OptionPlace::CommandLineOnly, "{files}"},
    {'y', "overwrite", nullptr,
     "replace a --render or --record FILE that is there already, once the new one is complete", "",
     option_values::Overwrite},
    {0, "seconds", "N",
     "with --render: stop after N seconds of sound, {seconds-range} (default: the end of the list)",
     "a number of seconds from {seconds-range}", option_values::Seconds, OptionPlace::CommandLineOnly, "",
     "--render", option_values::HasRender},
    {0, "size", "WxH",
     "the first size of the window (the largest that fits on a smaller screen), or the render's size, "
     "{size-range} (default {default-size})",
     "a size from {size-range}, such as {default-size}", option_values::Size, kAlsoInConfig},
    {0, "", nullptr, "every argument after it is a path, even one that begins with -", "", nullptr},
};

// As help texts show a row: "-f, --format FORMAT", "--version", "-x, --one-file-system".
std::string OptionNames(const OptionRow& row);

// The row a config file's line names: by its long name, whole; null when none.
const OptionRow* OptionNamed(std::string_view longName);

// An option's or a key's text (meaning, accepts) as the help, the error
// lines, the man page and the user's guide show it: each placeholder replaced by
// what the tables and the defaults hold. {formats}, {styles}, {layouts} and
// {displays} list the names a value may take; {format-cycle} is the e key's
// first and last formats; {default-format}, {default-channels},
// {default-rate}, {default-volume}, {default-style}, {default-layout} and
// {default-size} are what a run plays with unless told otherwise;
// {channel-range}, {rate-range}, {volume-range}, {seconds-range} and
// {size-range} what the options take ("1 to 8"), {narrowest-row} the
// narrowest row; {smallest-width}, {smallest-height}, {largest-width} and
// {largest-height} the edges of the size range, for the keys; {config-file}
// the config file read by default. Text in
// braces that names none of these is left as it is.
std::string HelpMeaning(std::string_view text);

// Takes one option into the line as the table's row says, given by `name`
// (for the messages) with `value` (empty for a flag); false when the run is
// not to play, the reason in `line`. The command line's parse and the config
// file's both take their options through it.
bool TakeOption(CommandLine& line, const OptionRow& row, const std::string& name, std::string_view value,
                int configLine);

// The command line alone, as if no config file were there. Refusals stop it
// at the first.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// What the command line's options and the config file's come to together,
// once both are in `line`: --width against the window's width, and each
// option against the one it needs. An option of the config file that means
// nothing beside the command line's (width, with --layout hilbert) is left
// out; the command line's are refused.
void CheckOptionsTogether(CommandLine& line);

// Takes the command line's arguments into `line`, over what a config file
// gave it; false at the first refusal (or --help, --version).
bool TakeArguments(CommandLine& line, int argc, const char* const* argv);

// Without -y, the run is refused (Request::FileExists) when --render's or
// --record's FILE names something that is there already (a file, a folder,
// a link, even a dangling one), before anything starts: nothing the user
// has not asked to lose is ever written over.
void RefuseFilesThatExist(CommandLine& line);

std::string UsageLine();    // "Usage: noisebox [OPTION]... [--] [PATH]...\n"
std::string HelpText();     // usage, what it does, options and keys
std::string VersionLine();  // "noisebox X.Y.Z\n", the project's version

// Answers a request that is not Play (help, version, a bad option or value,
// an option without the one it works with, a config file that cannot be
// read or holds a bad line, a file that would be written over) on the right
// stream and returns the exit status: 0; 1 when standard output did not
// take the help or the version; 2 for a bad one. A refusal of the command
// line is followed by the usage; one of a config file is its one line.
int AnswerWithoutPlaying(const CommandLine& line);

// The config file: options read before the command line, which wins. One
// option a line, by its long name without the dashes, as "name=value" or
// "name" for a flag ("style=entropy", "map"); blanks around the name and
// the value do not count; "#" begins a comment, to the end of the line;
// blank lines are skipped. An option given twice: the last holds. Only the
// options that say how to play may stand there (the table's
// CommandLineAndConfig rows); paths, files to write and actions done once
// are the command line's.
//
// The file read is $XDG_CONFIG_HOME/noisebox/noisebox.conf, else
// ~/.config/noisebox/noisebox.conf, when it is there; --config FILE reads
// FILE instead, which must be there, and --no-config none. A bad line stops
// the run before anything starts, with one line naming the file, the line's
// number and what is wrong.
//
// Called from main() on the main thread, before the player starts.
#pragma once

#include "command_line.h"

#include <cstddef>
#include <string>
#include <string_view>

// The default config file as the help and the man page name it.
inline constexpr const char* kDefaultConfigFileShown = "~/.config/noisebox/noisebox.conf";
// No config file needs more: a longer line, or a larger file, is a mistake
// (a binary named by --config), refused rather than read on.
constexpr size_t kLongestConfigLine = 4096;
constexpr size_t kLargestConfigFile = 1024 * 1024;

// The default config file's path, from the environment; "" when neither
// XDG_CONFIG_HOME (an absolute path) nor HOME is set.
std::string DefaultConfigFile();

// Takes a config file's options, line by line, into `line`; false at the
// first bad line, the refusal in `line` with `file` and the line's number.
bool TakeConfigText(CommandLine& line, std::string_view text, const std::string& file);

// A config file's text (named `file` in the messages), then the command
// line over it, then the two checked together.
CommandLine ParseWithConfigText(std::string_view text, const std::string& file, int argc, const char* const* argv);

// What a run is given: the config file's options (the default file's, or
// --config's, or none with --no-config), then the command line's. --help,
// --version and a refusal of the command line are answered without reading
// any config file.
CommandLine ReadOptions(int argc, const char* const* argv);

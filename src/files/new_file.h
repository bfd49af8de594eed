// New files that never overwrite: the names the program makes for what it
// saves (pictures, recordings), "noisebox-YYYYMMDD-HHMMSS" and an extension,
// with "-2", "-3" ... before the extension when the name is taken; and the
// extension of a name, by which the writers choose a file's kind.
//
// Any thread; nothing is kept between calls.
#pragma once

#include <ctime>
#include <string>

// "noisebox-YYYYMMDD-HHMMSS" for the local time `when`.
std::string TimestampedBaseName(std::time_t when);

// Creates the first free file of the series `folder`/`base``extension`,
// `folder`/`base`-2`extension`, ... (folder "" is the current directory), for
// writing, with O_EXCL so that no existing file is ever opened. Returns its
// descriptor and sets `name` to its path; -1 with errno set when none could be
// created (`name` is then the last path tried).
int CreateNewFile(const std::string& folder, const std::string& base, const std::string& extension,
                  std::string& name);

// The extension of the last part of `path`, from its last dot, in lower
// case: ".wav" for "Kept.WAV"; "" when that part has no dot.
std::string LowerCaseExtension(const std::string& path);

// New files that never overwrite what is there unasked: the names the
// program makes for what it saves (pictures, recordings),
// "noisebox-YYYYMMDD-HHMMSS" and an extension, with "-2", "-3" ... before the
// extension when the name is taken; the hidden temporary beside a file that
// is written whole before it takes its name (renders, and recordings that
// replace a file), and the step that gives it the name; and the extension of
// a name, by which the writers choose a file's kind.
//
// Any thread; nothing is kept between calls.
#pragma once

#include <ctime>
#include <string>

// What writing to a name does with a file that is already there: a file the
// user named is never replaced unless asked (-y).
enum class ExistingFile { Refuse, Replace };

// "noisebox-YYYYMMDD-HHMMSS" for the local time `when`.
std::string TimestampedBaseName(std::time_t when);

// Creates the first free file of the series `folder`/`base``extension`,
// `folder`/`base`-2`extension`, ... (folder "" is the current directory), for
// writing, with O_EXCL so that no existing file is ever opened. Returns its
// descriptor and sets `name` to its path; -1 with errno set when none could be
// created (`name` is then the last path tried).
int CreateNewFile(const std::string& folder, const std::string& base, const std::string& extension,
                  std::string& name);

// Creates a new, empty, hidden file beside `path`, ".NAME.partXXXXXX" in
// the same folder (so that a rename gives it the name without copying), mode
// 0644, for writing. Returns its descriptor and sets `temporaryPath`; -1
// with errno set when it cannot be made, or EISDIR when `path` is a
// directory, which no file may take the place of.
int CreateTemporaryBeside(const std::string& path, std::string& temporaryPath);

// Gives the complete file at `temporaryPath` the name `path`, in one step:
// the name never holds part of a file. With ExistingFile::Refuse a file that
// has come under the name meanwhile is left as it is and the call fails with
// EEXIST. False with errno set on failure; the temporary is then still there.
bool PutInPlace(const std::string& temporaryPath, const std::string& path, ExistingFile existing);

// The extension of the last part of `path`, from its last dot, in lower
// case: ".wav" for "Kept.WAV"; "" when that part has no dot.
std::string LowerCaseExtension(const std::string& path);

// Helpers for the file list's tests: the plain walk that gives the expected
// paths, reading a whole list back, and making fixture entries.
#pragma once

#include "flist.h"

#include <string>
#include <vector>

namespace flist_testing {

// The regular files below `root` as the plain walk finds them: opendir, then
// lstat of the directory itself (a link, block device, FIFO or socket is not
// read), then for each entry in readdir order, skipping ".", ".." and "dev":
// lstat of parent + "/" + name; directories are walked at once, regular files
// listed, anything else and entries whose lstat fails left out.
std::vector<std::string> plainWalk(const std::string& root);

// Every path of a list whose scan has ended, in order: the first path, then
// one getNextItem per further path (this moves the cursor to the last one).
std::vector<std::string> readWholeList(Flist& list);

// Fixture entries; each throws std::runtime_error when the call fails.
void makeDirectory(const std::string& path, unsigned mode = 0755);
void makeFile(const std::string& path, const std::string& bytes = "");
void makeLink(const std::string& target, const std::string& path);
void makeFifo(const std::string& path);
void makeSocket(const std::string& path);

// `prefix` + "/" + each of `relative`.
std::vector<std::string> under(const std::string& prefix, const std::vector<std::string>& relative);

}  // namespace flist_testing

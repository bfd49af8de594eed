// Helpers for the file list's tests: reading a whole list back, scanning
// roots to the end, and making fixture entries. The expected paths come from
// testing_support::plainWalk.
#pragma once

#include "flist.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace flist_testing {

// Every path of a list whose scan has ended, in order: the first path, then
// one getNextItem per further path (this moves the cursor to the last one).
std::vector<std::string> readWholeList(Flist& list);

// Scans `roots` in one list to the end; every path it lists, in order.
std::vector<std::string> scanWhole(const std::vector<ScanRoot>& roots, Crossing crossing = Crossing::AnyFileSystem,
                                   RootLinks links = RootLinks::NotFollowed, const RootCheck& check = {});

// The parts' paths one after another.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts);

// Fixture entries; each throws std::runtime_error when the call fails.
void makeDirectory(const std::string& path, unsigned mode = 0755);
void makeFile(const std::string& path, const std::string& bytes = "");
void makeLink(const std::string& target, const std::string& path);
void makeFifo(const std::string& path);
void makeSocket(const std::string& path);

// `prefix` + "/" + each of `relative`.
std::vector<std::string> under(const std::string& prefix, const std::vector<std::string>& relative);

}  // namespace flist_testing

// Opening a path of any length. The kernel refuses a path of PATH_MAX bytes
// or more (ENAMETOOLONG), though a walk that goes down one directory at a
// time reaches and lists files deeper than that, as find does. Such a path is
// opened through its directories: each piece shorter than PATH_MAX is opened
// from the directory the piece before it opened.
//
// Any thread; nothing is kept between calls.
#pragma once

#include <string>

// open(path, flags) for any length of path; -1 with errno set as open sets
// it when the path, or one of the directories on its way, does not open.
int OpenPath(const std::string& path, int flags);

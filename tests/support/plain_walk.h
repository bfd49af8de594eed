// The plain walk: the regular files below a directory found with nothing but
// opendir, readdir and lstat (relative to the directory above, so that paths
// of any length are found, as find finds them). The tests take the order and the
// paths the file list must give, and the files the program must play, from it.
// Any thread; keeps nothing.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The regular files below `root`: opendir, then lstat of the directory itself
// (a link, block device, FIFO or socket is not read), then for each entry in
// readdir order, skipping ".", ".." and "dev": lstat of the name within its
// directory;
// directories are walked at once, regular files listed, anything else and
// entries whose lstat fails left out.
std::vector<std::string> plainWalk(const std::string& root);

}  // namespace testing_support

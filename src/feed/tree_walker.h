// The scanner's walk: every regular file below a root directory, depth first
// in pre-order, each directory's entries in the order the directory calls
// return them (never sorted). No symbolic link is followed, the root's
// included; every entry named ".", ".." or "dev" is skipped by its name alone,
// at every depth; paths are parent + "/" + name, with the root verbatim (a
// root of "/" gives "//a").
//
// The result is exactly that of a plain walk with opendir, readdir and lstat
// on whole paths, but the walk works relative to open directories and takes
// an entry's type from its directory entry wherever that is what lstat would
// report (tree_walker.cpp says where it is not).
//
// Threads: the scanner thread alone. The walk keeps one descriptor open on
// each level of the tree, one on the mount table, one 32 KiB buffer per level
// and one table of the files of the read at hand, all released when it
// returns. It publishes its paths to the list after every read of a directory
// and before it enters a subdirectory (Flist::publishFound), and stops at the
// next entry once the list asks it to (Flist::stopRequested).
#pragma once

class Flist;

// Whether the walk goes down into directories of other file systems than the
// root's (mount points), or stays on the root's own, as find -xdev does.
enum class Crossing { AnyFileSystem, SameFileSystem };

// Walks the directory `path` and everything below it, appending the path of
// every regular file to `list`. A path that cannot be opened as a directory,
// whose own type cannot be read, or that is a symbolic link, block device,
// FIFO or socket, contributes nothing. Running out of memory ends the walk;
// the list keeps what it has. With Crossing::SameFileSystem a directory whose
// device (st_dev) is not the root's contributes nothing.
void listDir(const char* path, Flist* list, Crossing crossing = Crossing::AnyFileSystem);

// The scanner's walk: every regular file below a root directory, depth first
// in pre-order, each directory's entries in the order the directory calls
// return them, or with EntryOrder::Natural in natural order (as ls -v lists
// them: "track 2" before "track 10", by glibc's strverscmp; byte order where
// no number is involved, whatever the names' encoding), files and
// directories alike. No symbolic link is followed, the root's
// included unless RootLinks::Followed says otherwise (-H, as find -H: a link
// the user named leads to its directory, whose path keeps the link's name;
// links found inside the walk are never followed); every entry named ".",
// ".." or "dev" is skipped by its name alone,
// at every depth; paths are parent + "/" + name, with the root verbatim (a
// root of "/" gives "//a").
//
// Below the root, a directory on a file system that holds no stored data
// (proc, sysfs, debugfs, cgroup and their kin: tree_walker.cpp lists them) is
// not entered, and one line says so ("noisebox: not walking PATH: a proc
// file system"); the root itself is walked whatever its file system. Its
// kind is asked of statfs only where the walk crosses onto another device,
// and a directory's device only where the mount table shows a mount point
// in its parent (or -x asks): elsewhere the walk pays nothing for it.
//
// The result is exactly that of a plain walk with opendir, readdir and lstat
// on whole paths, those file systems apart, but the walk works relative to
// open directories and takes an entry's type from its directory entry
// wherever that is what lstat would report (tree_walker.cpp says where it is
// not).
//
// Threads: the scanner thread alone. The walk keeps one descriptor open on
// each level of the tree, one on the mount table, one 32 KiB buffer per level
// (in natural order, besides, every entry of the directory being read at each
// level, sorted) and one table of the files of the read at hand, all
// released when it returns, also when running out of memory unwinds it (std::bad_alloc). It
// publishes its paths to the list after every read of a directory and before
// it enters a subdirectory (Flist::publishFound), and stops at the next entry
// once the list asks it to (Flist::stopRequested).
#pragma once

#include <sys/stat.h>

class Flist;

// Whether the walk goes down into directories of other file systems than the
// root's (mount points), or stays on the root's own, as find -xdev does.
enum class Crossing { AnyFileSystem, SameFileSystem };

// Whether a symbolic link given as a root (a path the user named, on the
// command line or in a list of paths) is followed to what it leads to.
enum class RootLinks { NotFollowed, Followed };

// The order of each directory's entries: as the directory calls return
// them, or natural (--sort).
enum class EntryOrder { AsRead, Natural };

// The status of a root, as the walk and the checks of the user's paths take
// it: lstat's, or, with RootLinks::Followed, stat's (what a link leads to).
// Every path the user gives goes through this one function. 0, or -1 with
// errno set.
int StatRoot(const char* path, RootLinks links, struct stat* status);

// Walks the directory `path` and everything below it, appending the path of
// every regular file to `list`. A path that cannot be opened as a directory,
// whose own type cannot be read (StatRoot), or that is a symbolic link (not
// followed), block device, FIFO or socket, contributes nothing. Running out
// of memory ends the walk; the list keeps what it has. With
// Crossing::SameFileSystem a directory whose device (st_dev) is not the
// root's contributes nothing (for a followed link, the root's is that of the
// directory it leads to). A directory below the root on a file system that
// holds no stored data contributes nothing, and is told in one line (Say);
// so is one that cannot be read or searched (a root that cannot is told by
// the checks of the user's paths, before the walk).
void listDir(const char* path, Flist* list, Crossing crossing = Crossing::AnyFileSystem,
             RootLinks links = RootLinks::NotFollowed, EntryOrder order = EntryOrder::AsRead);

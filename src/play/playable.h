// What the reading makes of a path it opens. A regular file or a block device
// (a disk, a partition, a loop device) plays as a file of its size, from where
// it stands to its end; a character device (/dev/urandom, a serial line) or a
// FIFO (a pipe) as a stream, whose bytes play as they come and whose end is
// its end of file. Anything but a regular file plays only when it was named
// (on the command line, in a list of paths, or as standard input): a walk
// lists regular files only, and a listed file that has turned into something
// else by the time play reaches it is not played.
//
// Functions of a descriptor and its status alone; any thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "path_store.h"

enum class Playable { File, Stream, No };

Playable PlayableAs(mode_t mode, PathOrigin origin);

// The bytes from the descriptor's offset to the end of a regular file or a
// block device (the device's size, by BLKGETSIZE64); false when they cannot
// be told (another kind of file, or a device that does not say its size).
bool BytesToEnd(int fd, const struct stat& status, uint64_t& bytes);

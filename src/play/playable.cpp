/*
 * Decides from a file's mode and where its path came from whether it plays as a sized file, a
 * stream, or not at all, and counts the bytes from a descriptor's offset to its end.
 */
#include "playable.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

Playable PlayableAs(mode_t mode, PathOrigin origin) {
    if (S_ISREG(mode)) return Playable::File;
    // Only regular files play when the path was not named.
    if (origin != PathOrigin::Named) return Playable::No;
    if (S_ISBLK(mode)) return Playable::File;
    if (S_ISCHR(mode) || S_ISFIFO(mode)) return Playable::Stream;
    return Playable::No;
}

bool BytesToEnd(int fd, const struct stat& status, uint64_t& bytes) {
    uint64_t size = 0;
    if (S_ISREG(status.st_mode)) size = uint64_t(status.st_size);
    else if (!S_ISBLK(status.st_mode) || ioctl(fd, BLKGETSIZE64, &size) != 0) return false;
    // Standard input may have been read into before it was handed over.
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    const uint64_t done = offset > 0 ? uint64_t(offset) : 0;
    // An offset at or past the end gives 0 rather than a wrapped count: a size of 100 at offset
    // 130 leaves 0.
    bytes = size > done ? size - done : 0;
    return true;
}

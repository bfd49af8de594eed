/*
 * Loops write until every byte is taken, retrying after signals and stopping silently on any other
 * failure.
 */
#include "write_all.h"

#include <unistd.h>

#include <cerrno>

void WriteAll(int descriptor, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t written = write(descriptor, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        length -= size_t(written);
    }
}

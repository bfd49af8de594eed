// Makes one display record with the address space limited to what the
// process uses now plus HEADROOM bytes, so that the record's large
// allocations can be made to fail.
//
// Usage: pixel_buffer_limit_client HEADROOM
// Prints "constructed" and exits 0 when the record could be made; otherwise
// does what the driver does with the record's failure: says its message and
// ends with status 1. Under
// AddressSanitizer run it with allocator_may_return_null=1, so that a failed
// allocation comes back as null as it does without the sanitizer.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "data_video.h"
#include "messages.h"

namespace {

// Bytes of address space in use, from the first field of /proc/self/statm.
unsigned long long addressSpaceInUse() {
    unsigned long long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
    std::fclose(statm);
    return pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const unsigned long long headroom = std::strtoull(argv[1], nullptr, 10);
    const unsigned long long inUse = addressSpaceInUse();
    if (inUse == 0) return 2;
    rlimit limit{inUse + headroom, inUse + headroom};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;

    DataVideo video;
    if (video.Failure()) {
        Say(*video.Failure());
        return 1;
    }
    std::puts("constructed");
    return 0;
}

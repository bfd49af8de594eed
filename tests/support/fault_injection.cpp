// Faults for end-to-end tests, loaded into the program under test with
// LD_PRELOAD and chosen by environment variables:
//   FAULT_MALLOC_FAILS=N   every malloc of exactly N bytes fails, as it would
//                          when memory runs short;
//   FAULT_HANG_DIRECTORY=NAME  opening a directory whose name ends in NAME
//                          never returns, as on a hung network mount;
//   FAULT_HANG_SECONDS=S   ... or returns only after S seconds, as on a slow one;
//   FAULT_SURFACE_FAILS=1  the first surface the program makes over pixels of
//                          its own without an alpha channel
//                          (SDL_CreateRGBSurfaceFrom: the frame surface; the
//                          font's has one) cannot be made, as when memory
//                          runs short;
//   FAULT_READ_FILE=NAME   reads of a file opened by a path that ends in NAME
//                          (and of its duplicates) go wrong, as FAULT_READ says:
//     FAULT_READ=eio:N     ... they give its first N bytes, then fail with
//                          EIO, as a bad sector or a pulled disk does;
//     FAULT_READ=short     ... each gives 1 to 7 bytes, as network and FUSE
//                          file systems may;
//     FAULT_READ=hang      ... none returns, as on a dead network mount;
//   FAULT_LOCK_FAILS=1     every SDL_LockSurface fails, as when a surface's
//                          pixels cannot be reached (a hardware surface lost
//                          to a change of video mode);
//   FAULT_FULLSCREEN_FAILS=1  every SDL_SetVideoMode asked for a fullscreen
//                          mode fails, as on a display that has none.
// Anything else goes to the C library, or SDL, unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" void* __libc_malloc(size_t size);

namespace {

size_t FailingSize() {
    static const size_t size = [] {
        const char* text = getenv("FAULT_MALLOC_FAILS");
        return text ? size_t(strtoull(text, nullptr, 10)) : size_t(0);
    }();
    return size;
}

// The walker opens a directory as "NAME" or "NAME/.".
void HangOnMarkedDirectory(const char* path, int flags) {
    const char* name = getenv("FAULT_HANG_DIRECTORY");
    if (!name || !(flags & O_DIRECTORY)) return;
    size_t length = strlen(path);
    if (length >= 2 && strcmp(path + length - 2, "/.") == 0) length -= 2;
    const size_t nameLength = strlen(name);
    if (length < nameLength || strncmp(path + length - nameLength, name, nameLength) != 0) return;
    const char* seconds = getenv("FAULT_HANG_SECONDS");
    if (seconds) {
        sleep(unsigned(atoi(seconds)));
        return;
    }
    for (;;) pause();
}

int ModeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, int) : 0;
}

// SDL_CreateRGBSurfaceFrom's signature, without SDL's headers: this library
// links nothing but the C library, and finds SDL's function in the program.
using SurfaceFrom = void* (*)(void*, int, int, int, int, uint32_t, uint32_t, uint32_t, uint32_t);

bool FailThisSurface(uint32_t alphaMask) {
    static bool failed = false;
    const char* text = getenv("FAULT_SURFACE_FAILS");
    if (failed || !text || strcmp(text, "1") != 0 || alphaMask != 0) return false;
    failed = true;
    return true;
}

// The descriptors whose reads go wrong, and how.
constexpr int kMostDescriptors = 4096;
std::atomic<bool> faulty[kMostDescriptors];
std::atomic<unsigned long long> readSoFar[kMostDescriptors];

enum class ReadFault { None, FailAfter, Short, Hang };

ReadFault ChosenReadFault(unsigned long long& failAfter) {
    const char* text = getenv("FAULT_READ");
    if (!text) return ReadFault::None;
    if (strcmp(text, "short") == 0) return ReadFault::Short;
    if (strcmp(text, "hang") == 0) return ReadFault::Hang;
    if (strncmp(text, "eio:", 4) != 0) return ReadFault::None;
    failAfter = strtoull(text + 4, nullptr, 10);
    return ReadFault::FailAfter;
}

bool Watched(int fd) { return fd >= 0 && fd < kMostDescriptors && faulty[fd].load(); }

void MarkIfChosen(const char* path, int fd) {
    const char* name = getenv("FAULT_READ_FILE");
    if (!name || fd < 0 || fd >= kMostDescriptors) return;
    const size_t length = strlen(path), nameLength = strlen(name);
    if (length < nameLength || strcmp(path + length - nameLength, name) != 0) return;
    readSoFar[fd].store(0);
    faulty[fd].store(true);
}

// What a read of `wanted` bytes at `offset` of a watched file may do: the
// count it may give, or -1 (errno set) when it fails.
ssize_t Allowed(size_t wanted, unsigned long long offset) {
    static std::atomic<unsigned> shortCount{0};
    unsigned long long failAfter = 0;
    switch (ChosenReadFault(failAfter)) {
        case ReadFault::Hang:
            for (;;) pause();
            break;
        case ReadFault::Short:
            return ssize_t(std::min<size_t>(wanted, 1 + shortCount++ % 7));
        case ReadFault::FailAfter:
            if (offset >= failAfter) {
                errno = EIO;
                return -1;
            }
            return ssize_t(std::min<unsigned long long>(wanted, failAfter - offset));
        case ReadFault::None:
            break;
    }
    return ssize_t(wanted);
}

using ReadCall = ssize_t (*)(int, void*, size_t);
using PreadCall = ssize_t (*)(int, void*, size_t, off_t);

ssize_t FaultyPread(int fd, void* into, size_t wanted, off_t offset) {
    static auto real = reinterpret_cast<PreadCall>(dlsym(RTLD_NEXT, "pread64"));
    if (Watched(fd)) {
        const ssize_t allowed = Allowed(wanted, (unsigned long long)offset);
        if (allowed < 0) return -1;
        wanted = size_t(allowed);
    }
    return real(fd, into, wanted, offset);
}

bool LocksFail() {
    const char* text = getenv("FAULT_LOCK_FAILS");
    return text && strcmp(text, "1") == 0;
}

// SDL 1.2's SDL_FULLSCREEN flag.
constexpr uint32_t kFullscreenFlag = 0x80000000u;

bool FullscreenFails() {
    static const bool fails = getenv("FAULT_FULLSCREEN_FAILS") != nullptr;
    return fails;
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* into, size_t wanted) {
    static auto real = reinterpret_cast<ReadCall>(dlsym(RTLD_NEXT, "read"));
    if (!Watched(fd)) return real(fd, into, wanted);
    const ssize_t allowed = Allowed(wanted, readSoFar[fd].load());
    if (allowed < 0) return -1;
    const ssize_t n = real(fd, into, size_t(allowed));
    if (n > 0) readSoFar[fd] += (unsigned long long)n;
    return n;
}

ssize_t pread(int fd, void* into, size_t wanted, off_t offset) { return FaultyPread(fd, into, wanted, offset); }
ssize_t pread64(int fd, void* into, size_t wanted, off_t offset) { return FaultyPread(fd, into, wanted, offset); }

int close(int fd) {
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
    if (fd >= 0 && fd < kMostDescriptors) faulty[fd].store(false);
    return real(fd);
}

// Duplicates of a watched descriptor (the map's sampler reads one) are watched too.
int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    static auto real = reinterpret_cast<int (*)(int, int, ...)>(dlsym(RTLD_NEXT, "fcntl64"));
    const int result = real(fd, command, argument);
    if ((command == F_DUPFD || command == F_DUPFD_CLOEXEC) && Watched(fd) && result >= 0 && result < kMostDescriptors)
        faulty[result].store(true);
    return result;
}
int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntl(fd, command, argument);
}

int SDL_LockSurface(void* surface) {
    if (LocksFail()) return -1;
    static auto real = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "SDL_LockSurface"));
    return real(surface);
}

void* SDL_SetVideoMode(int width, int height, int depth, uint32_t flags) {
    if (FullscreenFails() && (flags & kFullscreenFlag)) {
        static auto setError = reinterpret_cast<void (*)(const char*, ...)>(dlsym(RTLD_NEXT, "SDL_SetError"));
        setError("no fullscreen mode (a fault made for the test)");
        return nullptr;
    }
    static auto real = reinterpret_cast<void* (*)(int, int, int, uint32_t)>(dlsym(RTLD_NEXT, "SDL_SetVideoMode"));
    return real(width, height, depth, flags);
}

void* SDL_CreateRGBSurfaceFrom(void* pixels, int width, int height, int depth, int pitch, uint32_t red,
                               uint32_t green, uint32_t blue, uint32_t alpha) {
    if (FailThisSurface(alpha)) return nullptr;
    static auto real = reinterpret_cast<SurfaceFrom>(dlsym(RTLD_NEXT, "SDL_CreateRGBSurfaceFrom"));
    return real(pixels, width, height, depth, pitch, red, green, blue, alpha);
}

void* malloc(size_t size) {
    if (size != 0 && size == FailingSize()) return nullptr;
    return __libc_malloc(size);
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int mode = ModeArgument(flags, arguments);
    va_end(arguments);
    HangOnMarkedDirectory(path, flags);
    static auto real = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, "open"));
    const int fd = real(path, flags, mode);
    MarkIfChosen(path, fd);
    return fd;
}

int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int mode = ModeArgument(flags, arguments);
    va_end(arguments);
    HangOnMarkedDirectory(path, flags);
    static auto real = reinterpret_cast<int (*)(int, const char*, int, ...)>(dlsym(RTLD_NEXT, "openat"));
    const int fd = real(directory, path, flags, mode);
    MarkIfChosen(path, fd);
    return fd;
}

// What the program's fortified calls use where the flags are not known when
// it is compiled.
int __open_2(const char* path, int flags) { return open(path, flags); }
int __openat_2(int directory, const char* path, int flags) { return openat(directory, path, flags); }

}  // extern "C"

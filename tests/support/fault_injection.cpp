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
//   FAULT_LOCK_FAILS=1     every SDL_LockSurface fails, as when a surface's
//                          pixels cannot be reached (a hardware surface lost
//                          to a change of video mode).
// Anything else goes to the C library, or SDL, unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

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

bool LocksFail() {
    const char* text = getenv("FAULT_LOCK_FAILS");
    return text && strcmp(text, "1") == 0;
}

}  // namespace

extern "C" {

int SDL_LockSurface(void* surface) {
    if (LocksFail()) return -1;
    static auto real = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "SDL_LockSurface"));
    return real(surface);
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
    return real(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int mode = ModeArgument(flags, arguments);
    va_end(arguments);
    HangOnMarkedDirectory(path, flags);
    static auto real = reinterpret_cast<int (*)(int, const char*, int, ...)>(dlsym(RTLD_NEXT, "openat"));
    return real(directory, path, flags, mode);
}

}  // extern "C"

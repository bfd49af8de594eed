#include "quiet_sound_libraries.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "write_all.h"

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void IgnoreJackReport(const char*) {}

// JACK's jack_set_error_function and jack_set_info_function.
using JackReporterSetter = void (*)(void (*)(const char*));

bool jackQuiet = false;

// Replaces JACK's reporters where the process has loaded JACK.
void QuietJack() {
    const auto setError = reinterpret_cast<JackReporterSetter>(dlsym(RTLD_DEFAULT, "jack_set_error_function"));
    const auto setInfo = reinterpret_cast<JackReporterSetter>(dlsym(RTLD_DEFAULT, "jack_set_info_function"));
    if (setError) setError(IgnoreJackReport);
    if (setInfo) setInfo(IgnoreJackReport);
    jackQuiet = setError && setInfo;
}

// PortAudio writes each trace line with one formatted print, so its lines
// begin with this text and carry this marker further on.
constexpr char kTraceStart[] = "Expression '";
constexpr char kTraceMarker[] = "' failed in '";
// PulseAudio's client library, run by another user than the one whose
// folders the environment names, cannot make its runtime folder and says so
// in a line that begins with this text.
constexpr char kPulseRuntimeFolder[] = "Failed to create secure directory (";

bool StartsWith(const char* line, size_t length, const char* start, size_t startLength) {
    return length >= startLength && std::memcmp(line, start, startLength) == 0;
}

// What the filter knows between writes: whether it is in the middle of a
// line, and whether that line is being dropped. stdio calls the writer under
// the stream's own lock, so one writer runs at a time.
struct LineFilter {
    bool midLine = false;
    bool dropping = false;
};
LineFilter filter;

ssize_t FilteredWrite(void*, const char* bytes, size_t length) {
    size_t at = 0;
    while (at < length) {
        const char* end = static_cast<const char*>(std::memchr(bytes + at, '\n', length - at));
        const size_t lineEnd = end ? size_t(end - bytes) + 1 : length;
        if (!filter.midLine) filter.dropping = IsSoundLibraryNoise(bytes + at, lineEnd - at);
        if (!filter.dropping) WriteAll(STDERR_FILENO, bytes + at, lineEnd - at);
        filter.midLine = end == nullptr;
        at = lineEnd;
    }
    return ssize_t(length);
}

}  // namespace

bool IsSoundLibraryNoise(const char* line, unsigned long length) {
    if (StartsWith(line, length, kPulseRuntimeFolder, sizeof kPulseRuntimeFolder - 1)) return true;
    if (!StartsWith(line, length, kTraceStart, sizeof kTraceStart - 1)) return false;
    return memmem(line, length, kTraceMarker, sizeof kTraceMarker - 1) != nullptr;
}

bool JackIsQuiet() { return jackQuiet; }

// Whole lines reach the writer at once, so a line is judged whole.
void FilterStandardError() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    cookie_io_functions_t functions{};
    functions.write = FilteredWrite;
    FILE* filtered = fopencookie(nullptr, "w", functions);
    if (!filtered) return;  // the unfiltered stream stays; only noise is at stake
    std::setvbuf(filtered, nullptr, _IOLBF, BUFSIZ);
    std::fflush(stderr);
    stderr = filtered;
}

void QuietSoundLibraries() {
    QuietJack();
    static bool installed = false;
    if (installed) return;
    installed = true;
    snd_lib_error_set_handler(IgnoreAlsaError);
}

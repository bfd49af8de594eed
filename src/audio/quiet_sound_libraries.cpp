#include "quiet_sound_libraries.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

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
// folders the environment names, cannot make its folders, finds the runtime
// folder it was given owned by that user, or cannot read the cookie there:
// each is one line that begins with one of these texts.
constexpr std::string_view kPulseLineStarts[] = {
    "Failed to create secure directory (",
    "XDG_RUNTIME_DIR (",
    "Failed to load cookie file from ",
};

bool StartsWith(const char* line, size_t length, std::string_view start) {
    return length >= start.size() && std::memcmp(line, start.data(), start.size()) == 0;
}

// A process the sound libraries start (PulseAudio's client starts a sound
// server of the user's own when none answers) writes to the descriptor it
// inherits, past the stream above: its standard error is /dev/null, put in
// place in the child between fork and exec. The descriptor is opened once,
// closed on exec; dup2 is safe to call in a child of a process with threads.
int nullDescriptor = -1;

void QuietChild() {
    if (nullDescriptor >= 0) dup2(nullDescriptor, STDERR_FILENO);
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
    for (std::string_view start : kPulseLineStarts)
        if (StartsWith(line, length, start)) return true;
    if (!StartsWith(line, length, kTraceStart)) return false;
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
    nullDescriptor = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pthread_atfork(nullptr, nullptr, QuietChild);
}

void QuietSoundLibraries() {
    QuietJack();
    static bool installed = false;
    if (installed) return;
    installed = true;
    snd_lib_error_set_handler(IgnoreAlsaError);
}

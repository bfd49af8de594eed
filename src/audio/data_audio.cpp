#include "data_audio.h"

#include "mutex_lock.h"
#include "quiet_sound_libraries.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// PortAudio's device probing makes ALSA and JACK print many lines of noise on
// standard error. This sends standard error to /dev/null for its lifetime only.
class SilencedStderr {
public:
    SilencedStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int null = open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~SilencedStderr() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

void SwapSampleBytes(unsigned char* bytes, unsigned long sampleCount) {
    for (unsigned long i = 0; i < sampleCount; ++i) std::swap(bytes[2 * i], bytes[2 * i + 1]);
}

// How far ahead of the speaker the device is kept filled. The queue already
// holds up to 0.73 s, so a device buffer of this size adds little delay, and
// the device then wakes for a refill some six times less often than at the
// default latency: those wake-ups are most of what steady play costs.
constexpr double kDeviceLatencySeconds = 0.2;

// The default output device, as Pa_OpenDefaultStream would open it, but with
// the device latency above. The callback still gets `framesPerBuffer` frames.
PaError OpenDefaultOutput(PaStream** stream, int channels, double sampleRate, unsigned long framesPerBuffer,
                          DataAudio* player) {
    PaStreamParameters output{};
    output.device = Pa_GetDefaultOutputDevice();
    if (output.device == paNoDevice) return paDeviceUnavailable;
    output.channelCount = channels;
    output.sampleFormat = paInt16;
    output.suggestedLatency = kDeviceLatencySeconds;
    return Pa_OpenStream(stream, nullptr, &output, sampleRate, framesPerBuffer, paNoFlag, pa_callback, player);
}

// Without its queue the player could neither play nor pace the reading, and
// the program would wait for room that never comes; it cannot go on.
[[noreturn]] void FailWithoutQueue() {
    std::fputs("Couldn't malloc enough space for the audio queue\n", stderr);
    std::exit(1);
}

// How long the callback may stay away while sound is queued before the
// stream counts as no longer pulling.
constexpr uint32_t kStallMs = 500;

}  // namespace

DataAudio::DataAudio()
    : fifo(framesPerBuffer * (bytesPerSample * 1000)), mutex(SDL_CreateMutex()) {
    if (fifo.Capacity() == 0) FailWithoutQueue();
}

DataAudio::~DataAudio() {
    Quit();
    if (mutex) SDL_DestroyMutex(mutex);
}

bool DataAudio::Run() {
    if (!mutex) {
        std::fprintf(stderr, "Unable to create the audio lock; playing without sound\n");
        return false;
    }
    QuietSoundLibraries();
    if (Start()) return true;
    Error();
    return false;
}

// Initialises PortAudio, opens and starts the stream; on failure `err` holds
// the failing step's code and whatever was set up stays for ShutDown.
bool DataAudio::Start() {
    {
        SilencedStderr quiet;
        err = Pa_Initialize();
    }
    if (err != paNoError) return false;
    initialised = true;
    err = OpenDefaultOutput(&stream, channels, double(sampleRate), framesPerBuffer, this);
    if (err != paNoError) {
        stream = nullptr;
        return false;
    }
    err = Pa_StartStream(stream);
    callbacksSeen = callbacks.load(std::memory_order_relaxed);
    callbacksSeenAt = SDL_GetTicks();
    return err == paNoError;
}

// Closes the stream (a running one is aborted) and shuts PortAudio down if
// this player initialised it; harmless to repeat.
void DataAudio::ShutDown() {
    if (stream) Pa_CloseStream(stream);
    stream = nullptr;
    if (initialised) Pa_Terminate();
    initialised = false;
}

void DataAudio::Quit() {
    if (stream) {
        PaError stopped = Pa_StopStream(stream);
        if (stopped != paNoError) {
            err = stopped;
            Error();
        }
    }
    ShutDown();
}

void DataAudio::Error() {
    std::fprintf(stderr, "An error occured while using the portaudio stream\n");
    std::fprintf(stderr, "Error number: %d\n", err);
    std::fprintf(stderr, "Error message: %s\n", Pa_GetErrorText(err));
    ShutDown();
}

bool DataAudio::Pulling(const char*& why) {
    if (!stream) {
        why = "no stream is open";
        return false;
    }
    const PaError active = Pa_IsStreamActive(stream);
    if (active != 1) {
        why = active < 0 ? Pa_GetErrorText(active) : "the stream has stopped";
        return false;
    }
    const uint32_t now = SDL_GetTicks();
    const uint32_t count = callbacks.load(std::memory_order_relaxed);
    if (count != callbacksSeen || UsedSpace() == 0) {
        callbacksSeen = count;
        callbacksSeenAt = now;
        return true;
    }
    if (now - callbacksSeenAt < kStallMs) return true;
    why = "the device stopped taking sound";
    return false;
}

void DataAudio::Drop() { ShutDown(); }

bool DataAudio::Restart() {
    ShutDown();
    if (Start()) return true;
    ShutDown();
    return false;
}

unsigned int DataAudio::DeviceDelayMs() {
    const PaStreamInfo* info = stream ? Pa_GetStreamInfo(stream) : nullptr;
    return info ? static_cast<unsigned int>(info->outputLatency * 1000 + 0.5) : 0;
}

int32_t DataAudio::FifoWrite(const void* source, unsigned int length) {
    MutexLock lock(mutex);
    return fifo.Write(source, length);
}

unsigned int DataAudio::FreeSpace() {
    MutexLock lock(mutex);
    return fifo.FreeSpace();
}

unsigned int DataAudio::UsedSpace() {
    MutexLock lock(mutex);
    return fifo.UsedSpace();
}

int32_t DataAudio::FifoRead(void* destination, unsigned int& length) {
    MutexLock lock(mutex);
    fifo.Read(destination, length);
    return 0;
}

bool DataAudio::FifoReadWhole(void* destination, unsigned int length) {
    MutexLock lock(mutex);
    if (fifo.UsedSpace() < length) return false;
    fifo.Read(destination, length);
    return true;
}

// Runs on PortAudio's device thread: no allocation, no I/O, one short lock.
// At an underrun nothing is taken from the queue, so the queued bytes are
// played later, whole and on the same 4-byte sample grid.
int pa_callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                PaStreamCallbackFlags, void* player) {
    auto* audio = static_cast<DataAudio*>(player);
    audio->CountCallback();
    auto* bytes = static_cast<unsigned char*>(output);
    const unsigned long sampleCount = frames * audio->channels;
    const unsigned int wanted = sampleCount * audio->bytesPerSample;
    if (!audio->FifoReadWhole(bytes, wanted)) {
        unsigned int delivered = audio->Finishing() ? wanted : 0;
        if (delivered) audio->FifoRead(bytes, delivered);
        std::memset(bytes + delivered, 0, wanted - delivered);
    }
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    // The stream's samples are big-endian; the device takes native order.
    SwapSampleBytes(bytes, sampleCount);
#endif
    return paContinue;
}

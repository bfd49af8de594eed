#include "data_audio.h"

#include "mutex_lock.h"
#include "quiet_sound_libraries.h"

#include <pa_linux_alsa.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
// The device's buffer is split into this many periods, and the device thread
// wakes once a period. Two (of 0.1 s each) halve the wake-ups of ALSA's
// usual four and still refill one half while the other plays.
constexpr int kDevicePeriods = 2;

// The default output device, as Pa_OpenDefaultStream would open it, but with
// the device latency above, and as many frames a call as suit the device: the
// callback cuts them into device buffers of `framesPerBuffer` frames itself.
// One call for each of the device's periods, rather than one for every 64
// frames, is most of what the sound costs on the device's thread.
PaError OpenDefaultOutput(PaStream** stream, int channels, double sampleRate, DataAudio* player) {
    PaStreamParameters output{};
    output.device = Pa_GetDefaultOutputDevice();
    if (output.device == paNoDevice) return paDeviceUnavailable;
    output.channelCount = channels;
    output.sampleFormat = paInt16;
    output.suggestedLatency = kDeviceLatencySeconds;
    return Pa_OpenStream(stream, nullptr, &output, sampleRate, paFramesPerBufferUnspecified, paNoFlag, pa_callback,
                         player);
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
    PaAlsa_SetNumPeriods(kDevicePeriods);
    err = OpenDefaultOutput(&stream, channels, double(sampleRate), this);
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
    // No callback runs now. A buffer begun on this stream is not finished on
    // the next: the clock may have moved the stream on in between.
    staged.left = 0;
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

void DataAudio::Flush() {
    MutexLock lock(mutex);
    fifo.Flush();
}

bool DataAudio::FifoReadWhole(void* destination, unsigned int length) {
    MutexLock lock(mutex);
    if (fifo.UsedSpace() < length) return false;
    fifo.Read(destination, length);
    return true;
}

// Device thread: one device buffer taken from the queue whole, or, once the
// end is being played out, what is left; nothing at an underrun, so that the
// queued bytes are played later, whole and on the same 4-byte sample grid.
// Returns the count taken.
unsigned int DataAudio::TakeBuffer(unsigned char* bytes, unsigned int size) {
    if (FifoReadWhole(bytes, size)) return size;
    if (!Finishing()) return 0;
    unsigned int delivered = size;
    FifoRead(bytes, delivered);
    return delivered;
}

// Device thread: the next device buffer of the sound, silence where the
// queue gave nothing or play is paused.
void DataAudio::StageNextBuffer() {
    unsigned char* bytes = staged.bytes;
    const unsigned int size = sizeof staged.bytes;
    const unsigned int delivered = paused.load(std::memory_order_relaxed) ? 0 : TakeBuffer(bytes, size);
    std::memset(bytes + delivered, 0, size - delivered);
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    // The stream's samples are big-endian; the device takes native order.
    SwapSampleBytes(bytes, size / bytesPerSample);
#endif
    staged.left = size;
}

void DataAudio::FillOutput(unsigned char* output, unsigned long length) {
    while (length > 0) {
        if (staged.left == 0) StageNextBuffer();
        const unsigned long taken = std::min<unsigned long>(length, staged.left);
        std::memcpy(output, staged.bytes + sizeof staged.bytes - staged.left, taken);
        output += taken;
        length -= taken;
        staged.left -= unsigned(taken);
    }
}

// Runs on PortAudio's device thread: no allocation, no I/O, one short lock
// for each device buffer.
int pa_callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                PaStreamCallbackFlags, void* player) {
    auto* audio = static_cast<DataAudio*>(player);
    audio->CountCallback();
    audio->FillOutput(static_cast<unsigned char*>(output), frames * audio->channels * audio->bytesPerSample);
    return paContinue;
}

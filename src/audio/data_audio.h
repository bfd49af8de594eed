// DataAudio: plays the program's byte stream through the default audio output
// as signed 16-bit big-endian stereo at 44100 frames a second (PortAudio).
//
// Owns the audio queue (128,000 bytes, about 0.73 s of sound) and the mutex that
// guards every call on it, and PortAudio's initialisation, which it pairs: one
// Pa_Terminate for each Pa_Initialize that succeeded. Threads: the main thread
// constructs the player and calls every member; PortAudio's device thread
// calls pa_callback, which reads the queue and counts its calls. The player
// lives for the whole process.
#pragma once

#include "fifo.h"

#include <SDL.h>
#include <portaudio.h>

#include <atomic>
#include <cstdint>

class DataAudio {
public:
    DataAudio();
    // The program keeps its one player for the whole run; tests make many.
    ~DataAudio();
    DataAudio(const DataAudio&) = delete;
    DataAudio& operator=(const DataAudio&) = delete;

    // Initialises PortAudio, opens and starts the default output stream.
    // Returns false after reporting a failure; the program then has no sound
    // and nothing drains the queue.
    bool Run();
    // Stops and closes the stream and shuts PortAudio down; harmless to repeat.
    void Quit();

    // False once a started stream has stopped pulling sound: it reports an
    // error, is no longer active, or its callback has not run for half a
    // second while sound is queued. `why` then says which. Call once a cycle.
    bool Pulling(const char*& why);
    // Closes a stream that stopped pulling and shuts PortAudio down, quietly.
    void Drop();
    // Tries once more to open and start the default output, quietly: PortAudio
    // is initialised afresh, so a device that came back is found again.
    bool Restart();

    int32_t FifoWrite(const void* source, unsigned int length);
    unsigned int FreeSpace();
    unsigned int UsedSpace();
    int32_t FifoRead(void* destination, unsigned int& length);
    // Reads exactly `length` bytes, or nothing when fewer are queued.
    bool FifoReadWhole(void* destination, unsigned int length);

    // While paused the device plays silence and takes nothing from the queue,
    // so play resumes exactly where it stopped. Takes effect at the next
    // device buffer; what the device already holds still plays.
    void SetPaused(bool paused) { this->paused.store(paused, std::memory_order_relaxed); }
    // Discards everything queued. The device buffer being played is finished
    // first, so what follows starts on a device buffer and the sample grid.
    void Flush();

    // From now on the callback also plays a last piece shorter than one device
    // buffer, padded with silence, so the end of the stream is heard whole.
    void FinishPlayback() { finishing = true; }
    bool Finishing() const { return finishing; }
    // How long the device takes to play what it has been given, in ms; 0
    // without a running stream.
    unsigned int DeviceDelayMs();

    const int32_t sampleRate = 44100;
    const int32_t channels = 2;
    const uint32_t framesPerBuffer = 64;
    const uint32_t bytesPerSample = 2;

    // Device thread, from pa_callback: how the main thread sees it run.
    void CountCallback() { callbacks.fetch_add(1, std::memory_order_relaxed); }
    // Device thread, from pa_callback: fills `length` bytes of the device's
    // output with the stream cut into device buffers of framesPerBuffer
    // frames, each played whole; a buffer begun in one call ends in the next.
    void FillOutput(unsigned char* output, unsigned long length);

private:
    unsigned int TakeBuffer(unsigned char* bytes, unsigned int size);
    void StageNextBuffer();
    bool Start();
    void ShutDown();
    void Error();

    PaStream* stream = nullptr;
    PaError err = paNoError;
    bool initialised = false;
    Fifo fifo;
    SDL_mutex* mutex;
    std::atomic<bool> finishing{false};
    std::atomic<bool> paused{false};
    std::atomic<uint32_t> callbacks{0};
    // The device buffer being played, in the device's byte order, and how
    // many of its bytes are still to go out. Device thread, and the main
    // thread while no stream runs.
    struct {
        unsigned char bytes[64 * 2 * 2];
        unsigned int left = 0;
    } staged;
    // Main thread: the callback count last seen to change, and when.
    uint32_t callbacksSeen = 0;
    uint32_t callbacksSeenAt = 0;
};

// PortAudio's stream callback: fills the output from the player's queue, one
// device buffer of 256 bytes at a time, each buffer silent when less than a
// whole buffer is queued.
int pa_callback(const void* input, void* output, unsigned long frames,
                const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags statusFlags,
                void* player);

// DataAudio: plays the program's byte stream through the default audio output
// as signed 16-bit big-endian stereo at 44100 frames a second (PortAudio).
//
// Owns the audio queue (128,000 bytes, about 0.73 s of sound) and the mutex that
// guards every call on it. Threads: the main thread constructs the player and
// calls Run, FreeSpace, UsedSpace, FifoWrite, FinishPlayback, DeviceDelayMs
// and Quit; PortAudio's device thread calls pa_callback, which reads the queue.
// The player lives for the whole process.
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

    int32_t FifoWrite(const void* source, unsigned int length);
    unsigned int FreeSpace();
    unsigned int UsedSpace();
    int32_t FifoRead(void* destination, unsigned int& length);
    // Reads exactly `length` bytes, or nothing when fewer are queued.
    bool FifoReadWhole(void* destination, unsigned int length);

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

private:
    void Error();

    PaStream* stream = nullptr;
    PaError err = paNoError;
    Fifo fifo;
    SDL_mutex* mutex;
    std::atomic<bool> finishing{false};
};

// PortAudio's stream callback: fills one output buffer from the player's queue,
// or with silence when less than a whole buffer is queued.
int pa_callback(const void* input, void* output, unsigned long frames,
                const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags statusFlags,
                void* player);

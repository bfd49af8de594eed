// ClockPacer: stands in for the sound card when no audio stream runs. It takes
// bytes out of the audio queue at the card's rate (176,400 bytes a second) by
// the wall clock, so the main loop keeps its pace and the pictures keep
// changing as they would with sound. Main thread only.
#pragma once

#include "data_audio.h"

#include <chrono>
#include <cstdint>

class ClockPacer {
public:
    static constexpr uint64_t kBytesPerSecond = 44100 * 4;

    // Starts counting from now.
    void Start();
    // Discards the bytes that would have been played since the last call.
    void DiscardPlayed(DataAudio& audio);

private:
    std::chrono::steady_clock::time_point start_;
    uint64_t consumed_ = 0;
};

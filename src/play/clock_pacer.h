// ClockPacer: stands in for the sound card when no audio stream runs. It
// plays, by the wall clock and with nowhere to put the sound, the frames the
// card would have played at the stream's rate: the same bytes leave the
// audio queue, in the same device buffers, as the format and pause of each
// moment say. So the main loop keeps its pace and the pictures keep changing
// as they would with sound. Main thread only.
#pragma once

#include "data_audio.h"

#include <chrono>
#include <cstdint>

class ClockPacer {
public:
    // Starts counting from now.
    void Start();
    // Plays the frames due since the last call.
    void PlayDue(DataAudio& audio);

private:
    std::chrono::steady_clock::time_point start_;
    uint64_t framesPlayed_ = 0;
};

#include "clock_pacer.h"

void ClockPacer::Start() {
    start_ = std::chrono::steady_clock::now();
    framesPlayed_ = 0;
}

// An empty queue plays silence, as the device would: the time passed is not
// owed later.
void ClockPacer::PlayDue(DataAudio& audio) {
    using namespace std::chrono;
    const auto elapsed = duration_cast<microseconds>(steady_clock::now() - start_).count();
    const uint64_t due = uint64_t(elapsed) * uint64_t(audio.sampleRate) / 1000000;
    if (due <= framesPlayed_) return;
    audio.PlayWithoutDevice(due - framesPlayed_);
    framesPlayed_ = due;
}

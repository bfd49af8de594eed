#include "clock_pacer.h"

#include <algorithm>

void ClockPacer::Start() {
    start_ = std::chrono::steady_clock::now();
    consumed_ = 0;
}

// Takes whole 4-byte frames only, as the device would, so the sample grid
// stays where it was when a device takes over again.
void ClockPacer::DiscardPlayed(DataAudio& audio) {
    using namespace std::chrono;
    const auto elapsed = duration_cast<microseconds>(steady_clock::now() - start_).count();
    const uint64_t due = uint64_t(elapsed) * kBytesPerSecond / 1000000 / 4 * 4;
    unsigned char scratch[4096];
    while (consumed_ < due) {
        const unsigned int queuedFrames = audio.UsedSpace() / 4 * 4;
        const unsigned int wanted = unsigned(std::min<uint64_t>({due - consumed_, sizeof scratch, queuedFrames}));
        // An empty queue is an underrun: the time passed is not owed later.
        if (wanted == 0) {
            consumed_ = due;
            return;
        }
        unsigned int taken = wanted;
        audio.FifoRead(scratch, taken);
        consumed_ += taken;
    }
}

#include "loop_wake.h"

#include <algorithm>

namespace {

constexpr int kNoLimit = -1;

// The earliest of the times asked for, in ms from now.
class Earliest {
public:
    explicit Earliest(uint32_t now) : now_(now) {}
    void At(uint32_t time) { In(int64_t(int32_t(time - now_))); }
    void In(int64_t ms) {
        const int clamped = int(std::clamp<int64_t>(ms, 0, INT32_MAX));
        if (ms_ == kNoLimit || clamped < ms_) ms_ = clamped;
    }
    int Ms() const { return ms_; }

private:
    uint32_t now_;
    int ms_ = kNoLimit;
};

// Rounded up, so that the bytes have gone by the time the loop wakes.
int64_t MsToPlay(uint64_t bytes, uint32_t bytesPerSecond) {
    return int64_t((bytes * 1000 + bytesPerSecond - 1) / std::max<uint32_t>(bytesPerSecond, 1));
}

// While reading: when the queue is down to half, and when it has room for
// the rest of the next picture (and at least for a top-up), but not before
// that picture's turn: read sooner, its bytes would only wait. Small
// pictures (narrow rows, a file's last bytes) would otherwise wake the loop
// each time the device takes a buffer.
void WhileReading(const LoopState& state, Earliest& earliest) {
    if (state.waitingForWalk) {
        earliest.In(kCycleMs);
        return;
    }
    // The stream's descriptor wakes the loop for its bytes; until then the
    // queue only empties, which is worth a look once it has (the clock that
    // stands in for a missing device plays it out on the loop's turns).
    if (state.waitingForData) {
        if (state.queuedBytes > 0) earliest.In(MsToPlay(state.queuedBytes, state.bytesPerSecond));
        return;
    }
    const uint32_t half = state.queueLimitBytes / 2;
    earliest.In(state.queuedBytes > half ? MsToPlay(state.queuedBytes - half, state.bytesPerSecond) : 0);
    const uint64_t room = state.queuedBytes < state.queueLimitBytes ? state.queueLimitBytes - state.queuedBytes : 0;
    const uint64_t wanted = std::max(state.bytesForNextPicture, kTopUpBytes);
    const int64_t untilTurn = int32_t(state.nextPictureAt - state.now);
    if (wanted > room) earliest.In(std::max(MsToPlay(wanted - room, state.bytesPerSecond), untilTurn));
}

// After the end of the list: when the queue will have emptied, then, while
// the device plays what it holds, often (it tells its progress only by
// what it takes); once it has, at once, unless pictures are left to show,
// which wake the loop at their time.
void WhilePlayingOut(const LoopState& state, Earliest& earliest) {
    if (state.queuedBytes > 0) earliest.In(MsToPlay(state.queuedBytes, state.bytesPerSecond));
    else if (state.playingOut) earliest.In(kPlayOutLookMs);
    else if (!state.picturesLeft) earliest.In(0);
}

}  // namespace

int MsUntilWork(const LoopState& state) {
    Earliest earliest(state.now);
    if (state.sampleTypeChanging || state.mapChanging) earliest.In(kCycleMs);
    if (state.rowWidthAwaited) earliest.In(0);
    if (state.pictureStale) earliest.At(state.redrawAt);
    if (state.sizeAsked) earliest.At(state.resizeAt);
    // Kept open after the end, the title changes only while the walk goes on.
    if (state.walking || (!state.paused && !state.ended)) earliest.At(state.nextTitleAt + kTitleSlackMs);
    if (state.paused) return earliest.Ms();
    if (state.pictureWaiting) earliest.At(state.nextPictureAt);
    if (state.partialPictureWaiting) earliest.At(state.partialPictureAt);
    if (state.ended) return earliest.Ms();
    if (state.reading) WhileReading(state, earliest);
    else WhilePlayingOut(state, earliest);
    earliest.At(state.nextSoundLookAt);
    return earliest.Ms();
}

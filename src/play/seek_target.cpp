#include "seek_target.h"

#include <limits>

uint64_t PlaceHeard(uint64_t bytesRead, uint64_t bytesQueued) {
    return bytesRead > bytesQueued ? bytesRead - bytesQueued : 0;
}

uint64_t WholeFrames(uint64_t place, uint32_t frameBytes) {
    return frameBytes == 0 ? place : place - place % frameBytes;
}

// The step is worked out in 128 bits and the sum clamped at both ends, so
// that no count of seconds or rate wraps around.
uint64_t SeekTarget(uint64_t from, int64_t seconds, uint32_t bytesPerSecond, uint32_t frameBytes) {
    const __int128 target = __int128(from) + __int128(seconds) * bytesPerSecond;
    const __int128 most = std::numeric_limits<uint64_t>::max();
    const uint64_t clamped = target < 0 ? 0 : target > most ? std::numeric_limits<uint64_t>::max() : uint64_t(target);
    return WholeFrames(clamped, frameBytes);
}

// Where a move through a file lands, in bytes from the file's first byte:
// the arithmetic of the seek keys and of a click in the map. A second is the
// byte rate of the format being heard, so ten seconds are always ten
// seconds of sound; every place play goes on from is a whole number of
// sample frames from the file's start.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>

// The byte of the file the device takes next: what has been read of it less
// what the audio queue held when it was emptied. 0 when the queue held more
// than that (the end of the file before it, still to be heard).
uint64_t PlaceHeard(uint64_t bytesRead, uint64_t bytesQueued);
// `place` down to a whole number of frames of `frameBytes`.
uint64_t WholeFrames(uint64_t place, uint32_t frameBytes);
// `from` moved by `seconds` of sound (back when negative) at `bytesPerSecond`,
// clamped at the file's start, down to a whole number of frames. Whether it
// lies past the file's end is the caller's to see.
uint64_t SeekTarget(uint64_t from, int64_t seconds, uint32_t bytesPerSecond, uint32_t frameBytes);

// When the main loop next has something to do, from what it knows at the
// end of a cycle. The loop then sleeps until that moment, unless a key or a
// signal comes first (loop_wait.h). The things it waits for:
//   - the audio queue falling to half full, when it is topped up again:
//     the device (or, without one, the clock that stands in for it) takes
//     the queued bytes at the byte rate of the format heard;
//   - the bytes that finish the next picture: once the queue has room for
//     them they are read and the picture is shown, as early as before;
//   - a whole picture waiting to be shown: one at most each 60 ms;
//   - the part of the next picture there is, once the bytes have stopped
//     coming for a moment or the list has ended (player.h);
//   - the sound output's next look (sound_output.h);
//   - the title's next second, which may wait a little for another wake-up;
//   - the end of the list playing out, and its last pictures being shown;
//   - on a short cycle, as before: the walk listing the next file when play
//     has caught up with it, and a change of the device's sample type;
//   - on a short cycle too, paused or not: the map's columns being measured,
//     which the band shows as they come.
//   - paused or not: the width a picture waits for (at once), and the
//     picture drawn again in new rows once the keys have come to rest;
//   - while a stream has nothing to give, its descriptor wakes the loop
//     (loop_wait.h) when it has; what is queued meanwhile plays out.
// While paused there is nothing to do but follow the keys, and the title
// while the walk goes on. Kept open after the end (--keep-open), there is
// nothing to play either: only the pictures left, if a key made any, and
// the title while the walk goes on.
//
// A pure function; the main thread calls it once a cycle.
#pragma once

#include "play_pace.h"

#include <cstdint>

// What the loop knows at the end of a cycle. Times are SDL_GetTicks() ms.
struct LoopState {
    uint32_t now = 0;
    bool paused = false;
    // Reading goes on: the end of the list has not been reached.
    bool reading = true;
    // Between two files, the walk has yet to list the next one.
    bool waitingForWalk = false;
    // The stream being read had nothing at the last read.
    bool waitingForData = false;
    bool walking = false;
    // The audio queue: bytes held, the most it takes (at the format heard),
    // and the bytes a second the device takes.
    uint32_t queuedBytes = 0;
    uint32_t queueLimitBytes = 0;
    uint32_t bytesPerSecond = 1;
    // The bytes still to be queued before the next picture is whole, at most;
    // a whole picture waiting, and when one may be shown next.
    uint32_t bytesForNextPicture = 0;
    bool pictureWaiting = false;
    uint32_t nextPictureAt = 0;
    // The sound output's next look, and a change of sample type under way.
    uint32_t nextSoundLookAt = 0;
    bool sampleTypeChanging = false;
    uint32_t nextTitleAt = 0;
    // The queue has emptied after the end, and the device plays what it holds.
    bool playingOut = false;
    // A partial picture waits, to be shown then; a picture, whole or partial,
    // is left to show before the run may end.
    bool partialPictureWaiting = false;
    uint32_t partialPictureAt = 0;
    bool picturesLeft = false;
    // The list has ended and its sound has played out: the run is kept open.
    bool ended = false;
    // The map is shown and its band has yet to show what it will: its
    // sampler has columns left to measure, or its marker waits for its step.
    bool mapChanging = false;
    // A picture waits for the width of the file it starts: the next cycle
    // finds it at once.
    bool rowWidthAwaited = false;
    // The picture on the screen is to be drawn again in new rows, at
    // redrawAt, once the keys have come to rest.
    bool pictureStale = false;
    uint32_t redrawAt = 0;
    // The window was resized from outside: its size is taken at resizeAt,
    // once it has rested.
    bool sizeAsked = false;
    uint32_t resizeAt = 0;
};

// How long the rows' keys must rest before the picture is drawn again in
// the rows they leave.
constexpr uint32_t kRowsSettleMs = 100;

// How long the title's next second may wait for a wake-up that comes anyway.
constexpr uint32_t kTitleSlackMs = 400;
// How often the loop looks whether the device has played what it holds.
constexpr uint32_t kPlayOutLookMs = 10;

// Milliseconds from state.now until the loop has something to do; -1 when
// only a key can give it something.
int MsUntilWork(const LoopState& state);

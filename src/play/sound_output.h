// SoundOutput: keeps the audio queue draining at the sound card's pace
// whatever the device does. While a stream pulls, the device is the clock.
// When none could be started, or a running one stops pulling (the sound
// server went away, a USB or Bluetooth output was unplugged), a ClockPacer
// takes its place, so the pictures go on at the same pace, and the default
// output is tried again every two seconds. Each change is told in one line,
// which says that the pictures go on only where they are shown.
//
// A move drops what the device still holds: the stream is halted at once and
// started again once the new place's bytes are queued (StartAfterMove), so
// that its first buffer holds them. A resume after a pause long enough for
// the device to hold only silence drops that silence the same way.
//
// Main thread only; the program keeps one for the whole run.
#pragma once

#include "clock_pacer.h"
#include "data_audio.h"
#include "display_in_use.h"

#include <cstdint>

class SoundOutput {
public:
    static constexpr uint32_t kRetryIntervalMs = 2000;
    // While a stream plays, how often it is looked at: a stream that has
    // stopped is seen within half a second; a stall takes longer to tell
    // (DataAudio::StallReason).
    static constexpr uint32_t kLookIntervalMs = 500;

    // `display` says where the pictures go, as it stands when a line is said.
    SoundOutput(DataAudio& audio, const Display& display) : audio_(audio), display_(display) {}

    // Starts the device; without one, says so and paces by the clock.
    void Start();
    // Before Start: whether the device opens and starts, tried quietly and
    // closed again.
    bool DeviceAnswers();
    // Once a cycle: watches the device, stands in for it while there is
    // none, and tries it again when the time has come.
    void Tick();
    // When Tick is next due (SDL_GetTicks() ms), pauses aside: the next look
    // at a playing stream, or the next try of the device. Without a device the
    // clock's frames are due whenever Tick runs, so they set no time of their own.
    uint32_t NextTickAt() const { return playing_ ? lookedAt_ + kLookIntervalMs : nextTryAt_; }
    bool HasSound() const { return playing_; }
    // While paused the clock that stands in for the device stops too. On
    // resuming, a device that holds nothing but the pause's silence is
    // halted, to be started again at once.
    void SetPaused(bool paused);
    // A move: halts a running stream, dropping what the device holds, and
    // returns the bytes of the stream it had taken but not played (0
    // without a stream). A stream that cannot be halted is lost.
    uint64_t DropHeld();
    // True from a halt until StartAfterMove.
    bool Halted() const { return audio_.Halted(); }
    // Starts a halted stream again; one that will not start is lost.
    void StartAfterMove();

private:
    void Lose(const char* why);
    void TryAgain();
    void PaceByClock();

    DataAudio& audio_;
    const Display& display_;
    ClockPacer pacer_;
    bool playing_ = false;
    bool paused_ = false;
    uint32_t nextTryAt_ = 0;
    uint32_t lookedAt_ = 0;
};

// The loudness the keys set: a level from 0 to 100 percent of each sample's
// full value, moved in steps of 10, and a mute that keeps the level to come
// back to. The player applies Heard() to every sample it hands the device.
//
// A plain value on the main thread; the player takes the level it hears
// through an atomic of its own.
#pragma once

#include <algorithm>

class VolumeControl {
public:
    static constexpr int kStep = 10;

    explicit VolumeControl(int percent) : level_(std::clamp(percent, 0, 100)) {}

    // A step up or down unmutes too: it asks to hear the sound, one step
    // away from the level it had.
    void Louder() { SetLevel(level_ + kStep); }
    void Quieter() { SetLevel(level_ - kStep); }
    void ToggleMute() { muted_ = !muted_; }

    int Level() const { return level_; }
    bool Muted() const { return muted_; }
    // The percentage the samples are heard at.
    int Heard() const { return muted_ ? 0 : level_; }

private:
    void SetLevel(int percent) {
        level_ = std::clamp(percent, 0, 100);
        muted_ = false;
    }

    int level_;
    bool muted_ = false;
};

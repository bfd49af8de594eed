#include "sound_output.h"

#include <SDL.h>

#include <cstdio>

void SoundOutput::Start() {
    playing_ = audio_.Run();
    if (playing_) return;
    std::fprintf(stderr, "No sound: the audio output could not be started; showing the pictures only\n");
    PaceByClock();
}

void SoundOutput::Tick() {
    if (playing_) {
        const char* why = "";
        if (!audio_.Pulling(why)) Lose(why);
        return;
    }
    pacer_.DiscardPlayed(audio_);
    if (int32_t(SDL_GetTicks() - nextTryAt_) >= 0) TryAgain();
}

void SoundOutput::Lose(const char* why) {
    audio_.Drop();
    playing_ = false;
    std::fprintf(stderr, "Sound output lost: %s; showing the pictures only\n", why);
    PaceByClock();
}

// The pacer hands over to the device with the queue as it stands, so the
// sound resumes from where the stream has got to by the clock.
void SoundOutput::TryAgain() {
    nextTryAt_ = SDL_GetTicks() + kRetryIntervalMs;
    if (!audio_.Restart()) return;
    playing_ = true;
    std::fprintf(stderr, "Sound output back\n");
}

void SoundOutput::PaceByClock() {
    pacer_.Start();
    nextTryAt_ = SDL_GetTicks() + kRetryIntervalMs;
}

#include "sound_output.h"

#include <SDL.h>

#include "messages.h"

void SoundOutput::Start() {
    playing_ = audio_.Run();
    if (playing_) return;
    Say(display_ == Display::None ? Message::NoSoundNoPictures : Message::NoSound);
    PaceByClock();
}

bool SoundOutput::DeviceAnswers() {
    const bool answers = audio_.Restart();
    audio_.Quit();
    return answers;
}

void SoundOutput::Tick() {
    lookedAt_ = SDL_GetTicks();
    if (playing_) {
        const char* why = "";
        if (!audio_.Halted() && (!audio_.FollowSampleType(why) || !audio_.Pulling(why))) Lose(why);
        return;
    }
    if (!paused_) pacer_.PlayDue(audio_);
    if (int32_t(SDL_GetTicks() - nextTryAt_) >= 0) TryAgain();
}

void SoundOutput::Lose(const char* why) {
    audio_.Drop();
    playing_ = false;
    Say(display_ == Display::None ? Message::SoundLostNoPictures : Message::SoundLost, {why});
    PaceByClock();
}

// The pacer hands over to the device with the queue as it stands, so the
// sound resumes from where the stream has got to by the clock.
void SoundOutput::TryAgain() {
    nextTryAt_ = SDL_GetTicks() + kRetryIntervalMs;
    if (!audio_.Restart()) return;
    playing_ = true;
    Say(Message::SoundBack);
}

void SoundOutput::PaceByClock() {
    pacer_.Start();
    nextTryAt_ = SDL_GetTicks() + kRetryIntervalMs;
}

// Resuming starts the clock afresh: the time spent paused is not owed. The
// silence is dropped before the device may take a byte of the stream again.
void SoundOutput::SetPaused(bool paused) {
    if (!paused && paused_ && playing_ && audio_.PauseSilenceCoversTheDevice()) {
        const DataAudio::HaltReport halted = audio_.HaltSilence();
        if (!halted.ok) Lose(halted.why);
    }
    paused_ = paused;
    audio_.SetPaused(paused);
    if (!paused_) pacer_.Start();
}

uint64_t SoundOutput::DropHeld() {
    if (!playing_) return 0;
    const DataAudio::HaltReport halted = audio_.Halt();
    if (!halted.ok) Lose(halted.why);
    return halted.unplayedBytes;
}

void SoundOutput::StartAfterMove() {
    const char* why = "";
    if (playing_ && !audio_.StartAgain(why)) Lose(why);
}

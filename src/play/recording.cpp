#include "recording.h"

#include "messages.h"

#include <unistd.h>

#include <cstring>

namespace {

// Frames of samples written to the file at a time, at most.
constexpr size_t kBatchFrames = 4096;
// The most bytes one device buffer holds.
constexpr unsigned int kLargestBufferBytes =
    DataAudio::kFramesPerBuffer * DataAudio::kMaxChannels * kLargestDeviceSampleBytes;

}  // namespace

void SoundRecorder::Toggle() {
    if (Recording()) Stop();
    else Start();
}

void SoundRecorder::Start(const std::string& path) {
    if (Recording()) return;
    std::string name = path, reason;
    if (name.empty() && !NewRecordingFile("", name, reason)) {
        Say(Message::RecordFailed, {name, reason});
        return;
    }
    if (!Prepare(name, path.empty())) return;
    audio_.Tap().Open();
    Say(Message::Recording, {name_});
}

// Sets up the tap's storage, the batch and the file; false, after saying
// why, when one of them cannot be had. A name this recorder made for the
// file is not left behind on an empty file.
bool SoundRecorder::Prepare(const std::string& path, bool madeTheName) {
    name_ = path;
    std::string reason;
    const size_t tapBytes =
        SampleTap::BytesFor(audio_.sampleRate, audio_.channels, audio_.framesPerBuffer, kTapSeconds);
    if (!audio_.Tap().Reserve(tapBytes)) reason = "no memory to hold the sound on its way to the file";
    if (reason.empty() && batch_.empty())
        batch_.resize(kBatchFrames * size_t(audio_.channels) * kLargestDeviceSampleBytes);
    const SoundFormat format{audio_.sampleRate, audio_.channels, audio_.Format().device};
    if (reason.empty() && writer_.Open(name_, format, reason)) return true;
    if (madeTheName) unlink(name_.c_str());
    Say(Message::RecordFailed, {name_, reason});
    return false;
}

void SoundRecorder::KeepUp() {
    if (!Recording()) return;
    std::string reason;
    if (audio_.Tap().LostSome()) {
        Fail("the disk did not take the sound for " + std::to_string(int(kTapSeconds)) + " seconds");
        return;
    }
    if (!TakeFromTap(reason)) Fail(reason);
}

void SoundRecorder::Stop() {
    if (!Recording()) return;
    audio_.Tap().Close();
    std::string reason;
    if (!TakeFromTap(reason)) {
        Fail(reason);
        return;
    }
    if (writer_.Close(reason)) Say(Message::Saved, {name_});
    else Say(Message::RecordFailed, {name_, reason});
}

// Moves every buffer the tap holds into the file, in batches of one sample
// type; the file's writer converts a batch of the other type.
bool SoundRecorder::TakeFromTap(std::string& reason) {
    unsigned char buffer[kLargestBufferBytes];
    SampleTap::Buffer taken;
    while (audio_.Tap().Take(buffer, sizeof buffer, taken)) {
        const bool otherType = taken.sample != batchSample_;
        if (batchBytes_ > 0 && (otherType || batchBytes_ + taken.bytes > batch_.size()) && !WriteBatch(reason))
            return false;
        batchSample_ = taken.sample;
        std::memcpy(batch_.data() + batchBytes_, buffer, taken.bytes);
        batchBytes_ += taken.bytes;
    }
    return WriteBatch(reason);
}

bool SoundRecorder::WriteBatch(std::string& reason) {
    if (batchBytes_ == 0) return true;
    const size_t frameBytes = size_t(audio_.channels) * DeviceSampleBytes(batchSample_);
    const size_t frames = batchBytes_ / frameBytes;
    batchBytes_ = 0;
    return writer_.Write(batch_.data(), batchSample_, frames, reason);
}

// What was written stays in the file, its header made true.
void SoundRecorder::Fail(const std::string& reason) {
    audio_.Tap().Close();
    batchBytes_ = 0;
    std::string ignored;
    writer_.Close(ignored);
    Say(Message::RecordFailed, {name_, reason});
}

#include "recording.h"

#include "messages.h"

#include <cstring>
#include <limits>

namespace {

// Frames of samples written to the file at a time, at most.
constexpr size_t kBatchFrames = 4096;
// The most bytes one device buffer holds.
constexpr unsigned int kLargestBufferBytes =
    DataAudio::kFramesPerBuffer * DeviceFrameBytes(kChannelCounts.highest, kLargestDeviceSample);

}  // namespace

void SoundRecorder::Toggle() {
    if (Recording()) Stop();
    else Start();
}

bool SoundRecorder::Start(const std::string& path, ExistingFile existing, OnRecordingFailure onFailure) {
    if (Recording()) return true;
    onFailure_ = onFailure;
    failure_.clear();
    if (!Prepare(path, existing)) return false;
    audio_.Tap().Open();
    Say(Message::Recording, {name_});
    return true;
}

// Sets up the tap's storage, the batch and the file (a new one named by the
// time when `path` is empty); false, after the failure is handled, when one
// of them cannot be had.
bool SoundRecorder::Prepare(const std::string& path, ExistingFile existing) {
    name_ = path;
    std::string reason;
    const size_t tapBytes =
        SampleTap::BytesFor(audio_.sampleRate, audio_.channels, audio_.framesPerBuffer, kTapSeconds + kUnplayedSeconds);
    if (!audio_.Tap().Reserve(tapBytes)) reason = "no memory to hold the sound on its way to the file";
    if (reason.empty() && batch_.empty())
        batch_.resize(kBatchFrames * DeviceFrameBytes(audio_.channels, kLargestDeviceSample));
    const SoundFormat format{audio_.sampleRate, audio_.channels, audio_.Format().device};
    if (reason.empty()) {
        const bool opened = path.empty() ? writer_.OpenNewRecording("", format, reason)
                                         : writer_.Open(path, format, reason, existing);
        if (path.empty()) name_ = writer_.Path();
        if (opened) return true;
    }
    Fail(reason);
    return false;
}

void SoundRecorder::KeepUp() {
    if (!Recording()) return;
    std::string reason;
    if (audio_.Tap().LostSome()) {
        Fail("the disk did not take the sound for " + std::to_string(int(kTapSeconds)) + " seconds");
        return;
    }
    if (!TakeFromTap(audio_.FramesPlayed(), reason)) Fail(reason);
}

void SoundRecorder::Stop() {
    if (!Recording()) return;
    audio_.Tap().Close();
    std::string reason;
    if (!TakeFromTap(std::numeric_limits<uint64_t>::max(), reason)) {
        Fail(reason);
        return;
    }
    if (writer_.Close(reason)) Say(Message::Saved, {name_});
    else Fail(reason);
}

void SoundRecorder::Abandon() {
    audio_.Tap().Close();
    batchBytes_ = 0;
    writer_.Abandon();
}

// Moves every buffer the tap holds into the file, in batches of one sample
// type; the file's writer converts a batch of the other type.
bool SoundRecorder::TakeFromTap(uint64_t upToFrame, std::string& reason) {
    unsigned char buffer[kLargestBufferBytes];
    SampleTap::Buffer taken;
    while (audio_.Tap().Take(buffer, sizeof buffer, taken, upToFrame)) {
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
    const size_t frameBytes = DeviceFrameBytes(audio_.channels, batchSample_);
    const size_t frames = batchBytes_ / frameBytes;
    batchBytes_ = 0;
    return writer_.Write(batch_.data(), batchSample_, frames, reason);
}

// In a live run what was written stays in the file, its header made true
// (a temporary that was to replace a file goes); in a render the file goes.
void SoundRecorder::Fail(const std::string& reason) {
    audio_.Tap().Close();
    batchBytes_ = 0;
    if (onFailure_ == OnRecordingFailure::RemoveQuietly) {
        writer_.Abandon();
        failure_ = reason;
        return;
    }
    std::string ignored;
    writer_.Close(ignored);
    Say(Message::RecordFailed, {name_, reason});
}

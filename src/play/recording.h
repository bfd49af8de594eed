// SoundRecorder: keeps the sound in a file, for the r key and --record. The
// file holds exactly the samples the device is handed and plays
// (data_audio.h's tap), in the device's sample type, rate and channels,
// after the volume; a pause adds nothing, nor does the silence while the
// device is opened again for the other sample type, nor what a move dropped
// from the device before it was played: samples go into the file once the
// device has played them by its own clock, so that a move still finds the
// ones it drops in the tap. Without a device it holds what the clock plays
// in the device's place. ".wav" or ".flac" by the name
// (sound_file_writer.h), whose header is kept true as it goes, so a run
// killed outright leaves a file that plays, short by at most a second.
//
// The file's sample type is the device's when the recording starts. When the
// e key changes the device's type while recording (to or from FLOAT_BE), the
// samples of the other type are converted into the file's, so one recording
// stays one file: 16-bit samples into a float file exactly, floats into a
// 16-bit file rounded to the nearest step.
//
// Each start says "recording NAME" and each end "saved NAME". A file the
// user named is never written over unless asked (ExistingFile::Replace, -y),
// and then only once the new one is complete (sound_file_writer.h). A
// failure (a folder that may not be written to, a full disk, a disk that has
// not taken the sound for several seconds) stops the recording; in a live
// run one line says why and play goes on, what was written staying in the
// file; in a render nothing is said, the file is removed and Failure() says
// why, for the render to end with it.
//
// Main thread only. The driver keeps one for the whole run.
#pragma once

#include "data_audio.h"
#include "sound_file_writer.h"

#include <string>
#include <vector>

// What a recording that cannot be made or written does.
enum class OnRecordingFailure {
    SayAndPlayOn,  // a live run: one line says why; what was written stays
    RemoveQuietly  // a render: the file goes, and Failure() says why
};

class SoundRecorder {
public:
    // How much played sound the tap holds while it waits to be written, and
    // room besides for what the device has been handed but not yet played.
    static constexpr double kTapSeconds = 4;
    static constexpr double kUnplayedSeconds = 0.5;

    explicit SoundRecorder(DataAudio& audio) : audio_(audio) {}
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    // Records into `path` (a file there refused or replaced, as `existing`
    // says), or, when it is empty, into a new file
    // noisebox-YYYYMMDD-HHMMSS.wav in the current directory (-2, -3 ...
    // rather than overwrite one). False when it could not start.
    bool Start(const std::string& path = "", ExistingFile existing = ExistingFile::Refuse,
               OnRecordingFailure onFailure = OnRecordingFailure::SayAndPlayOn);
    // Writes what the device has played since the last call; once a cycle
    // while recording. While sound plays the loop wakes at least each
    // time the audio queue falls to half and for the title each second, well
    // within the kTapSeconds the tap holds; while paused nothing is kept.
    void KeepUp();
    // Writes the rest, all the device has been handed, and completes the file.
    void Stop();
    // Ends the recording without completing it, and removes its file (a
    // file it was to replace stays as it was).
    void Abandon();
    // The r key.
    void Toggle();
    bool Recording() const { return writer_.IsOpen(); }
    // Why the last recording failed, under OnRecordingFailure::RemoveQuietly;
    // "" while none has.
    const std::string& Failure() const { return failure_; }

private:
    bool Prepare(const std::string& path, ExistingFile existing);
    bool TakeFromTap(uint64_t upToFrame, std::string& reason);
    bool WriteBatch(std::string& reason);
    void Fail(const std::string& reason);

    DataAudio& audio_;
    SoundFileWriter writer_;
    std::string name_;
    OnRecordingFailure onFailure_ = OnRecordingFailure::SayAndPlayOn;
    std::string failure_;
    // Samples taken from the tap, on their way to the file: buffers of one
    // sample type, sized at the first start.
    std::vector<unsigned char> batch_;
    size_t batchBytes_ = 0;
    DeviceSample batchSample_ = DeviceSample::Int16;
};

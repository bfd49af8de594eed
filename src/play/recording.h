// SoundRecorder: keeps the sound in a file, for the r key and --record. The
// file holds exactly the samples the device is handed (data_audio.h's tap),
// in the device's sample type, rate and channels, after the volume; a pause
// adds nothing, nor does the silence while the device is opened again for
// the other sample type. Without a device it holds what the clock plays in the
// device's place. ".wav" or ".flac" by the name (sound_file_writer.h), whose
// header is kept true as it goes, so a run killed outright leaves a file
// that plays, short by at most a second.
//
// The file's sample type is the device's when the recording starts. When the
// e key changes the device's type while recording (to or from FLOAT_BE), the
// samples of the other type are converted into the file's, so one recording
// stays one file: 16-bit samples into a float file exactly, floats into a
// 16-bit file rounded to the nearest step.
//
// Each start says "recording NAME" and each end "saved NAME"; a failure (a
// folder that may not be written to, a full disk, a disk that has not taken
// the sound for several seconds) says why in one line and stops the
// recording, and play goes on.
//
// Main thread only. The driver keeps one for the whole run.
#pragma once

#include "data_audio.h"
#include "sound_file_writer.h"

#include <string>
#include <vector>

class SoundRecorder {
public:
    // How much sound the tap holds while it waits to be written.
    static constexpr double kTapSeconds = 4;

    explicit SoundRecorder(DataAudio& audio) : audio_(audio) {}
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    // Records into `path`, or, when it is empty, into a new file
    // noisebox-YYYYMMDD-HHMMSS.wav in the current directory (-2, -3 ...
    // rather than overwrite one).
    void Start(const std::string& path = "");
    // Writes what the device has been handed since the last call; once a
    // cycle while recording. While sound plays the loop wakes at least each
    // time the audio queue falls to half and for the title each second, well
    // within the kTapSeconds the tap holds; while paused nothing is kept.
    void KeepUp();
    // Writes the rest and completes the file.
    void Stop();
    // The r key.
    void Toggle();
    bool Recording() const { return writer_.IsOpen(); }

private:
    bool Prepare(const std::string& path, bool madeTheName);
    bool TakeFromTap(std::string& reason);
    bool WriteBatch(std::string& reason);
    void Fail(const std::string& reason);

    DataAudio& audio_;
    SoundFileWriter writer_;
    std::string name_;
    // Samples taken from the tap, on their way to the file: buffers of one
    // sample type, sized at the first start.
    std::vector<unsigned char> batch_;
    size_t batchBytes_ = 0;
    DeviceSample batchSample_ = DeviceSample::Int16;
};

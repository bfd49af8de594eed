// SoundFileWriter: records sound into a WAV or FLAC file (libsndfile), for
// keeping what is heard.
//
// The container comes from the name's extension: ".wav" or ".flac" (any
// case); any other name is refused before a file is made. The file holds:
//   .wav   16-bit samples as PCM_16, float samples as IEEE float (32-bit);
//          WAVE_FORMAT_EXTENSIBLE for more than two channels.
//   .flac  16-bit samples as 16-bit FLAC (lossless); float samples as
//          24-bit FLAC (FLAC has no floats): each scaled by 2^23 - 1 and
//          rounded, values beyond full scale clipped, never wrapped.
//
// The WAV header is rewritten after each second of sound written, so a
// process killed at any moment leaves a file that every player opens, holding
// all but at most the last second (FLAC frames decode as they stand; the
// length in the header is filled in at Close).
//
// A file is never written over. A new name is written directly, so that a
// killed process leaves the sound under it as above. To replace a file that
// is there (ExistingFile::Replace), the sound goes into a hidden temporary
// beside it (new_file.h), which Close renames over it once complete: until
// then the old file stays whole, also when the process is killed (the
// temporary is then left, a file that plays as above).
//
// Any failure (the file cannot be made, the disk fills, the 4 GB a WAV file
// can hold is reached) returns false with one reason and leaves the writer
// closed; what was written so far stays in a new file, and a temporary is
// removed, the file it was to replace left as it was. Not thread-safe: one
// thread (the main thread) owns a writer and makes every call.
#pragma once

#include "new_file.h"
#include "sample_kind.h"

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

// A writer's file as libsndfile reaches it, through calls of the writer's
// own (sf_open_virtual): libsndfile reports no write that fails while it
// closes a file (FLAC's last frame, the header), so the first failure is
// kept here.
struct SoundFileDescriptor {
    int fd = -1;
    int writeError = 0;  // errno of the first write that failed; 0 while none has
};

class SoundFileWriter {
public:
    SoundFileWriter() = default;
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    // Creates `path`; a file already there is refused ("File exists") or
    // replaced at Close, as `existing` says. False with `reason` when the
    // name, the format or the file will not do; no file is then left.
    bool Open(const std::string& path, const SoundFormat& format, std::string& reason,
              ExistingFile existing = ExistingFile::Refuse);
    // Creates a new WAV file `folder`/noisebox-YYYYMMDD-HHMMSS.wav (the local
    // time now; folder "" is the current directory), or -2, -3 ... before
    // ".wav" rather than overwrite, and opens it; Path() gives its name.
    bool OpenNewRecording(const std::string& folder, const SoundFormat& format, std::string& reason);
    // Appends `frames` interleaved frames of the kind given at Open
    // (int16_t or float, `channels` samples each).
    bool Write(const void* samples, size_t frames, std::string& reason);
    // The same for samples of either kind. Those of the other kind than the
    // file's are converted on the way (by libsndfile): 16-bit samples into a
    // float file exactly, each value / 32768 (into 24-bit FLAC, shifted up by
    // 8 bits); floats into a 16-bit file as round(value x 32768) (to the
    // nearest, halves to even), clipped at full scale, so that a 16-bit
    // sample that went through a float comes back unchanged.
    bool Write(const void* samples, DeviceSample kind, size_t frames, std::string& reason);
    // Completes the header, flushes the file to disk (fsync) and closes it,
    // and a temporary takes the name of the file it replaces; true only when
    // all of that went without an error. False when the last of it could not
    // be written (a disk that fills as FLAC's last frame goes out), synced or
    // closed, or the rename failed (the temporary is then removed; a new
    // file stays, for Abandon to remove). Closing a closed writer does
    // nothing.
    bool Close(std::string& reason);
    // Closes without completing, and removes the file this writer made (its
    // new file, or its temporary): also after a failure closed it, but not
    // once Close has completed it. A file it was to replace stays as it was.
    void Abandon();

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }
    int64_t FramesWritten() const { return framesWritten_; }

private:
    bool CheckedFormat(const std::string& path, const SoundFormat& format, SF_INFO& info, std::string& reason) const;
    bool Begin(int fd, const std::string& path, const SoundFormat& format, SF_INFO& info, std::string& reason);
    bool Fail(const std::string& why, std::string& reason);
    bool WriteFloatsRounded(const float* samples, size_t frames, std::string& reason);
    bool WriteAsGiven(const void* samples, DeviceSample kind, size_t frames, std::string& reason);
    bool WouldPassSizeLimit(size_t frames) const;
    int WriteErrno() const;
    void KeepHeaderTrue();

    SNDFILE* file_ = nullptr;
    SoundFileDescriptor descriptor_;  // the file's, kept to flush it before it is said complete
    std::string path_;          // the name the sound is for
    std::string temporary_;     // where it is written until Close, when replacing a file; "" when under path_
    std::string madeFile_;      // the file this writer made and has not completed: path_ or temporary_
    SoundFormat format_;
    bool isWav_ = false;
    int64_t framesWritten_ = 0;
    int64_t framesAtHeaderUpdate_ = 0;
    std::vector<int16_t> rounded_;  // floats on their way into a 16-bit file; sized at Open
};

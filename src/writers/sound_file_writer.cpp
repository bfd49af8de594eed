#include "sound_file_writer.h"

#include "new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// The RIFF sizes are 32 bits; past this the header would wrap round and the
// file would claim a few bytes. The margin covers libsndfile's header chunks.
constexpr uint64_t kMostWavDataBytes = 0xFFFFFFFFull - 4096;
// Floats written into a 16-bit file are rounded this many frames at a time.
constexpr int kRoundedChunkFrames = 1024;

// libsndfile's format code for the name and the samples; 0 for an unknown extension.
int FileFormat(const std::string& path, const SoundFormat& format) {
    const std::string extension = LowerCaseExtension(path);
    const bool isFloat = format.kind == DeviceSample::Float32;
    if (extension == ".wav") {
        const int container = format.channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
        return container | (isFloat ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    }
    if (extension == ".flac") return SF_FORMAT_FLAC | (isFloat ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
    return 0;
}

// errno names the cause of a failed system call more plainly than
// libsndfile's message, which for FLAC may only name the encoder's state.
std::string FailureText(SNDFILE* file, int savedErrno) {
    if (savedErrno != 0) return std::strerror(savedErrno);
    if (sf_error(file) != SF_ERR_NO_ERROR) return sf_strerror(file);
    return "the encoder did not take the samples";
}

// libsndfile's calls on the file, on the writer's descriptor.
SoundFileDescriptor& DescriptorOf(void* user) { return *static_cast<SoundFileDescriptor*>(user); }

sf_count_t FileLength(void* user) {
    struct stat status;
    return fstat(DescriptorOf(user).fd, &status) == 0 ? sf_count_t(status.st_size) : -1;
}

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    return sf_count_t(lseek(DescriptorOf(user).fd, off_t(offset), whence));
}

sf_count_t Read(void* bytes, sf_count_t count, void* user) {
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t got = read(DescriptorOf(user).fd, static_cast<char*>(bytes) + done, size_t(count - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    return done;
}

// Writes all of it, or keeps the reason it could not.
sf_count_t WriteBytes(const void* bytes, sf_count_t count, void* user) {
    SoundFileDescriptor& descriptor = DescriptorOf(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t put = write(descriptor.fd, static_cast<const char*>(bytes) + done, size_t(count - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC;
            if (descriptor.writeError == 0) descriptor.writeError = errno;
            break;
        }
        done += put;
    }
    return done;
}

sf_count_t Tell(void* user) { return sf_count_t(lseek(DescriptorOf(user).fd, 0, SEEK_CUR)); }

SF_VIRTUAL_IO kFileCalls = {FileLength, Seek, Read, WriteBytes, Tell};

}  // namespace

SoundFileWriter::~SoundFileWriter() {
    std::string ignored;
    Close(ignored);
}

bool SoundFileWriter::CheckedFormat(const std::string& path, const SoundFormat& format, SF_INFO& info,
                                    std::string& reason) const {
    if (file_) {
        reason = "the writer already has a file open";
        return false;
    }
    const std::string problem = SoundFormatProblem(format);
    if (!problem.empty()) {
        reason = problem;
        return false;
    }
    info = SF_INFO{};
    info.samplerate = format.rate;
    info.channels = format.channels;
    info.format = FileFormat(path, format);
    if (info.format == 0) {
        reason = "the file name must end in .wav or .flac";
        return false;
    }
    if (!sf_format_check(&info)) {
        reason = "libsndfile cannot write this format";
        return false;
    }
    return true;
}

bool SoundFileWriter::Open(const std::string& path, const SoundFormat& format, std::string& reason,
                           ExistingFile existing) {
    SF_INFO info;
    if (!CheckedFormat(path, format, info, reason)) return false;
    // A new name is written directly; a taken one, when it may be replaced,
    // through a temporary, so that it stays whole until the new one is.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    temporary_.clear();
    if (fd < 0 && errno == EEXIST && existing == ExistingFile::Replace) fd = CreateTemporaryBeside(path, temporary_);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    return Begin(fd, path, format, info, reason);
}

bool SoundFileWriter::OpenNewRecording(const std::string& folder, const SoundFormat& format, std::string& reason) {
    if (!file_) path_.clear();
    SF_INFO info;
    if (!CheckedFormat(".wav", format, info, reason)) return false;
    std::string name;
    const int fd = CreateNewFile(folder, TimestampedBaseName(std::time(nullptr)), ".wav", name);
    if (fd < 0) {
        reason = std::strerror(errno);
        path_ = name;
        return false;
    }
    temporary_.clear();
    return Begin(fd, name, format, info, reason);
}

// Takes the new file on `fd` (under `path`, or the temporary when there is
// one); a file that libsndfile cannot start is closed and removed.
bool SoundFileWriter::Begin(int fd, const std::string& path, const SoundFormat& format, SF_INFO& info,
                            std::string& reason) {
    path_ = path;
    madeFile_ = temporary_.empty() ? path : temporary_;
    descriptor_ = SoundFileDescriptor{fd, 0};
    errno = 0;
    file_ = sf_open_virtual(&kFileCalls, SFM_WRITE, &info, &descriptor_);
    if (!file_) {
        reason = FailureText(nullptr, WriteErrno());
        Abandon();
        return false;
    }
    // Float samples beyond full scale become the largest integer, not a wrapped one.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // 16-bit samples written into a float file land at full scale 1.0, not
    // 32767.0, as the device would hear them.
    sf_command(file_, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
    format_ = format;
    rounded_.assign(size_t(kRoundedChunkFrames) * size_t(format.channels), 0);
    isWav_ = (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC;
    framesWritten_ = framesAtHeaderUpdate_ = 0;
    return true;
}

bool SoundFileWriter::Write(const void* samples, size_t frames, std::string& reason) {
    return Write(samples, format_.kind, frames, reason);
}

bool SoundFileWriter::Write(const void* samples, DeviceSample kind, size_t frames, std::string& reason) {
    if (!file_) {
        reason = "the sound file is not open";
        return false;
    }
    if (frames == 0) return true;
    if (!samples) return Fail("no samples were given", reason);
    if (isWav_ && WouldPassSizeLimit(frames)) return Fail("a WAV file can hold no more than 4 GB", reason);
    if (kind == DeviceSample::Float32 && format_.kind == DeviceSample::Int16)
        return WriteFloatsRounded(static_cast<const float*>(samples), frames, reason);
    return WriteAsGiven(samples, kind, frames, reason);
}

// libsndfile's own conversion of floats into 16-bit samples rounds down;
// rounding to the nearest step keeps a 16-bit sample that went through a
// float unchanged, and adds no offset.
bool SoundFileWriter::WriteFloatsRounded(const float* samples, size_t frames, std::string& reason) {
    const size_t chunkFrames = rounded_.size() / size_t(format_.channels);
    while (frames > 0) {
        const size_t chunk = std::min(frames, chunkFrames);
        const size_t count = chunk * size_t(format_.channels);
        for (size_t i = 0; i < count; ++i)
            rounded_[i] = int16_t(std::clamp(std::lrint(double(samples[i]) * 32768.0), -32768L, 32767L));
        if (!WriteAsGiven(rounded_.data(), DeviceSample::Int16, chunk, reason)) return false;
        samples += count;
        frames -= chunk;
    }
    return true;
}

bool SoundFileWriter::WriteAsGiven(const void* samples, DeviceSample kind, size_t frames, std::string& reason) {
    errno = 0;
    const sf_count_t written =
        kind == DeviceSample::Int16
            ? sf_writef_short(file_, static_cast<const short*>(samples), sf_count_t(frames))
            : sf_writef_float(file_, static_cast<const float*>(samples), sf_count_t(frames));
    if (written != sf_count_t(frames) || descriptor_.writeError != 0)
        return Fail(FailureText(file_, WriteErrno()), reason);
    framesWritten_ += int64_t(frames);
    errno = 0;
    KeepHeaderTrue();
    if (sf_error(file_) != SF_ERR_NO_ERROR || descriptor_.writeError != 0)
        return Fail(FailureText(file_, WriteErrno()), reason);
    return true;
}

bool SoundFileWriter::Close(std::string& reason) {
    if (!file_) return true;
    const int error = sf_close(file_);
    file_ = nullptr;
    std::string why;
    if (error != SF_ERR_NO_ERROR) why = sf_error_number(error);
    else if (descriptor_.writeError != 0) why = std::strerror(descriptor_.writeError);
    // On disk before it is said complete or takes a name, so that a crash
    // cannot leave the name on a file that is not whole.
    else if (fsync(descriptor_.fd) != 0) why = std::strerror(errno);
    if (close(descriptor_.fd) != 0 && why.empty()) why = std::strerror(errno);
    descriptor_.fd = -1;
    if (why.empty() && !temporary_.empty() && !PutInPlace(temporary_, path_, ExistingFile::Replace))
        why = std::strerror(errno);
    const bool complete = why.empty();
    if (!complete) reason = why;
    if (!temporary_.empty() && !complete) unlink(temporary_.c_str());
    if (complete || !temporary_.empty()) madeFile_.clear();
    temporary_.clear();
    return complete;
}

void SoundFileWriter::Abandon() {
    if (file_) sf_close(file_);
    file_ = nullptr;
    if (descriptor_.fd >= 0) close(descriptor_.fd);
    descriptor_.fd = -1;
    if (!madeFile_.empty()) unlink(madeFile_.c_str());
    madeFile_.clear();
    temporary_.clear();
}

// A temporary goes, and the file it was to replace stays as it was; a new
// file keeps what was written, its header made true as far as it goes.
bool SoundFileWriter::Fail(const std::string& why, std::string& reason) {
    reason = why;
    if (!temporary_.empty()) {
        Abandon();
        return false;
    }
    if (file_) sf_close(file_);
    file_ = nullptr;
    if (descriptor_.fd >= 0) close(descriptor_.fd);
    descriptor_.fd = -1;
    return false;
}

// The first write that failed names the cause; else the last call's errno.
int SoundFileWriter::WriteErrno() const { return descriptor_.writeError != 0 ? descriptor_.writeError : errno; }

bool SoundFileWriter::WouldPassSizeLimit(size_t frames) const {
    const uint64_t frameBytes = DeviceFrameBytes(format_.channels, format_.kind);
    return (uint64_t(framesWritten_) + frames) * frameBytes > kMostWavDataBytes;
}

// Rewriting the header after every write (libsndfile's automatic mode) costs
// a seek and a write each time, twice the work of the writes themselves for
// small blocks; once a second of sound is enough for what a killed process
// may lose.
void SoundFileWriter::KeepHeaderTrue() {
    if (!isWav_ || framesWritten_ - framesAtHeaderUpdate_ < format_.rate) return;
    sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    framesAtHeaderUpdate_ = framesWritten_;
}

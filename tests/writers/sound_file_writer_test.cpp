// SoundFileWriter: samples written in uneven blocks come back bit for bit
// through FFmpeg's decoder (24-bit FLAC from floats within one step, and
// clipped, not wrapped); a writer killed outright leaves a file whose header
// sox reads, short by at most a second; names, formats and folders it
// refuses; a disk that fills while it writes; new recording names.
#include "sound_file_writer.h"
#include "process.h"
#include "temp_dir.h"
#include "wait_until.h"
#include "writer_refusal_check.h"
#include "writers_test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using testing_support::ChildResult;
using testing_support::folderEntries;
using testing_support::runCommand;
using testing_support::TempDir;
using namespace writers_testing;

namespace {

// Samples of either kind, and the raw format ffmpeg gives them back in.
struct Sound {
    SoundFormat format;
    std::vector<int16_t> int16;
    std::vector<float> floats;

    const void* data() const {
        return format.kind == DeviceSample::Int16 ? static_cast<const void*>(int16.data()) : floats.data();
    }
    size_t frames() const {
        return (format.kind == DeviceSample::Int16 ? int16.size() : floats.size()) / size_t(format.channels);
    }
    size_t frameBytes() const { return size_t(format.channels) * DeviceSampleBytes(format.kind); }
    std::string bytes() const { return format.kind == DeviceSample::Int16 ? bytesOf(int16) : bytesOf(floats); }
    const char* rawFormat() const { return format.kind == DeviceSample::Int16 ? "s16le" : "f32le"; }
};

Sound makeSound(const SoundFormat& format, double seconds, uint32_t seed) {
    Sound sound{format, {}, {}};
    const size_t count = size_t(std::lround(seconds * format.rate)) * size_t(format.channels);
    if (format.kind == DeviceSample::Int16) {
        sound.int16 = randomInt16(count, seed);
        // The extremes, where a conversion that is not exact shows first.
        sound.int16[0] = -32768;
        sound.int16[1 % count] = 32767;
    } else {
        sound.floats = randomFloats(count, seed);
    }
    return sound;
}

// Writes the sound in blocks of uneven length, some straddling the
// once-a-second header updates; false with the reason on failure.
bool writeInBlocks(SoundFileWriter& writer, const Sound& sound, std::string& reason) {
    const size_t blocks[] = {1, 0, 4410, 44101, 333, 70000};
    const auto* bytes = static_cast<const char*>(sound.data());
    size_t done = 0;
    for (size_t i = 0; done < sound.frames(); ++i) {
        const size_t frames = std::min(blocks[i % std::size(blocks)], sound.frames() - done);
        if (!writer.Write(bytes + done * sound.frameBytes(), frames, reason)) return false;
        done += frames;
    }
    return true;
}

struct RoundTrip {
    const char* name;
    const char* fileName;
    SoundFormat format;
    const char* codec;  // as ffprobe names it
};

TEST(SoundFileWriter, GivesBackEverySampleBitForBit) {
    const RoundTrip rows[] = {
        {"WAV, 16-bit, mono, 8000 Hz", "a.wav", {8000, 1, DeviceSample::Int16}, "pcm_s16le"},
        {"WAV, 16-bit, stereo, 44100 Hz", "b.wav", {44100, 2, DeviceSample::Int16}, "pcm_s16le"},
        {"WAV, 16-bit, 6 channels", "c.WAV", {48000, 6, DeviceSample::Int16}, "pcm_s16le"},
        {"WAV, float, mono, 192000 Hz", "d.wav", {192000, 1, DeviceSample::Float32}, "pcm_f32le"},
        {"WAV, float, stereo, 44100 Hz", "e.wav", {44100, 2, DeviceSample::Float32}, "pcm_f32le"},
        {"FLAC, 16-bit, stereo, 44100 Hz", "f.flac", {44100, 2, DeviceSample::Int16}, "flac"},
        {"FLAC, 16-bit, 8 channels, 96000 Hz", "g.flac", {96000, 8, DeviceSample::Int16}, "flac"},
    };
    for (const RoundTrip& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir / row.fileName;
        Sound sound = makeSound(row.format, 2.5, 7);
        if (row.format.kind == DeviceSample::Float32) {
            // Values a float file holds exactly but a fixed-point path would not:
            // beyond full scale, negative zero, tiny and subnormal numbers.
            const float special[] = {1.5f, -2.0f, -0.0f, 1e-30f, -3e-42f, 1.0f, -1.0f};
            std::copy(std::begin(special), std::end(special), sound.floats.begin() + 100);
        }
        SoundFileWriter writer;
        std::string reason;
        ASSERT_TRUE(writer.Open(path, row.format, reason)) << reason;
        ASSERT_TRUE(writeInBlocks(writer, sound, reason)) << reason;
        EXPECT_EQ(writer.FramesWritten(), int64_t(sound.frames()));
        ASSERT_TRUE(writer.Close(reason)) << reason;
        EXPECT_FALSE(writer.IsOpen());

        auto stream = probeStream(path, "a:0");
        EXPECT_EQ(stream["codec_name"], row.codec);
        EXPECT_EQ(stream["sample_rate"], std::to_string(row.format.rate));
        EXPECT_EQ(stream["channels"], std::to_string(row.format.channels));
        const std::string decoded = decodeAudio(path, sound.rawFormat());
        EXPECT_EQ(decoded.size(), sound.bytes().size());
        EXPECT_TRUE(decoded == sound.bytes()) << "the samples differ";
    }
}

// FLAC holds integers only: floats become 24-bit samples, full scale at
// 2^23, and values beyond it stop there instead of wrapping to the other sign.
TEST(SoundFileWriter, FloatsInFlacAreTwentyFourBitSamplesClippedAtFullScale) {
    TempDir dir;
    const std::string path = dir / "float.flac";
    const SoundFormat format{44100, 2, DeviceSample::Float32};
    Sound sound = makeSound(format, 1.5, 11);
    const float special[] = {1.0f, -1.0f, 1.5f, -2.0f, 100.0f, -100.0f, 0.0f, 0.5f / 8388608.0f};
    std::copy(std::begin(special), std::end(special), sound.floats.begin() + 50);

    SoundFileWriter writer;
    std::string reason;
    ASSERT_TRUE(writer.Open(path, format, reason)) << reason;
    ASSERT_TRUE(writeInBlocks(writer, sound, reason)) << reason;
    ASSERT_TRUE(writer.Close(reason)) << reason;

    auto stream = probeStream(path, "a:0");
    EXPECT_EQ(stream["codec_name"], "flac");
    EXPECT_EQ(stream["bits_per_raw_sample"], "24");
    // ffmpeg gives 24-bit FLAC as 32-bit samples with the low byte zero.
    const std::string decoded = decodeAudio(path, "s32le");
    ASSERT_EQ(decoded.size(), sound.floats.size() * 4);
    const auto* values = reinterpret_cast<const int32_t*>(decoded.data());
    int worst = 0;
    for (size_t i = 0; i < sound.floats.size(); ++i) {
        const double expected = std::clamp(double(sound.floats[i]) * 8388608.0, -8388608.0, 8388607.0);
        const double error = std::fabs(values[i] / 256.0 - expected);
        if (error > 1.0) {
            ADD_FAILURE() << "sample " << i << ": " << sound.floats[i] << " came back as " << values[i] / 256;
            if (++worst == 5) break;
        }
    }
}

// A recording whose samples change kind part way (the e key to FLOAT_BE and
// back): each block of the other kind than the file's is converted into the
// file's, 16-bit samples exactly (a float file holds value / 32768), floats
// into a 16-bit file as round(value x 32768), clipped at full scale.
TEST(SoundFileWriter, SamplesOfTheOtherKindAreConvertedIntoTheFilesKind) {
    const std::vector<int16_t> int16 = {0, 1, -1, 32767, -32768, 12345, -23456, 256};
    const std::vector<float> floats = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -2.0f, 1.0f / 32768, 0.25f, -0.75f,
                                       3.0f / 65536, -5.0f / 65536};
    struct Row {
        const char* name;
        const char* fileName;
        DeviceSample fileKind;
        const char* rawFormat;  // how ffmpeg gives the file's samples back
        double unit;            // the raw value of full scale
    };
    const Row rows[] = {
        {"16-bit WAV", "a.wav", DeviceSample::Int16, "s16le", 32768},
        {"float WAV", "b.wav", DeviceSample::Float32, "f32le", 1},
        {"16-bit FLAC", "c.flac", DeviceSample::Int16, "s16le", 32768},
        // ffmpeg gives 24-bit FLAC as 32-bit samples, the low byte zero.
        {"24-bit FLAC", "d.flac", DeviceSample::Float32, "s32le", 2147483648.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir / row.fileName;
        SoundFileWriter writer;
        std::string reason;
        ASSERT_TRUE(writer.Open(path, {44100, 2, row.fileKind}, reason)) << reason;
        ASSERT_TRUE(writer.Write(int16.data(), DeviceSample::Int16, int16.size() / 2, reason)) << reason;
        ASSERT_TRUE(writer.Write(floats.data(), DeviceSample::Float32, floats.size() / 2, reason)) << reason;
        ASSERT_TRUE(writer.Write(int16.data(), DeviceSample::Int16, int16.size() / 2, reason)) << reason;
        ASSERT_TRUE(writer.Close(reason)) << reason;

        // Every value as a fraction of full scale, as the file must hold it.
        std::vector<double> expected;
        for (int16_t value : int16) expected.push_back(value / 32768.0);
        for (float value : floats) {
            if (row.unit == 1) expected.push_back(value);  // a float file keeps every float as it is
            else if (row.fileKind == DeviceSample::Float32) expected.push_back(std::clamp(double(value), -1.0, 1.0));
            else expected.push_back(double(std::clamp(std::lrint(value * 32768.0), -32768L, 32767L)) / 32768.0);
        }
        for (int16_t value : int16) expected.push_back(value / 32768.0);
        const std::string decoded = decodeAudio(path, row.rawFormat);
        const size_t sampleBytes = std::string(row.rawFormat) == "s16le" ? 2 : 4;
        ASSERT_EQ(decoded.size(), expected.size() * sampleBytes);
        for (size_t i = 0; i < expected.size(); ++i) {
            double value = 0;
            if (sampleBytes == 2) value = reinterpret_cast<const int16_t*>(decoded.data())[i];
            else if (row.unit == 1) value = reinterpret_cast<const float*>(decoded.data())[i];
            else value = reinterpret_cast<const int32_t*>(decoded.data())[i];
            const bool isFloatBlock = i >= int16.size() && i < int16.size() + floats.size();
            // A float in 24-bit FLAC lands within one of its steps (see the test above).
            const double allowed = isFloatBlock && row.unit > 32768 ? 1.0 / 8388608 : 0;
            EXPECT_LE(std::fabs(value / row.unit - expected[i]), allowed) << "sample " << i;
        }
    }
}

// ---- a writer killed while it writes ----

struct KilledCase {
    const char* name;
    const char* fileName;
    DeviceSample kind;
    bool replacing = false;  // a file is there, which the writer is to replace
};

constexpr int kRate = 44100;
constexpr size_t kKillBlockFrames = 4410;  // a tenth of a second

// Writes `sound` in tenths of a second until at least `frames` are written,
// counting in `written` the frames of each finished write; then waits, its
// file still open, to be killed.
[[noreturn]] void writeUntilKilled(const std::string& path, const Sound& sound, size_t frames,
                                   std::atomic<int64_t>* written, ExistingFile existing) {
    SoundFileWriter writer;
    std::string reason;
    if (!writer.Open(path, sound.format, reason, existing)) _exit(2);
    const auto* bytes = static_cast<const char*>(sound.data());
    for (size_t done = 0; done < frames && done + kKillBlockFrames <= sound.frames(); done += kKillBlockFrames) {
        if (!writer.Write(bytes + done * sound.frameBytes(), kKillBlockFrames, reason)) _exit(3);
        written->store(int64_t(done + kKillBlockFrames));
    }
    while (true) pause();
}

int64_t soxiSamples(const std::string& path) {
    const auto result = runCommand({"soxi", "-s", path});
    return result.status == 0 ? std::atoll(result.out.c_str()) : -1;
}

// Killed while it replaces a file, the file is still whole, and the sound
// is in the hidden temporary beside it, as playable.
TEST(SoundFileWriter, AWriterKilledOutrightLeavesAPlayableFileShortByAtMostOneSecond) {
    const KilledCase rows[] = {
        {"WAV, 16-bit", "killed.wav", DeviceSample::Int16},
        {"WAV, float", "killed-float.wav", DeviceSample::Float32},
        {"FLAC, 16-bit", "killed.flac", DeviceSample::Int16},
        {"WAV, 16-bit, replacing a file", "killed.wav", DeviceSample::Int16, true},
    };
    for (const KilledCase& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string given = dir / row.fileName;
        const std::string earlier = "an earlier recording";
        if (row.replacing) testing_support::writeFile(given, earlier);
        // Far more than is written before the kill, however late the test gets to it.
        const Sound sound = makeSound({kRate, 2, row.kind}, 60, 3);
        void* shared = mmap(nullptr, sizeof(std::atomic<int64_t>), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        auto* written = new (shared) std::atomic<int64_t>(0);

        // Killed past three and a third seconds: the last header update was at three.
        const size_t killedAfter = 10 * kRate / 3;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            writeUntilKilled(given, sound, killedAfter, written,
                             row.replacing ? ExistingFile::Replace : ExistingFile::Refuse);
        EXPECT_TRUE(testing_support::waitUntil([&] { return written->load() >= int64_t(killedAfter); },
                                               testing_support::kPatience, std::chrono::milliseconds(1)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const int64_t frames = written->load();
        munmap(shared, sizeof(std::atomic<int64_t>));
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << WEXITSTATUS(status);
        ASSERT_LT(frames, int64_t(sound.frames())) << "the writer finished before it was killed";
        std::string path = given;
        if (row.replacing) {
            EXPECT_EQ(testing_support::readFile(given), earlier) << "the file to replace was changed";
            const std::vector<std::string> names = folderEntries(dir.path());
            ASSERT_EQ(names.size(), 2u);
            EXPECT_EQ(names[0].rfind(std::string(".") + row.fileName + ".part", 0), 0u) << names[0];
            path = dir / names[0];
        }

        const std::string decoded = decodeAudio(path, sound.rawFormat());
        const int64_t decodedFrames = int64_t(decoded.size() / sound.frameBytes());
        if (std::string(row.fileName).find(".wav") != std::string::npos) {
            const int64_t inHeader = soxiSamples(path);
            EXPECT_GE(inHeader, frames - kRate) << "the header is more than a second behind";
            EXPECT_LE(inHeader, frames + int64_t(kKillBlockFrames));
        }
        EXPECT_GE(decodedFrames, frames - kRate) << "more than a second is lost";
        EXPECT_LE(decodedFrames, frames + int64_t(kKillBlockFrames));
        EXPECT_TRUE(decoded == sound.bytes().substr(0, decoded.size()))
            << "what was kept differs from what was written";
    }
}

// ---- what it refuses, and a disk that fills ----

struct Refusal {
    const char* name;
    std::string fileName;
    SoundFormat format;
};

TEST(SoundFileWriter, RefusesUnknownNamesAndFormatsWithAReasonAndMakesNoFile) {
    const Refusal rows[] = {
        {"an MP3 name", "sound.mp3", {}},
        {"no extension", "sound", {}},
        {"an extension only in the folder's name", "in.wav/sound", {}},
        {"a rate too low", "low.wav", {7999, 2, DeviceSample::Int16}},
        {"a rate too high", "high.flac", {192001, 2, DeviceSample::Int16}},
        {"no channels", "none.wav", {44100, 0, DeviceSample::Int16}},
        {"nine channels", "nine.wav", {44100, 9, DeviceSample::Float32}},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.name);
        writers_testing::checkRefusal<SoundFileWriter>(row.fileName, row.format, "in.wav", [](SoundFileWriter& writer) {
            const int16_t samples[2] = {};
            std::string reason;
            return writer.Write(samples, 1, reason);
        });
    }
}

TEST(SoundFileWriter, AFolderThatCannotBeWrittenGivesTheSystemsReason) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string folder = dir / "locked";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ChildResult result = runWithoutWriteAccess(folder, [&] {
        SoundFileWriter writer;
        std::string reason;
        if (writer.Open(folder + "/sound.wav", SoundFormat{}, reason)) return 1;
        std::printf("%s", reason.c_str());
        return writer.IsOpen() ? 2 : 0;
    });
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Permission denied");
    EXPECT_TRUE(folderEntries(folder).empty());
    ChildResult missing = testing_support::runInChild([&] {
        SoundFileWriter writer;
        std::string reason;
        if (writer.Open(dir / "missing/sound.flac", SoundFormat{}, reason)) return 1;
        std::printf("%s", reason.c_str());
        return 0;
    });
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, "No such file or directory");
}

// Writes a quarter of a second at a time until a write fails or ten seconds
// are written; prints "FRAMES REASON" for the frames written before the
// failure. Exit status 0 when the failure was reported and left the writer
// closed.
int writeUntilFull(const std::string& path, const SoundFormat& format) {
    const Sound sound = makeSound(format, 10, 5);
    SoundFileWriter writer;
    std::string reason;
    if (!writer.Open(path, format, reason)) {
        std::printf("0 %s", reason.c_str());
        return 0;
    }
    const size_t block = size_t(format.rate) / 4;
    const auto* bytes = static_cast<const char*>(sound.data());
    for (size_t done = 0; done + block <= sound.frames(); done += block) {
        if (!writer.Write(bytes + done * sound.frameBytes(), block, reason)) {
            std::printf("%zu %s", done, reason.c_str());
            std::string again;
            return !writer.IsOpen() && !writer.Write(bytes, 1, again) ? 0 : 4;
        }
    }
    if (!writer.Close(reason)) {
        std::printf("%zu %s", sound.frames(), reason.c_str());
        return 0;
    }
    return 5;  // everything written: the limit did not bite
}

TEST(SoundFileWriter, ADiskThatFillsStopsTheWriterWithTheReasonAndKeepsWhatWasWritten) {
    const RoundTrip rows[] = {
        {"WAV, 16-bit", "full.wav", {44100, 2, DeviceSample::Int16}, ""},
        {"WAV, float", "full-float.wav", {44100, 2, DeviceSample::Float32}, ""},
        {"FLAC, 16-bit", "full.flac", {44100, 2, DeviceSample::Int16}, ""},
    };
    for (const RoundTrip& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir / row.fileName;
        ChildResult result = runWithFileSizeLimit(300000, [&] { return writeUntilFull(path, row.format); });
        ASSERT_EQ(result.status, 0) << "4: the writer stayed open after a failure; 5: no failure\n" << result.err;
        long long before = -1;
        char reason[200] = {};
        ASSERT_EQ(std::sscanf(result.out.c_str(), "%lld %199[^\n]", &before, reason), 2) << result.out;
        EXPECT_STREQ(reason, "File too large");
        if (row.format.kind == DeviceSample::Int16 && std::string(row.fileName).find(".wav") == std::string::npos)
            continue;  // FLAC keeps part of the sound in its encoder: what reached the disk is all it can promise
        const int64_t inHeader = soxiSamples(path);
        EXPECT_GE(inHeader, before) << "the header leaves out sound that was written";
        const std::string decoded = decodeAudio(path, row.format.kind == DeviceSample::Int16 ? "s16le" : "f32le");
        const Sound sound = makeSound(row.format, 10, 5);
        EXPECT_GE(decoded.size(), size_t(before) * sound.frameBytes());
        EXPECT_TRUE(decoded == sound.bytes().substr(0, decoded.size()));
    }
}

// A disk that fills just as Close writes the last of the file: FLAC's
// encoder holds the last frame until then, and libsndfile's own close says
// nothing of a write that fails. Close must fail with the reason, a new
// file staying for Abandon and a temporary going, the file it was to
// replace whole. A WAV file has written everything by then: its Close
// rewrites the header in place, and succeeds.
TEST(SoundFileWriter, ALastWriteThatFailsInCloseFailsTheClose) {
    struct Row {
        const char* name;
        const char* fileName;
        bool replacing;
        const char* said;  // by Close: "" when it succeeds
    };
    const Row rows[] = {
        {"FLAC, a new file", "end.flac", false, "File too large"},
        {"FLAC, replacing a file", "end.flac", true, "File too large"},
        {"WAV, a new file", "end.wav", false, ""},
    };
    const std::string earlier = "an earlier recording";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir / row.fileName;
        if (row.replacing) testing_support::writeFile(path, earlier);
        ChildResult result = runWithFileSizeLimit(uint64_t(1) << 30, [&] {
            // Less than one FLAC block: nothing of it is on disk before Close.
            const Sound sound = makeSound({44100, 2, DeviceSample::Int16}, 0.05, 7);
            SoundFileWriter writer;
            std::string reason;
            if (!writer.Open(path, sound.format, reason, ExistingFile::Replace)) return 2;
            if (!writer.Write(sound.data(), sound.frames(), reason)) return 3;
            struct stat status;
            if (stat(row.replacing ? (dir / folderEntries(dir.path())[0]).c_str() : path.c_str(), &status) != 0)
                return 4;
            // The disk is full from here on, but for a few bytes.
            const rlimit full{rlim_t(status.st_size) + 16, rlim_t(status.st_size) + 16};
            if (setrlimit(RLIMIT_FSIZE, &full) != 0) return 5;
            if (!writer.Close(reason)) std::printf("%s", reason.c_str());
            writer.Abandon();
            return 0;
        });
        ASSERT_EQ(result.status, 0) << "2: not opened; 3: not written; 4: no file; 5: no limit\n" << result.err;
        EXPECT_EQ(result.out, row.said);
        const bool closed = std::string(row.said).empty();
        if (row.replacing) {
            EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{row.fileName}) << "the temporary was left";
            EXPECT_EQ(testing_support::readFile(path), earlier);
        } else {
            const std::vector<std::string> left = closed ? std::vector<std::string>{row.fileName}
                                                         : std::vector<std::string>{};
            EXPECT_EQ(folderEntries(dir.path()), left);
        }
        if (closed) {
            EXPECT_EQ(decodeAudio(path, "s16le").size(), size_t(std::lround(0.05 * 44100)) * 4);
        }
    }
}

enum class Taken { Nothing, File, DanglingLink, Folder };

// A name that is taken is never written over unasked. Told to replace it,
// the writer leaves the file whole until Close (the sound goes into a hidden
// temporary beside it); a free name is written directly, so that a killed
// process leaves the sound under it.
TEST(SoundFileWriter, ATakenNameIsRefusedOrReplacedOnlyOnceTheNewFileIsComplete) {
    struct Row {
        const char* name;
        Taken taken;
        ExistingFile existing;
        const char* refusal;  // "": it opens
    };
    const Row rows[] = {
        {"a free name", Taken::Nothing, ExistingFile::Refuse, ""},
        {"a free name that may be replaced: written directly", Taken::Nothing, ExistingFile::Replace, ""},
        {"a file there, refused", Taken::File, ExistingFile::Refuse, "File exists"},
        {"a dangling link there, refused: nothing is made through it", Taken::DanglingLink, ExistingFile::Refuse,
         "File exists"},
        {"a file there, replaced at Close", Taken::File, ExistingFile::Replace, ""},
        {"a folder there, which no file may replace", Taken::Folder, ExistingFile::Replace, "Is a directory"},
    };
    const std::string earlier = "an earlier recording";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir / "kept.wav";
        if (row.taken == Taken::File) testing_support::writeFile(path, earlier);
        if (row.taken == Taken::DanglingLink) {
            ASSERT_EQ(symlink((dir / "nowhere").c_str(), path.c_str()), 0);
        }
        if (row.taken == Taken::Folder) {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        }
        const std::vector<std::string> before = folderEntries(dir.path());
        SoundFileWriter writer;
        std::string reason;
        const std::vector<int16_t> samples = randomInt16(4000, 9);
        if (*row.refusal) {
            EXPECT_FALSE(writer.Open(path, SoundFormat{}, reason, row.existing));
            EXPECT_EQ(reason, row.refusal);
            EXPECT_EQ(folderEntries(dir.path()), before) << "a file was made";
            if (row.taken == Taken::File) {
                EXPECT_EQ(testing_support::readFile(path), earlier);
            }
            continue;
        }
        ASSERT_TRUE(writer.Open(path, SoundFormat{}, reason, row.existing)) << reason;
        ASSERT_TRUE(writer.Write(samples.data(), 2000, reason)) << reason;
        const std::vector<std::string> whileOpen = folderEntries(dir.path());
        if (row.taken == Taken::File) {
            EXPECT_EQ(testing_support::readFile(path), earlier) << "replaced before the new file was complete";
            ASSERT_EQ(whileOpen.size(), 2u);
            EXPECT_EQ(whileOpen[0].rfind(".kept.wav.part", 0), 0u) << whileOpen[0];
        } else {
            EXPECT_EQ(whileOpen, std::vector<std::string>{"kept.wav"}) << "not written under its own name";
        }
        ASSERT_TRUE(writer.Close(reason)) << reason;
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"kept.wav"});
        EXPECT_EQ(decodeAudio(path, "s16le"), bytesOf(samples));
    }
}

// A file that is not completed goes: abandoned, or, while it was to replace
// a file, as soon as a write fails; the file it was to replace stays whole.
// (A new file whose write failed keeps what it got, as the test above shows,
// until abandoned.)
TEST(SoundFileWriter, AFileNotCompletedGoesAndTheFileItWasToReplaceStaysWhole) {
    struct Row {
        const char* name;
        bool replacing;
        bool writeFails;
    };
    const Row rows[] = {
        {"a new file, abandoned", false, false},
        {"a new file, abandoned after a write failed", false, true},
        {"replacing, abandoned", true, false},
        {"replacing, a write fails", true, true},
    };
    const std::string earlier = "an earlier recording";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir / "kept.wav";
        if (row.replacing) testing_support::writeFile(path, earlier);
        ChildResult result = runWithFileSizeLimit(300000, [&] {
            const Sound sound = makeSound({44100, 2, DeviceSample::Int16}, 4, 6);
            SoundFileWriter writer;
            std::string reason;
            if (!writer.Open(path, sound.format, reason, ExistingFile::Replace)) return 2;
            const size_t frames = row.writeFails ? sound.frames() : 1000;
            if (writer.Write(sound.data(), frames, reason) == row.writeFails) return 3;
            if (!row.writeFails || !row.replacing) writer.Abandon();
            return writer.IsOpen() ? 4 : 0;
        });
        EXPECT_EQ(result.status, 0) << "2: not opened; 3: the write did not go as planned; 4: still open\n"
                                    << result.err;
        if (row.replacing) {
            EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"kept.wav"}) << "the temporary was left";
            EXPECT_EQ(testing_support::readFile(path), earlier);
        } else {
            EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{}) << "the new file was left";
        }
    }
}

bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// FOLDER/noisebox-DDDDDDDD-DDDDDD.wav, with -N before .wav or not, read by
// hand: std::regex makes GCC 12 warn.
bool isRecordingName(const std::string& path, const std::string& folder) {
    const std::string prefix = folder + "/noisebox-", suffix = ".wav";
    if (path.size() < prefix.size() + suffix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string stamp = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    if (stamp.size() < 15 || stamp[8] != '-' || !allDigits(stamp.substr(0, 8)) || !allDigits(stamp.substr(9, 6)))
        return false;
    const std::string number = stamp.substr(15);
    return number.empty() || (number[0] == '-' && allDigits(number.substr(1)));
}

TEST(SoundFileWriter, RecordingNamesAreNewFilesInTheFolderNamedByTheTime) {
    TempDir dir;
    std::string reason;
    SoundFileWriter first, second;
    ASSERT_TRUE(first.OpenNewRecording(dir.path(), SoundFormat{}, reason)) << reason;
    ASSERT_TRUE(second.OpenNewRecording(dir.path(), SoundFormat{}, reason)) << reason;
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_TRUE(isRecordingName(first.Path(), dir.path())) << first.Path();
    EXPECT_TRUE(isRecordingName(second.Path(), dir.path())) << second.Path();
    EXPECT_EQ(folderEntries(dir.path()).size(), 2u);

    const std::vector<int16_t> samples = randomInt16(2000, 1);
    ASSERT_TRUE(second.Write(samples.data(), 1000, reason)) << reason;
    ASSERT_TRUE(second.Close(reason)) << reason;
    EXPECT_EQ(decodeAudio(second.Path(), "s16le"), bytesOf(samples));

    SoundFileWriter third;
    EXPECT_FALSE(third.OpenNewRecording(dir / "missing", SoundFormat{}, reason));
    EXPECT_EQ(reason, "No such file or directory");
}

}  // namespace

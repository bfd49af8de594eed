// VideoFileWriter, read back by ffprobe and ffmpeg: Matroska gives back every
// sample and every pixel, each picture at its time and the last lasting to
// the end of the sound; MP4 holds H.264 and AAC of the right length and
// looks and sounds like what was given; names, sizes and folders it refuses,
// a disk that fills, a library call that fails, and a writer abandoned, each
// leaving no file behind.
#include "temp_dir.h"
#include "video_file_writer.h"
#include "writer_refusal_check.h"
#include "writers_test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <cstdio>
#include <string>
#include <vector>

// The calls the writer makes that fail only when something is badly wrong
// fail here on request, one at a time: this program's own definitions stand
// in front of the libraries' (the dynamic linker looks in the program first)
// and hand every other call on. They take FFmpeg's pointers as void*, which
// passes them alike, so that FFmpeg's headers are not needed.
namespace library_faults {

std::string failing;  // "fchmod", "av_opt_set NAME", "sws_scale" or "av_audio_fifo_read"

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace library_faults

extern "C" {

int fchmod(int fd, mode_t mode) noexcept {
    if (library_faults::failing == "fchmod") {
        errno = EPERM;
        return -1;
    }
    return library_faults::Next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int av_opt_set(void* object, const char* name, const char* value, int flags) {
    if (library_faults::failing == std::string("av_opt_set ") + name) return -EINVAL;
    return library_faults::Next<int (*)(void*, const char*, const char*, int)>("av_opt_set")(object, name, value,
                                                                                            flags);
}

int sws_scale(void* context, const void* source, const int* sourceStride, int sliceY, int sliceHeight,
              void* destination, const int* destinationStride) {
    if (library_faults::failing == "sws_scale") return -EINVAL;
    using Scale = int (*)(void*, const void*, const int*, int, int, void*, const int*);
    return library_faults::Next<Scale>("sws_scale")(context, source, sourceStride, sliceY, sliceHeight, destination,
                                                    destinationStride);
}

int av_audio_fifo_read(void* fifo, void* data, int samples) {
    if (library_faults::failing == "av_audio_fifo_read") return -EINVAL;
    return library_faults::Next<int (*)(void*, void*, int)>("av_audio_fifo_read")(fifo, data, samples);
}

}  // extern "C"

using testing_support::ChildResult;
using testing_support::folderEntries;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
using namespace writers_testing;

namespace {

class VideoFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override { QuietVideoLibraries(); }
};

// A picture as the writer takes it (RGBx rows with a few spare bytes at the
// end of each, the fourth byte of each pixel random), and as a decoder
// should give it back (RGB).
struct Picture {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> rgbx;
    std::string rgb;
};

constexpr int kSpareBytesPerRow = 12;

Picture pictureFrom(int width, int height, const std::vector<uint8_t>& pixels) {
    Picture picture{width, height, width * 4 + kSpareBytesPerRow, {}, {}};
    picture.rgbx.assign(size_t(picture.stride) * height, 0xA5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* in = &pixels[(size_t(y) * width + x) * 4];
            std::copy(in, in + 4, &picture.rgbx[size_t(y) * picture.stride + x * 4]);
            picture.rgb.append(reinterpret_cast<const char*>(in), 3);
        }
    return picture;
}

Picture randomPicture(int width, int height, uint32_t seed) {
    return pictureFrom(width, height, randomBytes(size_t(width) * height * 4, seed));
}

// Four flat quarters, red, green, blue and white: what a lossy coder keeps.
Picture quartersPicture(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
    const uint8_t colours[4][3] = {{220, 30, 30}, {30, 200, 40}, {20, 40, 210}, {235, 235, 235}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* colour = colours[(y * 2 / height) * 2 + x * 2 / width];
            std::copy(colour, colour + 3, &pixels[(size_t(y) * width + x) * 4]);
        }
    return pictureFrom(width, height, pixels);
}

// Interleaved samples of either kind.
struct Sound {
    SoundFormat format;
    std::string bytes;
    size_t frames() const { return bytes.size() / (size_t(format.channels) * DeviceSampleBytes(format.kind)); }
    const char* rawFormat() const { return format.kind == DeviceSample::Int16 ? "s16le" : "f32le"; }
};

Sound randomSound(const SoundFormat& format, int64_t frames, uint32_t seed) {
    const size_t count = size_t(frames) * size_t(format.channels);
    return {format, format.kind == DeviceSample::Int16 ? bytesOf(randomInt16(count, seed))
                                                     : bytesOf(randomFloats(count, seed))};
}

// A 440 Hz tone at half of full scale on every channel.
Sound toneSound(const SoundFormat& format, int64_t frames) {
    std::vector<int16_t> int16;
    std::vector<float> floats;
    for (int64_t i = 0; i < frames; ++i) {
        const double value = 0.5 * std::sin(2 * M_PI * 440.0 * double(i) / format.rate);
        for (int channel = 0; channel < format.channels; ++channel) {
            int16.push_back(int16_t(std::lround(value * 32767)));
            floats.push_back(float(value));
        }
    }
    return {format, format.kind == DeviceSample::Int16 ? bytesOf(int16) : bytesOf(floats)};
}

// What a run gives the writer: pictures at sound frames, then the sound.
struct Timed {
    int64_t soundFrame;
    const Picture* picture;
};

// Adds the sound in uneven pieces and each picture when the sound has
// reached its time, as a renderer would; false with the reason on failure.
bool writeRun(VideoFileWriter& writer, const std::vector<Timed>& pictures, const Sound& sound, std::string& reason) {
    const size_t frameBytes = sound.bytes.size() / sound.frames();
    const size_t pieces[] = {1000, 1, 7919, 4096, 30000};
    size_t done = 0, next = 0;
    for (size_t i = 0; done < sound.frames() || next < pictures.size(); ++i) {
        while (next < pictures.size() && pictures[next].soundFrame <= int64_t(done)) {
            const Picture& picture = *pictures[next++].picture;
            if (!writer.AddPicture(picture.rgbx.data(), picture.stride, pictures[next - 1].soundFrame, reason))
                return false;
        }
        size_t frames = std::min(pieces[i % std::size(pieces)], sound.frames() - done);
        if (next < pictures.size()) frames = std::min(frames, size_t(pictures[next].soundFrame) - done);
        if (frames > 0 && !writer.AddSound(sound.bytes.data() + done * frameBytes, frames, reason)) return false;
        done += frames;
    }
    return true;
}

double number(const std::string& text) { return text.empty() ? -1 : std::atof(text.c_str()); }

// ---- Matroska: lossless ----

struct LosslessCase {
    const char* name;
    int width, height;
    SoundFormat sound;
};

TEST_F(VideoFileWriterTest, MatroskaGivesBackEverySampleAndPixelWithEachPictureAtItsTime) {
    const LosslessCase rows[] = {
        {"480 x 240, 16-bit stereo, 44100 Hz", 480, 240, {44100, 2, DeviceSample::Int16}},
        {"101 x 99, float mono, 48000 Hz", 101, 99, {48000, 1, DeviceSample::Float32}},
        {"64 x 16, 16-bit, 6 channels, 8000 Hz", 64, 16, {8000, 6, DeviceSample::Int16}},
    };
    for (const LosslessCase& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir / "run.mkv";
        const int rate = row.sound.rate;
        const Picture first = randomPicture(row.width, row.height, 1);
        const Picture dropped = randomPicture(row.width, row.height, 2);
        const Picture second = randomPicture(row.width, row.height, 3);
        const Picture third = randomPicture(row.width, row.height, 4);
        // 0 s, 0.65 s, 1.9 s; the picture 10 frames after 0.65 s falls in the
        // same millisecond and replaces the one before it.
        const int64_t at065 = rate * 65 / 100, at190 = rate * 19 / 10, end = rate * 31 / 10;
        const std::vector<Timed> pictures = {{0, &first}, {at065, &dropped}, {at065 + 10 * rate / 44100, &second},
                                             {at190, &third}};
        const Sound sound = randomSound(row.sound, end, 5);

        VideoFileWriter writer;
        std::string reason;
        ASSERT_TRUE(writer.Open(path, {row.width, row.height, row.sound}, reason)) << reason;
        ASSERT_TRUE(writeRun(writer, pictures, sound, reason)) << reason;
        ASSERT_TRUE(writer.Finish(reason)) << reason;
        EXPECT_FALSE(writer.IsOpen());
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"run.mkv"}) << "a temporary was left";

        EXPECT_EQ(streamCounts(path), (std::map<std::string, int>{{"audio", 1}, {"video", 1}}));
        auto video = probeStream(path, "v:0"), audio = probeStream(path, "a:0");
        EXPECT_EQ(video["codec_name"], "ffv1");
        EXPECT_EQ(video["width"], std::to_string(row.width));
        EXPECT_EQ(video["height"], std::to_string(row.height));
        EXPECT_EQ(audio["codec_name"], row.sound.kind == DeviceSample::Int16 ? "pcm_s16le" : "pcm_f32le");
        EXPECT_EQ(audio["sample_rate"], std::to_string(rate));
        EXPECT_EQ(audio["channels"], std::to_string(row.sound.channels));

        const std::string decodedSound = decodeAudio(path, sound.rawFormat());
        EXPECT_EQ(decodedSound.size(), sound.bytes.size());
        EXPECT_TRUE(decodedSound == sound.bytes) << "the samples differ";

        // The last picture comes again at the end of the sound: Matroska keeps
        // no duration for it.
        const std::string decodedPictures = decodePictures(path);
        const size_t pictureBytes = first.rgb.size();
        ASSERT_EQ(decodedPictures.size(), 4 * pictureBytes) << "not three pictures and the last again";
        EXPECT_TRUE(decodedPictures.compare(0, pictureBytes, first.rgb) == 0) << "the first picture differs";
        EXPECT_TRUE(decodedPictures.compare(pictureBytes, pictureBytes, second.rgb) == 0)
            << "the second picture is not the one that replaced its predecessor";
        EXPECT_TRUE(decodedPictures.compare(2 * pictureBytes, pictureBytes, third.rgb) == 0) << "the third differs";
        EXPECT_TRUE(decodedPictures.compare(3 * pictureBytes, pictureBytes, third.rgb) == 0) << "the repeat differs";

        const std::vector<PictureTime> times = pictureTimes(path);
        ASSERT_EQ(times.size(), 4u);
        EXPECT_NEAR(times[0].start, 0.0, 0.0005);
        EXPECT_NEAR(times[1].start, 0.65, 0.0005);
        EXPECT_NEAR(times[2].start, 1.9, 0.0005);
        EXPECT_NEAR(times[3].start, 3.1, 0.0005) << "the last picture does not last to the end";
        EXPECT_NEAR(number(probeFormat(path)["duration"]), 3.1, 0.0015);
    }
}

// Rows of stripes that change along each row and down the picture, made a
// row at a time: a picture of millions of pixels made quickly.
Picture stripedPicture(int width, int height) {
    Picture picture{width, height, width * 4, {}, {}};
    picture.rgbx.resize(size_t(picture.stride) * height);
    picture.rgb.resize(size_t(width) * height * 3);
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t pixel[4] = {uint8_t(x), uint8_t(y), uint8_t(x * 7 + y * 3), uint8_t(x ^ y)};
            std::memcpy(&row[size_t(x) * 4], pixel, 4);
            std::memcpy(&picture.rgb[(size_t(y) * width + x) * 3], pixel, 3);
        }
        std::memcpy(&picture.rgbx[size_t(y) * picture.stride], row.data(), row.size());
    }
    return picture;
}

// The largest pictures the program makes, 7680 x 4320, an 8K screen's, are
// kept pixel for pixel: FFV1 takes them in more slices than smaller ones.
TEST_F(VideoFileWriterTest, MatroskaKeepsThePicturesOfAnEightKScreen) {
    TempDir dir;
    const std::string path = dir / "large.mkv";
    const SoundFormat format{44100, 2, DeviceSample::Int16};
    const Picture picture = stripedPicture(7680, 4320);
    const Sound sound = randomSound(format, 4410, 7);
    VideoFileWriter writer;
    std::string reason;
    ASSERT_TRUE(writer.Open(path, {7680, 4320, format}, reason)) << reason;
    ASSERT_TRUE(writeRun(writer, {{0, &picture}}, sound, reason)) << reason;
    ASSERT_TRUE(writer.Finish(reason)) << reason;
    auto video = probeStream(path, "v:0");
    EXPECT_EQ(video["width"], "7680");
    EXPECT_EQ(video["height"], "4320");
    const std::string decoded = decodePictures(path);
    ASSERT_EQ(decoded.size(), 2 * picture.rgb.size()) << "not the picture and the picture again at the end";
    EXPECT_TRUE(decoded.compare(0, picture.rgb.size(), picture.rgb) == 0) << "the picture differs";
}

// ---- MP4: for sharing ----

struct LossyCase {
    const char* name;
    int width, height;
    SoundFormat sound;
    int aacRate;  // the rate the AAC stream should have
};

// Mean of the absolute differences between two RGB pictures of one size.
double meanDifference(const std::string& a, const std::string& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    return sum / double(a.size());
}

double rootMeanSquare(const std::vector<float>& samples) {
    double sum = 0;
    for (float sample : samples) sum += double(sample) * sample;
    return std::sqrt(sum / double(samples.size()));
}

TEST_F(VideoFileWriterTest, Mp4HoldsH264AndAacOfTheSoundsLengthThatLookAndSoundLikeTheRun) {
    const LossyCase rows[] = {
        {"480 x 240, 16-bit stereo, 44100 Hz", 480, 240, {44100, 2, DeviceSample::Int16}, 44100},
        {"101 x 99 (padded to even), float mono, 22050 Hz", 101, 99, {22050, 1, DeviceSample::Float32}, 22050},
        {"160 x 120, 16-bit, 6 channels, 37800 Hz (no AAC table)", 160, 120, {37800, 6, DeviceSample::Int16}, 44100},
    };
    for (const LossyCase& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir / "share.mp4";
        const int rate = row.sound.rate;
        const Picture quarters = quartersPicture(row.width, row.height);
        const Picture noise = randomPicture(row.width, row.height, 9);
        const int64_t end = rate * 31 / 10;
        const Sound sound = toneSound(row.sound, end);

        VideoFileWriter writer;
        std::string reason;
        ASSERT_TRUE(writer.Open(path, {row.width, row.height, row.sound}, reason)) << reason;
        ASSERT_TRUE(writeRun(writer, {{0, &quarters}, {rate * 13 / 10, &noise}, {rate * 26 / 10, &quarters}}, sound,
                             reason))
            << reason;
        ASSERT_TRUE(writer.Finish(reason)) << reason;
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"share.mp4"}) << "a temporary was left";

        EXPECT_EQ(streamCounts(path), (std::map<std::string, int>{{"audio", 1}, {"video", 1}}));
        auto video = probeStream(path, "v:0"), audio = probeStream(path, "a:0");
        EXPECT_EQ(video["codec_name"], "h264");
        EXPECT_EQ(video["pix_fmt"], "yuv420p");
        EXPECT_EQ(video["width"], std::to_string(row.width + row.width % 2));
        EXPECT_EQ(video["height"], std::to_string(row.height + row.height % 2));
        EXPECT_EQ(audio["codec_name"], "aac");
        EXPECT_EQ(audio["sample_rate"], std::to_string(row.aacRate));
        EXPECT_EQ(audio["channels"], std::to_string(row.sound.channels));

        // Length: the sound's, within one AAC frame; the last picture ends with it.
        const double aacFrame = 1024.0 / row.aacRate;
        EXPECT_NEAR(number(audio["duration"]), 3.1, aacFrame);
        EXPECT_NEAR(number(probeFormat(path)["duration"]), 3.1, aacFrame);
        const std::vector<PictureTime> times = pictureTimes(path);
        ASSERT_EQ(times.size(), 3u);
        EXPECT_NEAR(times[1].start, 1.3, 0.001);
        EXPECT_NEAR(times[2].start, 2.6, 0.001);
        EXPECT_NEAR(times[2].start + times[2].duration, 3.1, 0.001);

        // Looks like it: the quarters come back in their colours (a swap of
        // red and blue, or a wrong colour matrix, is far off).
        const int paddedWidth = row.width + row.width % 2, paddedHeight = row.height + row.height % 2;
        const std::string decoded = decodePictures(path);
        ASSERT_EQ(decoded.size(), 3 * size_t(paddedWidth) * paddedHeight * 3);
        std::string firstPicture;
        for (int y = 0; y < row.height; ++y)
            firstPicture += decoded.substr(size_t(y) * paddedWidth * 3, size_t(row.width) * 3);
        EXPECT_LT(meanDifference(firstPicture, quarters.rgb), 6.0);
        // The padding repeats the edge rather than showing whatever the buffer held.
        std::string lastColumn, paddingColumn, lastRow, paddingRow;
        for (int y = 0; y < paddedHeight; ++y) {
            lastColumn += decoded.substr((size_t(y) * paddedWidth + row.width - 1) * 3, 3);
            paddingColumn += decoded.substr((size_t(y) * paddedWidth + paddedWidth - 1) * 3, 3);
        }
        lastRow = decoded.substr(size_t(row.height - 1) * paddedWidth * 3, size_t(paddedWidth) * 3);
        paddingRow = decoded.substr(size_t(paddedHeight - 1) * paddedWidth * 3, size_t(paddedWidth) * 3);
        EXPECT_LT(meanDifference(lastColumn, paddingColumn), 6.0);
        EXPECT_LT(meanDifference(lastRow, paddingRow), 6.0);

        // Sounds like it: the tone's level on each channel (none taken for a
        // low-frequency one and cut), over the whole length.
        const std::string decodedSound = decodeAudio(path, "f32le");
        std::vector<float> samples(decodedSound.size() / 4);
        std::memcpy(samples.data(), decodedSound.data(), decodedSound.size());
        const size_t channels = size_t(row.sound.channels), frames = samples.size() / channels;
        EXPECT_NEAR(double(frames), 3.1 * row.aacRate, 1024);
        for (size_t channel = 0; channel < channels; ++channel) {
            std::vector<float> middle;
            for (size_t frame = frames / 4; frame < 3 * frames / 4; ++frame)
                middle.push_back(samples[frame * channels + channel]);
            EXPECT_NEAR(rootMeanSquare(middle), 0.5 / std::sqrt(2.0), 0.02) << "channel " << channel;
        }
    }
}

TEST_F(VideoFileWriterTest, EveryChannelCountFromOneToEightIsKept) {
    for (const char* name : {"channels.mkv", "channels.mp4"})
        for (int channels = 1; channels <= 8; ++channels) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(channels) + " channels");
            TempDir dir;
            const std::string path = dir / name;
            const Sound sound = randomSound({44100, channels, DeviceSample::Int16}, 4410, uint32_t(channels));
            VideoFileWriter writer;
            std::string reason;
            ASSERT_TRUE(writer.Open(path, {32, 32, sound.format}, reason)) << reason;
            ASSERT_TRUE(writer.AddSound(sound.bytes.data(), sound.frames(), reason)) << reason;
            ASSERT_TRUE(writer.Finish(reason)) << reason;
            EXPECT_EQ(probeStream(path, "a:0")["channels"], std::to_string(channels));
            if (path.find(".mkv") != std::string::npos) {
                EXPECT_TRUE(decodeAudio(path, "s16le") == sound.bytes);
            }
        }
}

// Pictures far apart (a large window filled slowly, or a file of repeated
// bytes whose picture does not change): the muxer stops waiting for the
// next picture after 10 s and writes the sound ahead of it.
TEST_F(VideoFileWriterTest, PicturesFarApartKeepTheirTimes) {
    for (const char* name : {"apart.mkv", "apart.mp4"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir / name;
        const SoundFormat format{8000, 1, DeviceSample::Int16};
        const Picture first = randomPicture(32, 16, 1), second = randomPicture(32, 16, 2);
        const Sound sound = randomSound(format, 50 * 8000, 3);
        VideoFileWriter writer;
        std::string reason;
        ASSERT_TRUE(writer.Open(path, {32, 16, format}, reason)) << reason;
        ASSERT_TRUE(writeRun(writer, {{0, &first}, {45 * 8000, &second}}, sound, reason)) << reason;
        ASSERT_TRUE(writer.Finish(reason)) << reason;
        const std::vector<PictureTime> times = pictureTimes(path);
        ASSERT_GE(times.size(), 2u);
        EXPECT_NEAR(times[0].start, 0.0, 0.001);
        EXPECT_NEAR(times[1].start, 45.0, 0.001);
        EXPECT_NEAR(number(probeFormat(path)["duration"]), 50.0, 0.13);
        if (path.find(".mkv") != std::string::npos) {
            EXPECT_TRUE(decodeAudio(path, "s16le") == sound.bytes);
            EXPECT_EQ(decodePictures(path), first.rgb + second.rgb + second.rgb);
        }
    }
}

// ---- what it refuses, failures and abandoned files: never a file left ----

struct Refusal {
    const char* name;
    std::string fileName;
    VideoFormat format;
};

TEST_F(VideoFileWriterTest, RefusesUnknownNamesSizesAndFormatsWithAReasonAndLeavesNothing) {
    const Refusal rows[] = {
        {"an AVI name", "run.avi", {}},
        {"no extension", "run", {}},
        {"an extension only in the folder's name", "in.mkv/run", {}},
        {"a missing folder", "missing/run.mkv", {}},
        {"a name that is taken", "in.mkv", {}},
        {"too narrow", "narrow.mkv", {15, 240, {}}},
        {"too high", "high.mp4", {480, 8193, {}}},
        {"a rate too low", "low.mkv", {480, 240, {7999, 2, DeviceSample::Int16}}},
        {"nine channels", "nine.mp4", {480, 240, {44100, 9, DeviceSample::Float32}}},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.name);
        writers_testing::checkRefusal<VideoFileWriter>(row.fileName, row.format, "in.mkv", [](VideoFileWriter& writer) {
            const int16_t samples[2] = {};
            std::string reason;
            return writer.AddSound(samples, 1, reason) || writer.Finish(reason);
        });
    }
}

TEST_F(VideoFileWriterTest, AFolderThatCannotBeWrittenGivesTheSystemsReason) {
    for (const char* name : {"run.mkv", "run.mp4"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        chmod(dir.path().c_str(), 0755);
        const std::string folder = dir / "locked";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ChildResult result = runWithoutWriteAccess(folder, [&] {
            VideoFileWriter writer;
            std::string reason;
            if (writer.Open(folder + "/" + name, VideoFormat{}, reason)) return 1;
            std::printf("%s", reason.c_str());
            return writer.IsOpen() ? 2 : 0;
        });
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "Permission denied");
        EXPECT_TRUE(folderEntries(folder).empty());
    }
}

// Writes a run of random pictures, one every 0.65 s, and its sound until
// something fails; prints the reason. Exit status 0 when the failure was
// reported and left the writer closed.
int renderUntilFull(const std::string& path) {
    QuietVideoLibraries();
    const SoundFormat format{44100, 2, DeviceSample::Int16};
    const int64_t step = 44100 * 65 / 100;
    const Sound sound = randomSound(format, step, 3);
    VideoFileWriter writer;
    std::string reason;
    if (!writer.Open(path, {480, 240, format}, reason)) return 3;
    bool written = true;
    for (int i = 0; i < 40 && written; ++i) {
        const Picture picture = randomPicture(480, 240, uint32_t(i));
        written = writer.AddPicture(picture.rgbx.data(), picture.stride, i * step, reason) &&
                  writer.AddSound(sound.bytes.data(), sound.frames(), reason);
    }
    if (written) written = writer.Finish(reason);
    if (written) return 5;  // everything written: the limit did not bite
    std::printf("%s", reason.c_str());
    return writer.IsOpen() ? 4 : 0;
}

TEST_F(VideoFileWriterTest, ADiskThatFillsGivesTheReasonAndLeavesNoFile) {
    for (const char* name : {"full.mkv", "full.mp4"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        ChildResult result = runWithFileSizeLimit(2 << 20, [&] { return renderUntilFull(dir / name); });
        EXPECT_EQ(result.status, 0) << "3: not opened; 4: the writer stayed open; 5: no failure\n" << result.err;
        EXPECT_NE(result.out.find("File too large"), std::string::npos) << result.out;
        EXPECT_TRUE(folderEntries(dir.path()).empty()) << "a file or a temporary was left";
    }
}

// Each library call that fails ends the writer with a reason that names the
// step and gives the library's own text, and leaves no file behind.
TEST_F(VideoFileWriterTest, ALibraryCallThatFailsGivesItsReasonAndLeavesNothing) {
    enum class Step { Open, AddPicture, AddSound };
    struct Row {
        const char* failing;
        const char* name;
        Step failsAt;
        const char* reason;
    };
    const Row rows[] = {
        // The temporary is made by the shared helper beside the name, which gives
        // the system's reason alone.
        {"fchmod", "run.mkv", Step::Open, "Operation not permitted"},
        {"av_opt_set coder", "run.mkv", Step::Open, "cannot set the ffv1 encoder's coder to rice: Invalid argument"},
        {"av_opt_set crf", "run.mp4", Step::Open, "cannot set the libx264 encoder's crf to 23: Invalid argument"},
        {"av_opt_set aac_coder", "run.mp4", Step::Open,
         "cannot set the aac encoder's aac_coder to fast: Invalid argument"},
        {"sws_scale", "run.mkv", Step::AddPicture, "cannot convert the picture: Invalid argument"},
        {"av_audio_fifo_read", "run.mp4", Step::AddSound, "cannot take the sound from its queue: Invalid argument"},
    };
    const Picture picture = randomPicture(160, 120, 1);
    const Sound sound = randomSound(SoundFormat{}, 44100, 2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failing);
        TempDir dir;
        VideoFileWriter writer;
        std::string reason;
        library_faults::failing = row.failing;
        const bool opened = writer.Open(dir / row.name, {160, 120, {}}, reason);
        const bool pictureAdded = opened && writer.AddPicture(picture.rgbx.data(), picture.stride, 0, reason);
        const bool soundAdded = pictureAdded && writer.AddSound(sound.bytes.data(), sound.frames(), reason);
        library_faults::failing.clear();
        EXPECT_EQ(opened, row.failsAt != Step::Open);
        EXPECT_EQ(pictureAdded, row.failsAt == Step::AddSound);
        EXPECT_FALSE(soundAdded);
        EXPECT_EQ(reason, row.reason);
        EXPECT_FALSE(writer.IsOpen());
        EXPECT_TRUE(folderEntries(dir.path()).empty()) << "a file or a temporary was left";
    }
}

enum class Ending { Abandon, Destructor, PictureBeforeThePrevious, PictureBeforeTheStart, RowsTooShort };

TEST_F(VideoFileWriterTest, AWriterNotFinishedLeavesTheNameAsItWas) {
    struct Row {
        const char* name;
        Ending ending;
    };
    const Row rows[] = {
        {"abandoned", Ending::Abandon},
        {"destroyed without Finish", Ending::Destructor},
        {"a picture earlier than the one before", Ending::PictureBeforeThePrevious},
        {"a picture before the start", Ending::PictureBeforeTheStart},
        {"a picture whose rows are shorter than its width", Ending::RowsTooShort},
    };
    for (const char* name : {"run.mkv", "run.mp4"})
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(name) + ", " + row.name);
            TempDir dir;
            const std::string path = dir / name;
            writeFile(path, "an earlier file");
            const Picture picture = randomPicture(160, 120, 1);
            const Sound sound = randomSound(SoundFormat{}, 44100, 2);
            std::string reason;
            {
                VideoFileWriter writer;
                ASSERT_TRUE(writer.Open(path, {160, 120, {}}, reason, ExistingFile::Replace)) << reason;
                ASSERT_TRUE(writer.AddPicture(picture.rgbx.data(), picture.stride, 22050, reason)) << reason;
                ASSERT_TRUE(writer.AddSound(sound.bytes.data(), sound.frames(), reason)) << reason;
                EXPECT_EQ(folderEntries(dir.path()).size(), 2u) << "no temporary beside the name while writing";
                switch (row.ending) {
                    case Ending::Abandon:
                        writer.Abandon();
                        EXPECT_FALSE(writer.Finish(reason)) << "an abandoned writer finished";
                        break;
                    case Ending::Destructor: break;
                    case Ending::PictureBeforeThePrevious:
                        EXPECT_FALSE(writer.AddPicture(picture.rgbx.data(), picture.stride, 22049, reason));
                        EXPECT_FALSE(reason.empty());
                        break;
                    case Ending::PictureBeforeTheStart:
                        EXPECT_FALSE(writer.AddPicture(picture.rgbx.data(), picture.stride, -1, reason));
                        EXPECT_FALSE(reason.empty());
                        break;
                    case Ending::RowsTooShort:
                        EXPECT_FALSE(writer.AddPicture(picture.rgbx.data(), 160 * 4 - 1, 44100, reason));
                        EXPECT_FALSE(reason.empty());
                        break;
                }
                EXPECT_EQ(writer.IsOpen(), row.ending == Ending::Destructor);
            }
            EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{name}) << "a temporary was left";
            EXPECT_EQ(readFile(path), "an earlier file");
        }
}

// Told to replace it, the writer leaves an earlier file whole while it
// writes and while it completes the new one, which takes the name at Finish.
TEST_F(VideoFileWriterTest, FinishReplacesAnEarlierFileAndARunWithoutPicturesShowsBlack) {
    TempDir dir;
    const std::string path = dir / "black.mkv";
    writeFile(path, "an earlier file");
    const Sound sound = randomSound({44100, 2, DeviceSample::Float32}, 44100 * 3 / 2, 4);
    VideoFileWriter writer;
    std::string reason;
    ASSERT_TRUE(writer.Open(path, {64, 32, sound.format}, reason, ExistingFile::Replace)) << reason;
    ASSERT_TRUE(writer.AddSound(sound.bytes.data(), sound.frames(), reason)) << reason;
    ASSERT_TRUE(writer.Complete(reason)) << reason;
    EXPECT_EQ(readFile(path), "an earlier file") << "the name was taken before Finish";
    EXPECT_FALSE(writer.AddSound(sound.bytes.data(), 1, reason)) << "a complete file took more sound";
    ASSERT_TRUE(writer.Finish(reason)) << reason;
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"black.mkv"});
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u) << "the finished file keeps the temporary's private mode";

    EXPECT_TRUE(decodeAudio(path, "f32le") == sound.bytes);
    EXPECT_EQ(decodePictures(path), std::string(2 * 64 * 32 * 3, '\0'));
    const std::vector<PictureTime> times = pictureTimes(path);
    ASSERT_EQ(times.size(), 2u) << "black, and black again at the end";
    EXPECT_NEAR(times[1].start, 1.5, 0.0005);
}

// Not told to replace, a file that comes under the name while the writer
// writes is left as it is: Finish fails, and the temporary goes.
TEST_F(VideoFileWriterTest, AFileThatCameUnderTheNameMeanwhileStaysUnlessToldToReplaceIt) {
    TempDir dir;
    const std::string path = dir / "run.mkv";
    const Sound sound = randomSound(SoundFormat{}, 4410, 5);
    VideoFileWriter writer;
    std::string reason;
    ASSERT_TRUE(writer.Open(path, {64, 32, sound.format}, reason)) << reason;
    ASSERT_TRUE(writer.AddSound(sound.bytes.data(), sound.frames(), reason)) << reason;
    writeFile(path, "came meanwhile");
    EXPECT_FALSE(writer.Finish(reason));
    EXPECT_EQ(reason, "File exists");
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(readFile(path), "came meanwhile");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"run.mkv"}) << "the temporary was left";
}

}  // namespace

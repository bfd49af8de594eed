// Helpers for the writers' tests: known samples and pictures, FFmpeg's own
// programs as the independent reader of what was written, and children that
// run a piece of code where files may not be written or may not grow.
#pragma once

#include "child.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace writers_testing {

// Reproducible random samples: int16 over the whole range, floats within
// -1.0 to 1.0, bytes for pictures.
std::vector<int16_t> randomInt16(size_t count, uint32_t seed);
std::vector<float> randomFloats(size_t count, uint32_t seed);
std::vector<uint8_t> randomBytes(size_t count, uint32_t seed);

template <typename Sample>
std::string bytesOf(const std::vector<Sample>& samples) {
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(Sample));
}

// The stream's fields as ffprobe gives them ("codec_name", "sample_rate",
// "channels", "width", "duration", ...); `stream` is ffprobe's selector,
// such as "a:0" or "v:0". Empty when there is no such stream.
std::map<std::string, std::string> probeStream(const std::string& path, const std::string& stream);
// The file's fields as ffprobe gives them ("format_name", "duration", ...).
std::map<std::string, std::string> probeFormat(const std::string& path);
// How many streams of each type ("audio", "video") the file holds.
std::map<std::string, int> streamCounts(const std::string& path);
// The first audio stream decoded by ffmpeg to raw samples in `rawFormat`
// ("s16le", "f32le", "s32le").
std::string decodeAudio(const std::string& path, const std::string& rawFormat);
// Every picture of the first video stream, decoded by ffmpeg as red, green,
// blue bytes, one after another, none repeated or dropped.
std::string decodePictures(const std::string& path);
// Each picture's start and duration in seconds, as ffprobe reads them.
struct PictureTime {
    double start = 0;
    double duration = 0;
};
std::vector<PictureTime> pictureTimes(const std::string& path);


// Runs `body` in a child that may not write into `folder`: as the user
// nobody when the test runs as root, who may otherwise write anywhere.
// The folder's parents must let others pass.
testing_support::ChildResult runWithoutWriteAccess(const std::string& folder, const std::function<int()>& body);
// Runs `body` in a child whose files cannot grow past `bytes`: writes past it
// fail with EFBIG, as on a full disk, and the signal is ignored.
testing_support::ChildResult runWithFileSizeLimit(uint64_t bytes, const std::function<int()>& body);

}  // namespace writers_testing

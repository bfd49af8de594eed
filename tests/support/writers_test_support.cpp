/*
 * Makes seeded sample data for the writer tests and reads written files back by running ffprobe
 * and ffmpeg as child commands. Their text output is parsed into field maps, type counts, raw
 * bytes or picture times. Every command goes through run, which keeps only standard output and
 * allows 120 seconds. The last two helpers run the caller's body through runInChild, in a child
 * that first loses write access to a folder or gets a file-size limit.
 */
#include "writers_test_support.h"

#include "process.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <sstream>

namespace writers_testing {

using testing_support::ChildResult;
using testing_support::runCommand;
using testing_support::runInChild;

std::vector<int16_t> randomInt16(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    // Covers every int16 value from -32768 to 32767, so the narrowing below loses nothing.
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<int16_t> samples(count);
    for (int16_t& sample : samples) sample = int16_t(value(generator));
    return samples;
}

std::vector<float> randomFloats(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> samples(count);
    for (float& sample : samples) sample = value(generator);
    return samples;
}

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    // Keeps the low 8 bits of each 32-bit draw; mt19937 is fully specified, so one seed gives the
    // same bytes everywhere.
    for (uint8_t& byte : bytes) byte = uint8_t(generator());
    return bytes;
}

namespace {

std::string run(const std::vector<std::string>& argv) {
    // Only the out member is used and the exit status is not looked at, so a failing command
    // yields whatever it printed, often nothing.
    return runCommand(argv, {}, std::chrono::seconds(120)).out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) result.push_back(line);
    return result;
}

}  // namespace

namespace {

std::map<std::string, std::string> fieldsOf(const std::string& text) {
    std::map<std::string, std::string> fields;
    for (const std::string& line : lines(text)) {
        const size_t equals = line.find('=');
        // Splits at the first '=', so a value may itself hold '='. Lines without one are skipped,
        // and a repeated key keeps its last value.
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

}  // namespace

std::map<std::string, std::string> probeStream(const std::string& path, const std::string& stream) {
    return fieldsOf(run({"ffprobe", "-v", "error", "-select_streams", stream, "-show_streams", "-of",
                         "default=noprint_wrappers=1", path}));
}

std::map<std::string, std::string> probeFormat(const std::string& path) {
    return fieldsOf(run({"ffprobe", "-v", "error", "-show_format", "-of", "default=noprint_wrappers=1", path}));
}

std::map<std::string, int> streamCounts(const std::string& path) {
    std::map<std::string, int> counts;
    const std::string out =
        run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", path});
    for (const std::string& type : lines(out)) ++counts[type];
    return counts;
}

std::string decodeAudio(const std::string& path, const std::string& rawFormat) {
    return run({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", rawFormat, "-"});
}

std::string decodePictures(const std::string& path) {
    // passthrough passes each frame on as stored, neither duplicating nor dropping any to fit a
    // frame rate.
    return run({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-vsync", "passthrough", "-f", "rawvideo",
                "-pix_fmt", "rgb24", "-"});
}

std::vector<PictureTime> pictureTimes(const std::string& path) {
    std::vector<PictureTime> times;
    const std::string out = run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "frame=pts_time,pkt_duration_time", "-of", "csv=p=0", path});
    for (const std::string& line : lines(out)) {
        PictureTime time;
        // Accepting one conversion keeps a picture whose duration is missing or N/A; its duration
        // then stays 0.
        if (std::sscanf(line.c_str(), "%lf,%lf", &time.start, &time.duration) >= 1) times.push_back(time);
    }
    return times;
}

ChildResult runWithoutWriteAccess(const std::string& folder, const std::function<int()>& body) {
    // Write is removed for everyone before the child starts, and afterwards 0755 is set, not the
    // mode the folder had before.
    chmod(folder.c_str(), 0555);
    ChildResult result = runInChild([&] {
        constexpr uid_t kNobody = 65534;
        // Root ignores mode bits, so the child drops supplementary groups, then the group, then
        // the user. setgid must come before setuid, while root privilege remains. Exit status 90
        // marks a failed drop.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            return 90;
        return body();
    });
    chmod(folder.c_str(), 0755);
    return result;
}

ChildResult runWithFileSizeLimit(uint64_t bytes, const std::function<int()>& body) {
    return runInChild([&] {
        // With SIGXFSZ ignored, a write past the limit returns EFBIG instead of ending the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits are both set to bytes; 91 marks a refused setrlimit.
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 91;
        return body();
    });
}

}  // namespace writers_testing

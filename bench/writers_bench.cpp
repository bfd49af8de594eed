// writers_bench [ROUNDS] [.mkv|.mp4]
//
// How fast the writers go. A render: 60 s of sound (random bytes as 16-bit
// stereo at 44100 Hz, handed over a tenth of a second at a time) with a new
// 480 x 240 picture of random pixels every 2.6 s (the default window's pace)
// and every 0.65 s (four times as many), written to .mkv and to .mp4 in a
// new temporary folder under /tmp; each prints its speed as a multiple of
// real time (60 s over the time from Open to the end of Finish) for ROUNDS
// rounds (default 5), then the median and range, and the median of 60 s
// over the processor time used (all threads), which other work on a shared
// machine disturbs less.
//
// With an extension, only the renders to that container run.
//
// A recording: 600 s of sound written to WAV in blocks of 256 frames (one
// sound-card buffer), by the sound file writer (the header rewritten once a
// second) and by libsndfile alone with its header rewritten after every
// write, and with no rewriting at all, in turns; prints each one's median time.
// The folder is removed at the end.
#include "bench_support.h"
#include "sound_file_writer.h"
#include "video_file_writer.h"

#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace bench_support;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100, kChannels = 2, kWidth = 480, kHeight = 240;
constexpr int kRenderSeconds = 60, kRecordSeconds = 600;
constexpr size_t kSoundBlockFrames = kRate / 10, kRecordBlockFrames = 256;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& what, const std::string& reason) {
    std::fprintf(stderr, "writers_bench: %s: %s\n", what.c_str(), reason.c_str());
    std::exit(1);
}

template <typename Value>
std::vector<Value> randomValues(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<Value> values(count);
    for (Value& value : values) value = Value(generator());
    return values;
}

struct Render {
    const char* extension;
    double pictureSeconds;
};

// One render from Open to the end of Finish.
Speed renderOnce(const std::string& path, const Render& render, const std::vector<int16_t>& sound,
                  const std::vector<std::vector<uint8_t>>& pictures) {
    const auto start = Clock::now();
    const double processorStart = processorSeconds(RUSAGE_SELF);
    VideoFileWriter writer;
    std::string reason;
    if (!writer.Open(path, {kWidth, kHeight, {kRate, kChannels, DeviceSample::Int16}}, reason,
                     ExistingFile::Replace))
        fail(path, reason);
    const size_t totalFrames = sound.size() / kChannels;
    const auto pictureFrames = int64_t(render.pictureSeconds * kRate);
    size_t nextPicture = 0;
    for (size_t done = 0; done < totalFrames; done += kSoundBlockFrames) {
        while (int64_t(nextPicture) * pictureFrames <= int64_t(done)) {
            const std::vector<uint8_t>& pixels = pictures[nextPicture % pictures.size()];
            if (!writer.AddPicture(pixels.data(), kWidth * 4, int64_t(nextPicture) * pictureFrames, reason))
                fail(path, reason);
            ++nextPicture;
        }
        const size_t frames = std::min(kSoundBlockFrames, totalFrames - done);
        if (!writer.AddSound(&sound[done * kChannels], frames, reason)) fail(path, reason);
    }
    if (!writer.Finish(reason)) fail(path, reason);
    const double processor = processorSeconds(RUSAGE_SELF) - processorStart;
    return {kRenderSeconds / secondsSince(start), kRenderSeconds / processor};
}

void benchRenders(const std::string& folder, int rounds, const std::string& only) {
    const auto sound = randomValues<int16_t>(size_t(kRenderSeconds) * kRate * kChannels, 1);
    std::vector<std::vector<uint8_t>> pictures;
    for (uint32_t i = 0; i < uint32_t(kRenderSeconds / 0.65) + 2; ++i)
        pictures.push_back(randomValues<uint8_t>(size_t(kWidth) * kHeight * 4, 100 + i));
    const Render renders[] = {{".mkv", 2.6}, {".mkv", 0.65}, {".mp4", 2.6}, {".mp4", 0.65}};
    std::printf("render: %d s of 16-bit stereo sound at %d Hz, %d x %d random pictures; speed x real time\n",
                kRenderSeconds, kRate, kWidth, kHeight);
    for (const Render& render : renders) {
        if (!only.empty() && only != render.extension) continue;
        const std::string path = folder + "/render" + render.extension;
        std::printf("  %s, a picture every %.2f s:", render.extension, render.pictureSeconds);
        printSpeedRounds(rounds, [&] { return renderOnce(path, render, sound, pictures); }, path);
    }
}

enum class HeaderUpdates { WriterOnceASecond, LibraryAfterEveryWrite, None };

double recordOnce(const std::string& path, HeaderUpdates updates, const std::vector<int16_t>& block) {
    const auto start = Clock::now();
    const size_t blocks = size_t(kRecordSeconds) * kRate / kRecordBlockFrames;
    std::string reason;
    if (updates == HeaderUpdates::WriterOnceASecond) {
        // The round before left its file: a new one is written directly, as a
        // recording under a new name is.
        std::filesystem::remove(path);
        SoundFileWriter writer;
        if (!writer.Open(path, {kRate, kChannels, DeviceSample::Int16}, reason)) fail(path, reason);
        for (size_t i = 0; i < blocks; ++i)
            if (!writer.Write(block.data(), kRecordBlockFrames, reason)) fail(path, reason);
        if (!writer.Close(reason)) fail(path, reason);
    } else {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = kChannels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!file) fail(path, sf_strerror(nullptr));
        if (updates == HeaderUpdates::LibraryAfterEveryWrite)
            sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
        for (size_t i = 0; i < blocks; ++i)
            if (sf_writef_short(file, block.data(), kRecordBlockFrames) != sf_count_t(kRecordBlockFrames))
                fail(path, sf_strerror(file));
        if (sf_close(file) != 0) fail(path, "cannot close");
    }
    return secondsSince(start) * 1000;
}

void benchRecordings(const std::string& folder, int rounds) {
    const auto block = randomValues<int16_t>(kRecordBlockFrames * kChannels, 2);
    const char* names[] = {"the writer, header once a second", "libsndfile, header after every write",
                           "libsndfile, no header updates"};
    std::vector<double> times[3];
    for (int round = 0; round < rounds; ++round)
        for (int kind = 0; kind < 3; ++kind)
            times[kind].push_back(recordOnce(folder + "/record.wav", HeaderUpdates(kind), block));
    std::printf("record: %d s of 16-bit stereo sound to WAV in blocks of %zu frames; milliseconds\n",
                kRecordSeconds, kRecordBlockFrames);
    for (int kind = 0; kind < 3; ++kind) {
        const auto [fastest, slowest] = std::minmax_element(times[kind].begin(), times[kind].end());
        std::printf("  %-38s median %6.1f, range %6.1f to %6.1f\n", names[kind], median(times[kind]), *fastest,
                    *slowest);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QuietVideoLibraries();
    char pattern[] = "/tmp/writers_bench.XXXXXX";
    if (!mkdtemp(pattern)) fail("mkdtemp", "cannot make the folder");
    const std::string folder = pattern;
    const std::string only = argc > 2 ? argv[2] : "";
    benchRenders(folder, rounds, only);
    if (only.empty()) benchRecordings(folder, rounds);
    std::filesystem::remove_all(folder);
    return 0;
}

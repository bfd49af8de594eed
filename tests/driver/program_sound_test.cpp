// How the bytes are heard, end to end on the real program: each sample format,
// channel count and rate, the volume, and the keys that change the format and
// the volume while play goes on. The private sound server's device takes the
// program's samples in their own format (16-bit or float), so that nothing
// converts them on the way, and its recording is compared with sox's
// conversion of the same bytes. And the start of play on a sound server in
// its stock set-up, whose sink wakes slowly.
#include "byte_stream.h"
#include "program_run.h"
#include "sample_check.h"
#include "sox_oracle.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

using namespace program_testing;
using namespace std::chrono_literals;

namespace {

const SinkFormat kInt16Sink{"s16le", 44100, 2};
const SinkFormat kFloatSink{"float32le", 44100, 2};

// A tree of four files whose middle two play `stream`, cut at `cut`: the
// first and last are never played.
void makeTree(const TempDir& tree, const std::string& stream, size_t cut) {
    const std::vector<std::string> order = makeFiles(tree, 4);
    writeFile(order[0], patternedBytes(1000, 90));
    writeFile(order[1], stream.substr(0, cut));
    writeFile(order[2], stream.substr(cut));
    writeFile(order[3], patternedBytes(1000, 91));
}

// Runs the program on `tree` to the end of its list; the recording, decoded.
std::vector<double> playToTheEnd(const TempDir& tree, const RunSetup& setup, std::chrono::seconds timeout = 30s) {
    ProgramRun run(tree.path(), setup);
    EXPECT_EQ(run.waitExit(timeout), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
    return decodeSamples(run.recording(), setup.sink.sampleFormat);
}

bool isFloatFormat(const std::string& name) { return name.rfind("FLOAT", 0) == 0; }

// Where the stream's bytes, read as floats of `bytes` bytes, are NaN: sox
// reads those as full scale, the program hears them as silence.
void silenceTheNaNs(const std::string& stream, const std::string& name, std::vector<double>& expected) {
    const size_t bytes = name.rfind("FLOAT64", 0) == 0 ? 8 : 4;
    const bool bigEndian = name.substr(name.size() - 2) == "BE";
    for (size_t i = 0; i < expected.size() && (i + 1) * bytes <= stream.size(); ++i) {
        unsigned char sample[8];
        for (size_t b = 0; b < bytes; ++b) sample[b] = uint8_t(stream[i * bytes + (bigEndian ? bytes - 1 - b : b)]);
        double value;
        if (bytes == 4) {
            float single;
            std::memcpy(&single, sample, 4);
            value = single;
        } else {
            std::memcpy(&value, sample, 8);
        }
        if (std::isnan(value)) expected[i] = 0;
    }
}

std::string describe(const SampleCheck& check) {
    return check.problem + " (heard " + std::to_string(check.framesHeard) + " frames)";
}

}  // namespace

// Every format the device takes as 16-bit samples is heard exactly as sox
// converts it; the wider ones reach a float device within one least
// significant bit. The stream's frames straddle the two files, so a frame
// cut by a file's end must go on in the next.
TEST(ProgramFormats, EachFormatIsHeardAsSoxConvertsTheSameBytes) {
    struct Row {
        const char* format;
        size_t bytesPerSample;
        SinkFormat sink;
    };
    const Row rows[] = {
        {"U8", 1, kInt16Sink},        {"S8", 1, kInt16Sink},       {"S16_LE", 2, kInt16Sink},
        {"U16_BE", 2, kInt16Sink},    {"MU_LAW", 1, kInt16Sink},   {"A_LAW", 1, kInt16Sink},
        {"S24_3LE", 3, kFloatSink},   {"S32_BE", 4, kFloatSink},   {"FLOAT_LE", 4, kFloatSink},
        {"FLOAT64_BE", 8, kFloatSink},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        const size_t frameBytes = 2 * row.bytesPerSample;
        const std::string stream = patternedBytes(44100 * frameBytes, 7);
        TempDir tree;
        makeTree(tree, stream, stream.size() / 2 + frameBytes / 2 + 1);
        const std::vector<double> recorded = playToTheEnd(tree, RunSetup{{"-f", row.format}, row.sink});
        std::vector<double> expected = soxSamples(stream, row.format, 2, row.sink.sampleFormat);
        ASSERT_EQ(expected.size(), stream.size() / row.bytesPerSample);
        if (isFloatFormat(row.format)) silenceTheNaNs(stream, row.format, expected);
        const Closeness closeness = row.sink.sampleFormat == "s16le" ? Closeness{} : kWithinOneLsb;
        const SampleCheck check = checkSamples(expected, recorded, 2, StreamEnd::PaddedTail, closeness);
        EXPECT_TRUE(check.ok) << describe(check);
        EXPECT_EQ(check.oddSilenceRuns, 0u);
    }
}

// Bytes that read as NaNs, infinities, huge and tiny floats: the run plays
// to its end, NaN as silence and everything beyond full scale as full scale.
TEST(ProgramFormats, NaNsInfinitiesAndHugeFloatsPlayAsSilenceOrFullScale) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    // Each value the test writes, and what must be heard of it.
    const std::pair<double, double> values[] = {
        {nan, 0},       {-nan, 0},     {inf, 1},         {-inf, -1},     {1e30, 1},          {-1e30, -1},
        {1.5, 1},       {-2.0, -1},    {1.0, 1},         {-1.0, -1},     {0.5, 0.5},         {-0.25, -0.25},
        {0.0, 0},       {1.0 / 1024, 1.0 / 1024},       {0x1p-140, 0x1p-140},               {3e38, 1},
    };
    struct Row {
        const char* format;
        size_t bytes;
        bool bigEndian;
    };
    for (const Row& row : {Row{"FLOAT_LE", 4, false}, Row{"FLOAT64_BE", 8, true}}) {
        SCOPED_TRACE(row.format);
        std::string stream;
        std::vector<double> expected;
        for (int repeat = 0; repeat < 6000; ++repeat) {
            for (const auto& [value, heard] : values) {
                unsigned char sample[8];
                if (row.bytes == 4) {
                    const float single = float(value);
                    std::memcpy(sample, &single, 4);
                } else {
                    std::memcpy(sample, &value, 8);
                }
                // A NaN with a payload of its own, and a signalling one, now and then.
                if (std::isnan(value) && repeat % 3 == 1) sample[0] ^= 0x5A;
                if (row.bigEndian) std::reverse(sample, sample + row.bytes);
                stream.append(reinterpret_cast<const char*>(sample), row.bytes);
                expected.push_back(heard);
            }
        }
        TempDir tree;
        makeTree(tree, stream, stream.size() / 3);
        const std::vector<double> recorded = playToTheEnd(tree, RunSetup{{"--format", row.format}, kFloatSink});
        ASSERT_FALSE(recorded.empty());
        const double loudest = std::fabs(*std::max_element(recorded.begin(), recorded.end(), [](double a, double b) {
            return std::fabs(a) < std::fabs(b);
        }));
        EXPECT_LE(loudest, 1.0);
        const SampleCheck check = checkSamples(expected, recorded, 2, StreamEnd::PaddedTail);
        EXPECT_TRUE(check.ok) << describe(check);
    }
}

// ---- channels and rate ----

// A mono device holds each sample of a mono stream once; at 22,050 Hz, or
// at 8000 Hz in one channel of U8, the files are read at that byte rate, so
// four seconds of sound take four seconds to play, with a device or with the
// clock that stands in for a missing one.
TEST(ProgramChannelsAndRate, EachSampleIsHeardOnceAtTheByteRateAskedFor) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        const char* format;
        size_t bytesPerSample;
        int channels;
        SinkFormat sink;
        Sound sound;
    };
    const Row rows[] = {
        {"S16_LE mono", {"-c", "1", "-f", "s16_le"}, "S16_LE", 2, 1, {"s16le", 44100, 1}, Sound::Device},
        {"22050 Hz", {"-r", "22050"}, "S16_BE", 2, 2, {"s16le", 22050, 2}, Sound::Device},
        {"U8 mono at 8000 Hz", {"-fU8", "--channels=1", "--rate", "8000"}, "U8", 1, 1, {"s16le", 8000, 1},
         Sound::Device},
        {"22050 Hz without a device", {"-r", "22050"}, "S16_BE", 2, 2, {"s16le", 22050, 2}, Sound::NoDevice},
        {"U8 mono at 8000 Hz without a device", {"-f", "U8", "-c", "1", "-r", "8000"}, "U8", 1, 1,
         {"s16le", 8000, 1}, Sound::NoDevice},
    };
    constexpr double kSeconds = 4;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t frameBytes = row.bytesPerSample * size_t(row.channels);
        const std::string stream = patternedBytes(size_t(kSeconds * row.sink.rate) * frameBytes, 11);
        TempDir tree;
        makeTree(tree, stream, stream.size() / 2 + 1);
        ProgramRun run(tree.path(), RunSetup{row.options, row.sink, row.sound});
        ASSERT_EQ(run.waitExit(30s), std::optional<int>(1));
        const double took = run.secondsSinceStart();
        // At twice the byte rate the run would end within about three seconds.
        EXPECT_GT(took, kSeconds);
        EXPECT_LT(took, kSeconds + 8);
        if (row.sound == Sound::NoDevice) continue;
        EXPECT_EQ(run.err(), "");
        const std::vector<double> expected = soxSamples(stream, row.format, row.channels, "s16le");
        const std::vector<double> recorded = decodeSamples(run.recording(), "s16le");
        const SampleCheck check = checkSamples(expected, recorded, size_t(row.channels), StreamEnd::PaddedTail);
        EXPECT_TRUE(check.ok) << describe(check);
    }
}

// Without a device the clock plays the stream's end as the device would,
// a last frame cut short included, and the run ends.
TEST(ProgramChannelsAndRate, WithoutADeviceAStreamEndingInPartOfAFrameIsPlayedToItsEnd) {
    TempDir tree;
    const std::string stream = patternedBytes(176400 + 3, 12);
    makeTree(tree, stream, 1001);
    ProgramRun run(tree.path(), RunSetup{{}, kInt16Sink, Sound::NoDevice});
    EXPECT_EQ(run.waitExit(15s), std::optional<int>(1)) << "the run did not end";
    EXPECT_GT(run.secondsSinceStart(), 1.0);
}

// ---- the volume ----

// Linear amplitude: at 50 each sample is within 1 of half its value at 100,
// in 16-bit and float formats alike.
TEST(ProgramVolume, FiftyPercentHalvesEverySample) {
    struct Row {
        const char* format;
        size_t bytesPerSample;
        SinkFormat sink;
        Closeness closeness;
    };
    const Row rows[] = {
        {"S16_BE", 2, kInt16Sink, {1, 0}},
        {"MU_LAW", 1, kInt16Sink, {1, 0}},
        {"FLOAT_LE", 4, kFloatSink, kWithinOneLsb},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        const std::string stream = patternedBytes(44100 * 2 * row.bytesPerSample, 13);
        TempDir tree;
        makeTree(tree, stream, stream.size() / 2);
        const std::vector<double> recorded =
            playToTheEnd(tree, RunSetup{{"-f", row.format, "--volume", "50"}, row.sink});
        std::vector<double> expected = soxSamples(stream, row.format, 2, row.sink.sampleFormat);
        ASSERT_FALSE(expected.empty());
        if (isFloatFormat(row.format)) silenceTheNaNs(stream, row.format, expected);
        for (double& sample : expected) sample /= 2;
        const SampleCheck check = checkSamples(expected, recorded, 2, StreamEnd::PaddedTail, row.closeness);
        EXPECT_TRUE(check.ok) << describe(check);
    }
}

// ---- keys that change how the bytes are heard while play goes on ----

namespace {

// One way the stream may be heard: how many of its bytes make a frame, and
// the samples that `frames` frames from a byte offset give (fewer where the
// stream, or what the test worked out of it, ends).
struct Hearing {
    std::string name;
    size_t frameBytes;
    std::function<std::vector<double>(size_t offset, size_t frames)> samples;
};

struct Walk {
    bool ok = false;
    std::string problem;
    std::vector<size_t> changedAt;  // the recording frame where each hearing after the first began
    size_t streamBytesHeard = 0;
};

bool heardAs(const Hearing& hearing, size_t offset, const std::vector<double>& recorded, size_t at, size_t frames,
             size_t channels, Closeness closeness) {
    const std::vector<double> expected = hearing.samples(offset, frames);
    return expected.size() == frames * channels &&
           framesMatch(expected, 0, recorded, at, frames, channels, closeness);
}

// The program was quit within a device buffer: some of its frames, then
// silence to the recording's end.
bool endsInCutBuffer(const Hearing& hearing, size_t offset, const std::vector<double>& recorded, size_t at,
                     size_t channels, Closeness closeness) {
    size_t frames = 0;
    while (frames < kBufferFrames &&
           heardAs(hearing, offset + frames * hearing.frameBytes, recorded, at + frames, 1, channels, closeness))
        ++frames;
    for (size_t i = (at + frames) * channels; i < recorded.size(); ++i)
        if (recorded[i] != 0) return false;
    return true;
}

// Follows the recording through `hearings` in order: each device buffer is
// the stream's next frames as the current hearing gives them or, from some
// buffer on, as the next one does, with only silence between buffers. So
// nothing of the stream is lost or heard twice where the hearing changes.
Walk walkHearings(const std::vector<Hearing>& hearings, const std::vector<double>& recorded, size_t channels,
                  Closeness closeness) {
    Walk walk;
    const size_t recordedFrames = recorded.size() / channels;
    size_t at = 0, offset = 0, current = 0;
    bool started = false;
    while (at < recordedFrames) {
        if (heardAs(hearings[current], offset, recorded, at, kBufferFrames, channels, closeness)) {
            started = true;
            at += kBufferFrames;
            offset += kBufferFrames * hearings[current].frameBytes;
        } else if (started && current + 1 < hearings.size() &&
                   heardAs(hearings[current + 1], offset, recorded, at, kBufferFrames, channels, closeness)) {
            walk.changedAt.push_back(at);
            ++current;
        } else if (frameIsSilent(recorded, at, channels)) {
            ++at;
        } else if (started && endsInCutBuffer(hearings[current], offset, recorded, at, channels, closeness)) {
            break;
        } else {
            walk.problem = "recording frame " + std::to_string(at) + " is not stream byte " + std::to_string(offset) +
                           " as " + hearings[current].name +
                           (current + 1 < hearings.size() ? " nor as " + hearings[current + 1].name : "");
            return walk;
        }
    }
    walk.streamBytesHeard = offset;
    walk.ok = started;
    if (!started) walk.problem = "the stream's start was never heard";
    return walk;
}

// Waits until the recording so far has been heard through `hearings` to
// their start and then `changes` changes; "" then, else the walk's problem
// (or that the change was not heard) at the deadline. A press is made once
// the one before it has been heard, so that each hearing is in the recording.
std::string waitUntilHeardAs(ProgramRun& run, const std::vector<Hearing>& hearings, size_t changes,
                             const std::string& sampleFormat, Closeness closeness) {
    Walk walk;
    const bool heard = waitUntil(
        [&] {
            walk = walkHearings(hearings, decodeSamples(run.recordedSoFar(), sampleFormat), 2, closeness);
            return walk.ok && walk.changedAt.size() >= changes;
        },
        kPatience, 100ms);
    if (heard) return "";
    return walk.problem.empty() ? "heard " + std::to_string(walk.changedAt.size()) + " changes" : walk.problem;
}

// Seconds from each press (the recorder's length when it was made) to the
// change heard.
std::vector<double> delaysHeard(const std::vector<size_t>& pressedAt, const std::vector<size_t>& changedAt, int rate) {
    std::vector<double> delays;
    for (size_t i = 0; i < pressedAt.size() && i < changedAt.size(); ++i)
        delays.push_back((double(changedAt[i]) - double(pressedAt[i])) / rate);
    return delays;
}

// Polls the window's title until it holds (or, with `holds` false, lacks)
// `text`; "" then, else the last title read at the deadline.
std::string titleProblem(ProgramRun& run, const std::string& text, bool holds) {
    std::string title;
    const bool told =
        waitForTitle(run, [&](const std::string& t) { return (t.find(text) != std::string::npos) == holds; }, title);
    return told ? "" : "the title: " + title;
}

// The stream as signed 16-bit big-endian stereo at `percent` of full volume.
Hearing int16AtVolume(const std::string& stream, int percent) {
    return Hearing{"S16_BE at " + std::to_string(percent) + "%", 4, [&stream, percent](size_t offset, size_t frames) {
                       std::vector<double> samples;
                       for (size_t i = offset; i + 1 < stream.size() && i < offset + frames * 4; i += 2) {
                           const int16_t full = int16_t(uint8_t(stream[i]) << 8 | uint8_t(stream[i + 1]));
                           samples.push_back(full * percent / 100.0);
                       }
                       return samples;
                   }};
}

}  // namespace

// 9 turns the volume down, m mutes (the sound goes on, silent) and unmutes
// to the volume before, 0 turns it up: each from a device buffer on, within
// a few tenths of a second of the press, and the title tells it.
TEST(ProgramVolumeKeys, NineZeroAndMChangeTheVolumeWithinAFewTenthsOfASecond) {
    LongTreeRun playing(20);
    ProgramRun& run = playing.run;
    const std::string& stream = playing.stream;
    ASSERT_TRUE(playing.started());
    struct Press {
        const char* key;
        int heard;
        const char* title;  // what the title then ends with; "" for nothing of the volume
    };
    const Press presses[] = {{"9", 90, " - vol 90%"}, {"m", 0, " - muted"}, {"m", 90, " - vol 90%"}, {"0", 100, ""}};
    std::vector<size_t> pressedAt;
    std::vector<Hearing> hearings{int16AtVolume(stream, 100)};
    ASSERT_EQ(waitUntilHeardAs(run, hearings, 0, "s16le", Closeness{1, 0}), "") << "the sound never began";
    for (const Press& press : presses) {
        SCOPED_TRACE(press.key);
        pressedAt.push_back(run.recordedBytes() / 4);
        ASSERT_TRUE(run.x().sendKeys(run.window(), {press.key}));
        hearings.push_back(int16AtVolume(stream, press.heard));
        const std::string shown = *press.title ? press.title : " - vol";
        EXPECT_EQ(titleProblem(run, shown, *press.title != 0), "");
        ASSERT_EQ(waitUntilHeardAs(run, hearings, hearings.size() - 1, "s16le", Closeness{1, 0}), "")
            << "the press was not heard";
    }
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    const Walk walk = walkHearings(hearings, decodeSamples(run.recording(), "s16le"), 2, Closeness{1, 0});
    EXPECT_TRUE(walk.ok) << walk.problem;
    ASSERT_EQ(walk.changedAt.size(), 4u) << "not every press was heard";
    for (double delay : delaysHeard(pressedAt, walk.changedAt, 44100)) {
        std::printf("a volume key heard after %.3f s\n", delay);
        EXPECT_GT(delay, 0);
        // The device holds 0.2 s; a busy machine may add a few tenths more
        // before the key reaches the program.
        EXPECT_LT(delay, 0.6);
    }
}

namespace {

// sox's value for every code of a one- or two-byte format, indexed by the
// code as its bytes stand in the stream, first byte high.
std::vector<double> soxCodeTable(const std::string& format, size_t bytesPerSample) {
    std::string codes;
    for (uint32_t code = 0; code < (1u << (8 * bytesPerSample)); ++code) {
        if (bytesPerSample == 2) codes += char(code >> 8);
        codes += char(code & 0xFF);
    }
    return soxSamples(codes, format, 1, "float32le");
}

Hearing codeTableHearing(const std::string& format, size_t bytesPerSample, const std::string& stream) {
    auto table = std::make_shared<std::vector<double>>(soxCodeTable(format, bytesPerSample));
    EXPECT_EQ(table->size(), size_t(1) << (8 * bytesPerSample)) << format;
    return Hearing{format, 2 * bytesPerSample, [&stream, table, bytesPerSample](size_t offset, size_t frames) {
                       std::vector<double> samples;
                       const size_t end = std::min(stream.size(), offset + frames * 2 * bytesPerSample);
                       for (size_t i = offset; i + bytesPerSample <= end; i += bytesPerSample) {
                           size_t code = uint8_t(stream[i]);
                           if (bytesPerSample == 2) code = code << 8 | uint8_t(stream[i + 1]);
                           samples.push_back((*table)[code]);
                       }
                       return samples;
                   }};
}

// FLOAT_BE by sox, from each of the four byte offsets a sample may start at,
// over the stream's first `length` bytes; NaN is silence.
Hearing floatBigEndianHearing(const std::string& stream, size_t length) {
    auto byStart = std::make_shared<std::vector<std::vector<double>>>();
    for (size_t start = 0; start < 4; ++start) {
        const std::string part = stream.substr(start, (length - start) / 4 * 4);
        byStart->push_back(soxSamples(part, "FLOAT_BE", 1, "float32le"));
        silenceTheNaNs(part, "FLOAT_BE", byStart->back());
    }
    return Hearing{"FLOAT_BE", 8, [byStart](size_t offset, size_t frames) {
                       const std::vector<double>& samples = (*byStart)[offset % 4];
                       const size_t first = offset / 4, end = std::min(samples.size(), first + frames * 2);
                       if (first >= end) return std::vector<double>{};
                       return std::vector<double>(samples.begin() + long(first), samples.begin() + long(end));
                   }};
}

}  // namespace

// Each press of e moves to the next format of the cycle, heard from a device
// buffer on, soon after the press, and shown in the title. The change to and
// from FLOAT_BE opens the device again for floats and back: there the old
// format plays out first and silence may come between, but again no byte of
// the stream is lost or heard twice. A float device records the 16-bit
// formats exactly, so one recording holds them all.
TEST(ProgramFormatKey, ECyclesThroughTheFormatsEachHeardAndShown) {
    TempDir tree;
    const std::string stream = makeLongTree(tree, 20);
    struct Step {
        const char* format;
        size_t bytesPerSample;
    };
    const Step cycle[] = {{"S16_BE", 2}, {"S16_LE", 2}, {"U8", 1}, {"S8", 1}, {"MU_LAW", 1}, {"A_LAW", 1},
                          {"FLOAT_BE", 4}, {"S16_BE", 2}};
    std::vector<Hearing> hearings;
    for (const Step& step : cycle)
        hearings.push_back(step.bytesPerSample == 4 ? floatBigEndianHearing(stream, 3000000)
                                                    : codeTableHearing(step.format, step.bytesPerSample, stream));

    ProgramRun run(tree.path(), RunSetup{{}, kFloatSink});
    ASSERT_NE(run.window(), 0u);
    ASSERT_EQ(waitUntilHeardAs(run, hearings, 0, "float32le", kWithinOneLsb), "") << "the sound never began";
    std::vector<size_t> pressedAt;
    for (size_t i = 1; i < std::size(cycle); ++i) {
        SCOPED_TRACE(cycle[i].format);
        pressedAt.push_back(run.recordedBytes() / 8);
        ASSERT_TRUE(run.x().sendKeys(run.window(), {"e"}));
        const bool isDefault = i + 1 == std::size(cycle);
        const std::string shown = isDefault ? " Hz" : std::string(" - ") + cycle[i].format + " stereo 44100 Hz";
        EXPECT_EQ(titleProblem(run, shown, !isDefault), "");
        ASSERT_EQ(waitUntilHeardAs(run, hearings, i, "float32le", kWithinOneLsb), "") << "the press was not heard";
    }
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"q"}));
    EXPECT_EQ(run.waitExit(1000ms), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
    const std::string recordingBytes = run.recording();
    const Walk walk = walkHearings(hearings, decodeSamples(recordingBytes, "float32le"), 2, kWithinOneLsb);
    EXPECT_TRUE(walk.ok) << walk.problem;
    ASSERT_EQ(walk.changedAt.size(), std::size(cycle) - 1) << "not every press was heard";
    const std::vector<double> delays = delaysHeard(pressedAt, walk.changedAt, 44100);
    for (size_t i = 0; i < delays.size(); ++i) {
        std::printf("%s heard after %.3f s\n", cycle[i + 1].format, delays[i]);
        EXPECT_GT(delays[i], 0);
        // Opening the device again for floats and back takes longer: what
        // it held plays out first.
        const bool reopened = cycle[i].bytesPerSample == 4 || cycle[i + 1].bytesPerSample == 4;
        // The device holds 0.2 s; a busy machine may add a few tenths more
        // before the key reaches the program.
        EXPECT_LT(delays[i], reopened ? 1.0 : 0.6);
    }
}

// ---- a sound server as a desktop runs it ----

namespace {

// The program's playback stream on the server; none while it has none there.
std::optional<ServerStream> streamOf(const SoundServer& server, pid_t pid) {
    for (const ServerStream& stream : server.streams())
        if (stream.pid == pid) return stream;
    return std::nullopt;
}

}  // namespace

// PulseAudio in its stock set-up, its null sink recorded by nobody: the sink
// takes a new stream's first sound up to 2 s after the stream starts (its
// idle timer), as a card woken from suspend is slow too. Ten starts with a
// window, the first waking the sink from suspend: none says the sound was
// lost, and each plays its sound from the first second on.
//
// What shows the sound from the first second, without recording the sink (a
// recorded sink wakes at once, which would hide the fault): soon after the
// window (a second on an idle machine, three allowed on a busy one), the
// program's stream is on the sink, not corked, and the sink runs; and that stream stays the one it plays on to the end, where a
// stream taken for lost is dropped and another opened two seconds later.
// The sink mixes the stream in once its idle timer runs out, as a card plays
// once it has woken; the program does not wait for it.
TEST(ProgramStockSoundServer, TenStartsWithAWindowPlayFromTheFirstSecondWithoutALostLine) {
    SoundServer server(SinkFormat{}, SoundServerKind::PulseAudio, SoundServerSetUp::Stock);
    XServer x;
    ASSERT_TRUE(x.ok());
    TempDir tree, files;
    makeLongTree(tree, 1.5);
    std::vector<std::string> env = x.clientEnv();
    for (const std::string& entry : server.clientEnv()) env.push_back(entry);
    ASSERT_TRUE(waitUntil([&] { return server.sinkState() == "SUSPENDED"; }, 10s, 100ms)) << server.sinkState();
    for (int start = 1; start <= 10; ++start) {
        SCOPED_TRACE("start " + std::to_string(start) + ", the sink " + server.sinkState());
        ProcessOptions options;
        options.env = env;
        options.stderrPath = files / ("err" + std::to_string(start));
        Process program({kProgram, tree.path()}, options);
        ASSERT_NE(x.findWindow("Noisebox"), 0u);
        // The library opens the device for a moment while it looks for
        // devices: the stream played on is the one seen, playing, on three
        // looks running. A second after the window on an idle machine; a
        // busy one may take longer to open it.
        std::optional<ServerStream> stream;
        int looks = 0;
        const bool playing = waitUntil(
            [&] {
                const std::optional<ServerStream> now = streamOf(server, program.pid());
                const bool same = now && stream && now->index == stream->index;
                stream = now;
                looks = now && !now->corked && server.sinkState() == "RUNNING" ? (same ? looks + 1 : 1) : 0;
                return looks >= 3;
            },
            3000ms);
        EXPECT_TRUE(playing) << (stream ? "the stream is there, " : "no stream, ") << "the sink "
                             << server.sinkState();
        std::optional<int> status;
        bool another = false;
        for (int look = 0; look < 100 && !(status = program.waitFor(100ms)); ++look) {
            const std::optional<ServerStream> now = streamOf(server, program.pid());
            another = another || (stream && now && now->index != stream->index);
        }
        EXPECT_EQ(status, std::optional<int>(1)) << "the run did not end within 10 s";
        EXPECT_FALSE(another) << "the stream was dropped and another opened";
        EXPECT_EQ(readFile(options.stderrPath), "");
    }
}

// Run as another user than the one whose home the environment names (as
// sudo -u does), with no sound server to reach: PulseAudio's client library
// cannot make its folders or read the cookie there, and starts a server of
// the user's own, which cannot read that home's PulseAudio settings. The
// library's lines come through the process's standard error stream; the
// server's straight through the descriptor it inherits. Neither reaches
// standard error: only the program's own line, that there is nothing to
// show or play.
TEST(ProgramOtherUser, PulseAudiosLinesAndItsServersStayOffStandardError) {
    if (findProgram("pulseaudio").empty()) GTEST_SKIP() << "PulseAudio is not installed";
    TempDir files;
    ASSERT_EQ(chmod(files.path().c_str(), 0755), 0);
    const std::string home = files / "home", settings = home + "/.config/pulse";
    ASSERT_EQ(runCommand({"mkdir", "-p", settings}).status, 0);
    writeFile(settings + "/daemon.conf", "; the home's own user's settings\n");
    writeFile(settings + "/cookie", std::string(256, 'c'));
    ASSERT_EQ(chmod(settings.c_str(), 0700), 0);
    // The client starts a server when none answers, as on a desktop that
    // does not start one at login.
    writeFile(files / "client.conf", "autospawn = yes\n");
    const std::string file = files / "file";
    writeFile(file, patternedBytes(1000, 1));
    std::vector<std::string> command = {kProgram, "--display", "none", file};
    if (geteuid() == 0) command.insert(command.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    else ASSERT_EQ(chmod(settings.c_str(), 0), 0);  // this user too may not read it
    const CommandResult run = runCommand(command,
                                         {"HOME=" + home, "XDG_RUNTIME_DIR=", "PULSE_SERVER=", "PULSE_RUNTIME_PATH=",
                                          "ALSA_CONFIG_PATH=", "DISPLAY=", "SDL_VIDEODRIVER=",
                                          "PULSE_CLIENTCONFIG=" + files / "client.conf"},
                                         60s);
    chmod(settings.c_str(), 0700);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "No display and no sound device: nothing to show or play\n");
    EXPECT_EQ(run.out, "");
}

// The sound server dies in the middle of play: the line that says so tells
// that the pictures go on only where they are shown.
TEST(ProgramSoundLost, TheLineSaysWhatGoesOnWithoutTheSound) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        const char* ending;
    };
    const Row rows[] = {
        {"a window", {}, "; showing the pictures only\n"},
        {"--display none", {"--display", "none"}, "; going on without sound\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir tree;
        makeLongTree(tree, 20);
        ProgramRun run(tree.path(), RunSetup{row.options});
        // The stream is there before PortAudio's start has returned: the
        // server goes once the device's sound is heard, so that it is lost
        // while playing rather than while starting.
        const auto heard = [&] {
            const std::string bytes = run.recordedSoFar();
            return bytes.find_first_not_of('\0') != std::string::npos;
        };
        ASSERT_TRUE(waitUntil(heard, 10s)) << "nothing was heard";
        run.sound().crash();
        ASSERT_TRUE(waitForErr(run, "\n", 2s)) << "nothing said the sound was lost";
        const std::string err = run.err();
        EXPECT_EQ(err.rfind("Sound output lost: ", 0), 0u) << err;
        ASSERT_GE(err.size(), std::strlen(row.ending));
        EXPECT_EQ(err.substr(err.size() - std::strlen(row.ending)), row.ending) << err;
    }
}

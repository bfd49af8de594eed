// How the bytes are heard, end to end on the real program: each sample format,
// channel count and rate, the volume, and the keys that change the format and
// the volume while play goes on. The private sound server's device takes the
// program's samples in their own format (16-bit or float), so that nothing
// converts them on the way, and its recording is compared with sox's
// conversion of the same bytes.
#include "byte_stream.h"
#include "program_run.h"
#include "sample_check.h"
#include "sox_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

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

RunSetup setupFor(const std::vector<std::string>& options, const SinkFormat& sink, Sound sound = Sound::Device) {
    RunSetup setup;
    setup.options = options;
    setup.sink = sink;
    setup.sound = sound;
    return setup;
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
        const std::vector<double> recorded = playToTheEnd(tree, setupFor({"-f", row.format}, row.sink));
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
        const std::vector<double> recorded = playToTheEnd(tree, setupFor({"--format", row.format}, kFloatSink));
        ASSERT_FALSE(recorded.empty());
        const double loudest = std::fabs(*std::max_element(recorded.begin(), recorded.end(), [](double a, double b) {
            return std::fabs(a) < std::fabs(b);
        }));
        EXPECT_LE(loudest, 1.0);
        const SampleCheck check = checkSamples(expected, recorded, 2, StreamEnd::PaddedTail);
        EXPECT_TRUE(check.ok) << describe(check);
    }
}

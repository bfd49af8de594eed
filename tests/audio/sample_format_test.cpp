// The sample format table and its conversion: every format on byte rows where
// faults hide (the sign bit, the unsigned middle, the extremes, both byte
// orders, NaN and infinities), with values from the formats' definitions and,
// for mu-law and A-law, from G.711's tables (which sox agrees with); the
// volume's scaling; and the e key's cycle.
#include "sample_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct ConversionRow {
    const char* format;
    std::vector<unsigned char> bytes;  // whole samples, one after another
    std::vector<double> heard;         // 16-bit values, or floats
};

// Converts a row's bytes at `volume` and returns the device samples as numbers.
std::vector<double> convert(const SampleFormat& format, const std::vector<unsigned char>& bytes, int volume) {
    const unsigned int count = unsigned(bytes.size() / format.bytesPerSample);
    std::vector<double> heard;
    if (format.device == DeviceSample::Int16) {
        std::vector<int16_t> device(count, 0x5555);
        ConvertSamples(format, bytes.data(), count, device.data(), volume);
        heard.assign(device.begin(), device.end());
    } else {
        std::vector<float> device(count, 99.0f);
        ConvertSamples(format, bytes.data(), count, device.data(), volume);
        heard.assign(device.begin(), device.end());
    }
    return heard;
}

void checkRows(const std::vector<ConversionRow>& rows, int volume = 100) {
    for (const ConversionRow& row : rows) {
        SCOPED_TRACE(std::string(row.format) + " at " + std::to_string(volume) + "%");
        const SampleFormat* format = FindSampleFormat(row.format);
        ASSERT_NE(format, nullptr);
        ASSERT_EQ(row.bytes.size() % format->bytesPerSample, 0u);
        const std::vector<double> heard = convert(*format, row.bytes, volume);
        ASSERT_EQ(heard.size(), row.heard.size());
        for (size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i], row.heard[i]) << "sample " << i;
    }
}

const double k2to23 = 8388608.0, k2to31 = 2147483648.0;

TEST(SampleConversion, IntegerFormatsKeepEveryValueAndCentreTheUnsignedOnes) {
    checkRows({
        // 8-bit samples are the top byte of a 16-bit one.
        {"S8", {0x00, 0x7F, 0x80, 0xFF, 0x01}, {0, 32512, -32768, -256, 256}},
        {"U8", {0x80, 0xFF, 0x00, 0x7F, 0x81}, {0, 32512, -32768, -256, 256}},
        {"S16_LE", {0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF}, {0x1234, -32768, 32767, -1}},
        {"S16_BE", {0x12, 0x34, 0x80, 0x00, 0x7F, 0xFF, 0xFF, 0xFE}, {0x1234, -32768, 32767, -2}},
        {"U16_LE", {0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0x34, 0x12}, {0, -32768, 32767, 0x1234 - 0x8000}},
        {"U16_BE", {0x80, 0x00, 0x00, 0x01, 0xFF, 0xFF}, {0, 1 - 32768, 32767}},
        // 24 and 32 bits become floats, full scale of their own width at 1.
        {"S24_3LE", {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF},
         {-1.0, (k2to23 - 1) / k2to23, 0.5, -1 / k2to23}},
        {"S24_3BE", {0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x01}, {-1.0, 0.5, 1 / k2to23}},
        {"S32_LE", {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F},
         {-1.0, 0.5, 1 / k2to31, double(float((k2to31 - 1) / k2to31))}},
        {"S32_BE", {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x00},
         {-1.0, 1 / k2to31, -0.5}},
    });
}

// The standard's values: mu-law's codes 0x00 and 0x80 are the loudest, 0x7F
// and 0xFF silence; A-law's 0xD5 and 0x55 are the quietest, 0xAA and 0x2A
// the loudest.
TEST(SampleConversion, CompandedFormatsFollowG711) {
    checkRows({
        {"MU_LAW", {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x81, 0x0F, 0xD5}, {-32124, 32124, 0, 0, -31100, 31100, -16764, 716}},
        {"A_LAW", {0xD5, 0x55, 0x80, 0x00, 0xAA, 0x2A, 0xFF, 0x7F}, {8, -8, 5504, -5504, 32256, -32256, 848, -848}},
    });
}

// Random bytes read as floats: NaN is silence, and nothing is ever louder
// than full scale, infinities and the largest values included.
TEST(SampleConversion, FloatsPlayNaNAsSilenceAndClampEverythingToFullScale) {
    checkRows({
        {"FLOAT_LE",
         {
             0x00, 0x00, 0x00, 0x3F,  // 0.5
             0x00, 0x00, 0x80, 0x3F,  // 1.0
             0x00, 0x00, 0x00, 0xC0,  // -2.0
             0x00, 0x00, 0x80, 0x7F,  // infinity
             0x00, 0x00, 0x80, 0xFF,  // -infinity
             0x00, 0x00, 0xC0, 0x7F,  // a quiet NaN
             0x01, 0x00, 0x80, 0xFF,  // a signalling NaN, sign bit set
             0xFF, 0xFF, 0x7F, 0x7F,  // the largest float
             0x01, 0x00, 0x00, 0x00,  // the smallest
         },
         {0.5, 1.0, -1.0, 1.0, -1.0, 0, 0, 1.0, std::ldexp(1.0, -149)}},
        {"FLOAT_BE", {0x3E, 0x80, 0x00, 0x00, 0x7F, 0xC0, 0x00, 0x00, 0xC1, 0x20, 0x00, 0x00}, {0.25, 0, -1.0}},
        {"FLOAT64_LE",
         {
             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x3F,  // 0.25
             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x7F,  // NaN
             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xFF,  // -infinity
             0x9C, 0x75, 0x00, 0x88, 0x3C, 0xE4, 0x37, 0x7E,  // 1e300
         },
         {0.25, 0, -1.0, 1.0}},
        {"FLOAT64_BE",
         {
             0xBF, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // -1.0
             0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 2.0
             0x3F, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0.0625
             0xFF, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,  // NaN
         },
         {-1.0, 1.0, 0.0625, 0}},
    });
}

// Linear amplitude: 50 halves each sample, 0 silences it, and 100 leaves
// every sample exactly as it was.
TEST(SampleConversion, VolumeScalesEachSampleAndFullVolumeLeavesItUntouched) {
    const std::vector<unsigned char> int16Bytes{0x7F, 0xFF, 0x80, 0x00, 0x00, 0x01, 0xFF, 0xFD};  // S16_BE
    const std::vector<unsigned char> floatBytes{0x3F, 0x00, 0x00, 0x00, 0xBF, 0x80, 0x00, 0x00};   // FLOAT_BE
    checkRows({{"S16_BE", int16Bytes, {32767, -32768, 1, -3}}, {"FLOAT_BE", floatBytes, {0.5, -1.0}}}, 100);
    checkRows({{"S16_BE", int16Bytes, {16383, -16384, 0, -1}}, {"FLOAT_BE", floatBytes, {0.25, -0.5}}}, 50);
    checkRows({{"S16_BE", int16Bytes, {0, 0, 0, 0}}, {"FLOAT_BE", floatBytes, {0, 0}}}, 0);
    checkRows({{"A_LAW", {0xAA}, {29030}}, {"FLOAT_BE", floatBytes, {0.5 * double(0.9f), -double(0.9f)}}}, 90);
}

TEST(SampleFormats, TheEKeyCyclesFromTheDefaultAndEntersTheCycleAtItsStart) {
    const char* expected[] = {"S16_LE", "U8", "S8", "MU_LAW", "A_LAW", "FLOAT_BE", "S16_BE", "S16_LE"};
    const SampleFormat* format = &DefaultSampleFormat();
    EXPECT_STREQ(format->name, "S16_BE");
    for (const char* name : expected) {
        format = &NextInCycle(*format);
        EXPECT_STREQ(format->name, name);
    }
    for (const char* outside : {"S24_3LE", "U16_BE", "FLOAT64_LE", "S32_BE"}) {
        SCOPED_TRACE(outside);
        EXPECT_STREQ(NextInCycle(*FindSampleFormat(outside)).name, "S16_BE");
    }
}

}  // namespace

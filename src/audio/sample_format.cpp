#include "sample_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// G.711's decoding tables: each 8-bit code as the 16-bit linear value the
// standard gives it (ITU-T G.711, mu-law and A-law, with the even bits of
// A-law codes inverted as sent on the line).
constexpr int16_t kMuLawToLinear[256] = {
    -32124, -31100, -30076, -29052, -28028, -27004, -25980, -24956,  // 0x00
    -23932, -22908, -21884, -20860, -19836, -18812, -17788, -16764,  // 0x08
    -15996, -15484, -14972, -14460, -13948, -13436, -12924, -12412,  // 0x10
    -11900, -11388, -10876, -10364,  -9852,  -9340,  -8828,  -8316,  // 0x18
     -7932,  -7676,  -7420,  -7164,  -6908,  -6652,  -6396,  -6140,  // 0x20
     -5884,  -5628,  -5372,  -5116,  -4860,  -4604,  -4348,  -4092,  // 0x28
     -3900,  -3772,  -3644,  -3516,  -3388,  -3260,  -3132,  -3004,  // 0x30
     -2876,  -2748,  -2620,  -2492,  -2364,  -2236,  -2108,  -1980,  // 0x38
     -1884,  -1820,  -1756,  -1692,  -1628,  -1564,  -1500,  -1436,  // 0x40
     -1372,  -1308,  -1244,  -1180,  -1116,  -1052,   -988,   -924,  // 0x48
      -876,   -844,   -812,   -780,   -748,   -716,   -684,   -652,  // 0x50
      -620,   -588,   -556,   -524,   -492,   -460,   -428,   -396,  // 0x58
      -372,   -356,   -340,   -324,   -308,   -292,   -276,   -260,  // 0x60
      -244,   -228,   -212,   -196,   -180,   -164,   -148,   -132,  // 0x68
      -120,   -112,   -104,    -96,    -88,    -80,    -72,    -64,  // 0x70
       -56,    -48,    -40,    -32,    -24,    -16,     -8,      0,  // 0x78
     32124,  31100,  30076,  29052,  28028,  27004,  25980,  24956,  // 0x80
     23932,  22908,  21884,  20860,  19836,  18812,  17788,  16764,  // 0x88
     15996,  15484,  14972,  14460,  13948,  13436,  12924,  12412,  // 0x90
     11900,  11388,  10876,  10364,   9852,   9340,   8828,   8316,  // 0x98
      7932,   7676,   7420,   7164,   6908,   6652,   6396,   6140,  // 0xA0
      5884,   5628,   5372,   5116,   4860,   4604,   4348,   4092,  // 0xA8
      3900,   3772,   3644,   3516,   3388,   3260,   3132,   3004,  // 0xB0
      2876,   2748,   2620,   2492,   2364,   2236,   2108,   1980,  // 0xB8
      1884,   1820,   1756,   1692,   1628,   1564,   1500,   1436,  // 0xC0
      1372,   1308,   1244,   1180,   1116,   1052,    988,    924,  // 0xC8
       876,    844,    812,    780,    748,    716,    684,    652,  // 0xD0
       620,    588,    556,    524,    492,    460,    428,    396,  // 0xD8
       372,    356,    340,    324,    308,    292,    276,    260,  // 0xE0
       244,    228,    212,    196,    180,    164,    148,    132,  // 0xE8
       120,    112,    104,     96,     88,     80,     72,     64,  // 0xF0
        56,     48,     40,     32,     24,     16,      8,      0,  // 0xF8
};
constexpr int16_t kALawToLinear[256] = {
     -5504,  -5248,  -6016,  -5760,  -4480,  -4224,  -4992,  -4736,  // 0x00
     -7552,  -7296,  -8064,  -7808,  -6528,  -6272,  -7040,  -6784,  // 0x08
     -2752,  -2624,  -3008,  -2880,  -2240,  -2112,  -2496,  -2368,  // 0x10
     -3776,  -3648,  -4032,  -3904,  -3264,  -3136,  -3520,  -3392,  // 0x18
    -22016, -20992, -24064, -23040, -17920, -16896, -19968, -18944,  // 0x20
    -30208, -29184, -32256, -31232, -26112, -25088, -28160, -27136,  // 0x28
    -11008, -10496, -12032, -11520,  -8960,  -8448,  -9984,  -9472,  // 0x30
    -15104, -14592, -16128, -15616, -13056, -12544, -14080, -13568,  // 0x38
      -344,   -328,   -376,   -360,   -280,   -264,   -312,   -296,  // 0x40
      -472,   -456,   -504,   -488,   -408,   -392,   -440,   -424,  // 0x48
       -88,    -72,   -120,   -104,    -24,     -8,    -56,    -40,  // 0x50
      -216,   -200,   -248,   -232,   -152,   -136,   -184,   -168,  // 0x58
     -1376,  -1312,  -1504,  -1440,  -1120,  -1056,  -1248,  -1184,  // 0x60
     -1888,  -1824,  -2016,  -1952,  -1632,  -1568,  -1760,  -1696,  // 0x68
      -688,   -656,   -752,   -720,   -560,   -528,   -624,   -592,  // 0x70
      -944,   -912,  -1008,   -976,   -816,   -784,   -880,   -848,  // 0x78
      5504,   5248,   6016,   5760,   4480,   4224,   4992,   4736,  // 0x80
      7552,   7296,   8064,   7808,   6528,   6272,   7040,   6784,  // 0x88
      2752,   2624,   3008,   2880,   2240,   2112,   2496,   2368,  // 0x90
      3776,   3648,   4032,   3904,   3264,   3136,   3520,   3392,  // 0x98
     22016,  20992,  24064,  23040,  17920,  16896,  19968,  18944,  // 0xA0
     30208,  29184,  32256,  31232,  26112,  25088,  28160,  27136,  // 0xA8
     11008,  10496,  12032,  11520,   8960,   8448,   9984,   9472,  // 0xB0
     15104,  14592,  16128,  15616,  13056,  12544,  14080,  13568,  // 0xB8
       344,    328,    376,    360,    280,    264,    312,    296,  // 0xC0
       472,    456,    504,    488,    408,    392,    440,    424,  // 0xC8
        88,     72,    120,    104,     24,      8,     56,     40,  // 0xD0
       216,    200,    248,    232,    152,    136,    184,    168,  // 0xD8
      1376,   1312,   1504,   1440,   1120,   1056,   1248,   1184,  // 0xE0
      1888,   1824,   2016,   1952,   1632,   1568,   1760,   1696,  // 0xE8
       688,    656,    752,    720,    560,    528,    624,    592,  // 0xF0
       944,    912,   1008,    976,    816,    784,    880,    848,  // 0xF8
};

// The sample's bytes as one unsigned number, most significant byte first.
uint64_t ReadBits(const unsigned char* bytes, unsigned int count, ByteOrder order) {
    uint64_t bits = 0;
    for (unsigned int i = 0; i < count; ++i) bits = bits << 8 | bytes[order == ByteOrder::Big ? i : count - 1 - i];
    return bits;
}

// An integer sample as a signed number of its own width; unsigned samples
// are centred on their middle value, which is silence.
int64_t IntegerValue(const SampleFormat& format, const unsigned char* bytes) {
    const int64_t half = int64_t(1) << (8 * format.bytesPerSample - 1);
    const int64_t bits = int64_t(ReadBits(bytes, format.bytesPerSample, format.order));
    if (format.encoding == Encoding::UnsignedInteger) return bits - half;
    return (bits ^ half) - half;  // the top bit is the sign
}

// A float sample as the device may take it: NaN is silence, and anything
// beyond full scale (infinities included) is full scale.
float FloatValue(const SampleFormat& format, const unsigned char* bytes) {
    const uint64_t bits = ReadBits(bytes, format.bytesPerSample, format.order);
    double value;
    if (format.bytesPerSample == 4) {
        const uint32_t narrow = uint32_t(bits);
        float single;
        std::memcpy(&single, &narrow, sizeof single);
        value = single;
    } else {
        std::memcpy(&value, &bits, sizeof value);
    }
    if (std::isnan(value)) return 0.0f;
    return float(std::clamp(value, -1.0, 1.0));
}

// The conversions below are chosen once a buffer, so that the loop over its
// samples does no more than it must: the device thread runs them for every
// buffer it plays.

void DecodeByTable(const int16_t (&table)[256], const unsigned char* raw, unsigned int count, int16_t* device) {
    for (unsigned int i = 0; i < count; ++i) device[i] = table[raw[i]];
}

// 8- and 16-bit integers: the sample's high byte, and its low byte (none for
// 8 bits, which take the high byte as every player widens them), with the
// top bit flipped for unsigned formats, whose middle value is silence.
void IntegersToInt16(const SampleFormat& format, const unsigned char* raw, unsigned int count, int16_t* device) {
    const unsigned int step = format.bytesPerSample;
    const unsigned int high = step == 2 && format.order == ByteOrder::Little ? 1 : 0;
    const unsigned int low = 1 - high;
    const uint16_t flip = format.encoding == Encoding::UnsignedInteger ? 0x8000 : 0;
    for (unsigned int i = 0; i < count; ++i, raw += step) {
        const unsigned int lowByte = step == 2 ? raw[low] : 0;
        device[i] = int16_t(uint16_t(raw[high] << 8 | lowByte) ^ flip);
    }
}

// 24- and 32-bit integers: full scale is the format's own, so a 24-bit
// sample is divided by 2^23.
void IntegersToFloat(const SampleFormat& format, const unsigned char* raw, unsigned int count, float* device) {
    const float scale = std::ldexp(1.0f, 1 - 8 * int(format.bytesPerSample));
    for (unsigned int i = 0; i < count; ++i, raw += format.bytesPerSample)
        device[i] = float(IntegerValue(format, raw)) * scale;
}

void FloatsToFloat(const SampleFormat& format, const unsigned char* raw, unsigned int count, float* device) {
    for (unsigned int i = 0; i < count; ++i, raw += format.bytesPerSample) device[i] = FloatValue(format, raw);
}

void ConvertToInt16(const SampleFormat& format, const unsigned char* raw, unsigned int count, int16_t* device,
                    int volumePercent) {
    if (format.encoding == Encoding::MuLaw) DecodeByTable(kMuLawToLinear, raw, count, device);
    else if (format.encoding == Encoding::ALaw) DecodeByTable(kALawToLinear, raw, count, device);
    else IntegersToInt16(format, raw, count, device);
    if (volumePercent == 100) return;
    for (unsigned int i = 0; i < count; ++i) device[i] = int16_t(int32_t(device[i]) * volumePercent / 100);
}

void ConvertToFloat(const SampleFormat& format, const unsigned char* raw, unsigned int count, float* device,
                    int volumePercent) {
    if (format.encoding == Encoding::Float) FloatsToFloat(format, raw, count, device);
    else IntegersToFloat(format, raw, count, device);
    if (volumePercent == 100) return;
    const float gain = float(volumePercent) / 100.0f;
    for (unsigned int i = 0; i < count; ++i) device[i] *= gain;
}

}  // namespace

const SampleFormat* FindSampleFormat(std::string_view name) {
    for (const SampleFormat& format : kSampleFormats)
        if (name == format.name) return &format;
    return nullptr;
}

const SampleFormat& DefaultSampleFormat() { return *FindSampleFormat(kDefaultFormatName); }

const SampleFormat& NextInCycle(const SampleFormat& current) {
    const auto at = std::find_if(std::begin(kFormatCycle), std::end(kFormatCycle),
                                 [&](const char* name) { return current.name == std::string_view(name); });
    if (at == std::end(kFormatCycle) || at + 1 == std::end(kFormatCycle)) return *FindSampleFormat(kFormatCycle[0]);
    return *FindSampleFormat(*(at + 1));
}

unsigned int LargestBytesPerSampleReachable(const SampleFormat& current) {
    unsigned int largest = current.bytesPerSample;
    for (const char* name : kFormatCycle) largest = std::max(largest, FindSampleFormat(name)->bytesPerSample);
    return largest;
}

void ConvertSamples(const SampleFormat& format, const unsigned char* raw, unsigned int count, void* device,
                    int volumePercent) {
    if (format.device == DeviceSample::Int16)
        ConvertToInt16(format, raw, count, static_cast<int16_t*>(device), volumePercent);
    else
        ConvertToFloat(format, raw, count, static_cast<float*>(device), volumePercent);
}

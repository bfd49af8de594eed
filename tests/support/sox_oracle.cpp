/*
 * Turns raw bytes into the samples a recorder would hold, with sox doing the conversion:
 * soxInputOptions gives sox's reading options for an aplay format name, and soxSamples writes the
 * bytes to a temporary folder, runs sox to rewrite them as 16-bit or float samples, and decodes
 * the result. An unknown name or a failing sox gives an empty vector.
 */
#include "sox_oracle.h"

#include "process.h"
#include "sample_check.h"
#include "temp_dir.h"

namespace testing_support {

std::vector<std::string> soxInputOptions(const std::string& aplayName) {
    struct Row {
        const char* name;
        const char* encoding;
        const char* bits;
        const char* order;  // "" for one-byte samples
    };
    // Each row gives sox's -e encoding and -b bits for one aplay name, and -L or -B for byte order
    // where a sample spans more than one byte.
    static const Row rows[] = {
        {"S8", "signed", "8", ""},
        {"U8", "unsigned", "8", ""},
        {"S16_LE", "signed", "16", "-L"},
        {"S16_BE", "signed", "16", "-B"},
        {"U16_LE", "unsigned", "16", "-L"},
        {"U16_BE", "unsigned", "16", "-B"},
        {"S24_3LE", "signed", "24", "-L"},
        {"S24_3BE", "signed", "24", "-B"},
        {"S32_LE", "signed", "32", "-L"},
        {"S32_BE", "signed", "32", "-B"},
        {"FLOAT_LE", "floating-point", "32", "-L"},
        {"FLOAT_BE", "floating-point", "32", "-B"},
        {"FLOAT64_LE", "floating-point", "64", "-L"},
        {"FLOAT64_BE", "floating-point", "64", "-B"},
        {"MU_LAW", "mu-law", "8", ""},
        {"A_LAW", "a-law", "8", ""},
    };
    for (const Row& row : rows) {
        if (aplayName != row.name) continue;
        std::vector<std::string> options{"-t", "raw", "-e", row.encoding, "-b", row.bits};
        // An empty order string is skipped, so one-byte formats get no byte-order option.
        if (*row.order) options.push_back(row.order);
        return options;
    }
    return {};
}

std::vector<double> soxSamples(const std::string& bytes, const std::string& aplayName, int channels,
                               const std::string& sinkFormat) {
    const std::vector<std::string> input = soxInputOptions(aplayName);
    if (input.empty()) return {};
    TempDir dir;
    writeFile(dir / "in.raw", bytes);
    // -D: no dither, which would add noise on the way to 16 bits; the rate
    // plays no part in a plain conversion.
    std::vector<std::string> argv{"sox", "-D", "-V1"};
    argv.insert(argv.end(), input.begin(), input.end());
    // Any sink format other than "s16le" is written as 32-bit little-endian floats.
    const std::vector<std::string> output =
        sinkFormat == "s16le" ? std::vector<std::string>{"-e", "signed", "-b", "16", "-L"}
                              : std::vector<std::string>{"-e", "floating-point", "-b", "32", "-L"};
    // sox applies format options to the file that follows them, so for example U8 in 2 channels to
    // s16le runs sox -D -V1 -t raw -e unsigned -b 8 -c 2 -r 44100 in.raw -t raw -e signed -b 16 -L
    // out.raw.
    for (const std::string& part : {std::string("-c"), std::to_string(channels), std::string("-r"),
                                    std::string("44100"), dir / "in.raw", std::string("-t"), std::string("raw")})
        argv.push_back(part);
    argv.insert(argv.end(), output.begin(), output.end());
    argv.push_back(dir / "out.raw");
    if (runCommand(argv).status != 0) return {};
    return decodeSamples(readFile(dir / "out.raw"), sinkFormat);
}

}  // namespace testing_support

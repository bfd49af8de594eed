// sox as the independent judge of how raw bytes sound: converts bytes, read as
// one of aplay's sample formats, into the samples a recorder of a given
// format holds. The mapping from aplay's names to sox's own options is written
// here, apart from the program's table. Runs sox as a child process.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// sox's options that read a raw sample format by aplay's name ("S16_BE" gives
// -e signed -b 16 -B); empty for a name it does not know.
std::vector<std::string> soxInputOptions(const std::string& aplayName);

// `bytes` read as `aplayName` samples in `channels` channels, as a recorder
// in `sinkFormat` ("s16le" or "float32le") would hold them: 16-bit values
// or floats. Nothing when sox does not know the name or fails.
std::vector<double> soxSamples(const std::string& bytes, const std::string& aplayName, int channels,
                               const std::string& sinkFormat);

}  // namespace testing_support

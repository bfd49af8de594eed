#include "byte_stream.h"

namespace testing_support {

std::string patternedBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 12345u;  // spreads neighbouring seeds apart
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);  // the high bits of this generator are the random ones
    }
    return bytes;
}

}  // namespace testing_support

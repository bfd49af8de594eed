// Byte streams for the tests to write into files and queues: bytes that
// differ from offset to offset and, by seed, from stream to stream, so that a
// lost, repeated, swapped or shifted byte shows. The same seed always gives
// the same bytes, also in another process. Any thread; keeps nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

std::string patternedBytes(size_t size, uint32_t seed);

}  // namespace testing_support

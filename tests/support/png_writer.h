// Writes RGB pictures as PNG files with libpng: the tests' screenshots of
// failures, and the font sheet tool's picture. Any thread; keeps nothing.
#pragma once

#include <string>

namespace testing_support {

// `rgb` holds width x height pixels of 3 bytes (red, green, blue), rows top to
// bottom. False when the file cannot be written.
bool writePng(const std::string& path, int width, int height, const unsigned char* rgb);

}  // namespace testing_support

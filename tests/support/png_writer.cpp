/*
 * Writes a packed RGB buffer to a PNG file with libpng's simplified API; a row stride of 0 means
 * rows of width times 3 bytes follow one another.
 */
#include "png_writer.h"

#include <png.h>

#include <cstdio>

namespace testing_support {

bool writePng(const std::string& path, int width, int height, const unsigned char* rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, rgb, 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

}  // namespace testing_support

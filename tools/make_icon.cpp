// Makes the program's icon from one of its own pictures: a square cut out of
// a screenshot of the window (docs/window.png, the program playing /usr/bin),
// shrunk by a whole factor, each icon pixel the average of the square of
// screenshot pixels it covers.
//
// Usage: make_icon INPUT.png LEFT TOP SIDE ICON_SIDE OUTPUT.png
// SIDE must be a multiple of ICON_SIDE. The icons in docs/icons were made with
//   make_icon docs/window.png 0 0 128 128 docs/icons/noisebox-128.png
//   make_icon docs/window.png 0 0 96 48 docs/icons/noisebox-48.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows top to bottom
};

bool readPicture(const char* path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

bool writePicture(const char* path, const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path, 0, picture.rgb.data(), 0, nullptr) != 0;
}

// The square at (left, top) of `side` pixels, shrunk to `iconSide`.
Picture shrinkSquare(const Picture& source, int left, int top, int side, int iconSide) {
    const int factor = side / iconSide;
    Picture icon{iconSide, iconSide, std::vector<unsigned char>(size_t(iconSide) * iconSide * 3)};
    for (int y = 0; y < iconSide; ++y)
        for (int x = 0; x < iconSide; ++x)
            for (int channel = 0; channel < 3; ++channel) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx) {
                        const size_t at = (size_t(top + y * factor + dy) * source.width + left + x * factor + dx) * 3;
                        sum += source.rgb[at + channel];
                    }
                icon.rgb[(size_t(y) * iconSide + x) * 3 + channel] =
                    static_cast<unsigned char>(sum / (factor * factor));
            }
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fputs("usage: make_icon INPUT.png LEFT TOP SIDE ICON_SIDE OUTPUT.png\n", stderr);
        return 2;
    }
    const int left = std::atoi(argv[2]), top = std::atoi(argv[3]);
    const int side = std::atoi(argv[4]), iconSide = std::atoi(argv[5]);
    Picture source;
    if (!readPicture(argv[1], source)) {
        std::fprintf(stderr, "make_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    if (iconSide <= 0 || side < iconSide || side % iconSide != 0 || left < 0 || top < 0 ||
        left + side > source.width || top + side > source.height) {
        std::fputs("make_icon: the square must lie in the picture and SIDE be a multiple of ICON_SIDE\n", stderr);
        return 2;
    }
    if (!writePicture(argv[6], shrinkSquare(source, left, top, side, iconSide))) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[6]);
        return 1;
    }
    return 0;
}

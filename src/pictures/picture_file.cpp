/*
 * Reads an SDL surface's pixels into packed RGB bytes and writes them as a PNG, through libpng's
 * simplified API, into a newly created file named after the time. SaveWindowPicture creates the
 * file, wraps its descriptor in a stdio stream, converts, writes, flushes and syncs. On any
 * failure it removes the file again, so no partial picture is left behind.
 */
#include "picture_file.h"

#include "new_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Reads one pixel's raw value at the surface's depth. With no 24-bit type, 3-byte pixels are
// assembled by hand in the machine's byte order, so that SDL_GetRGB can split the value by the
// format's masks.
Uint32 PixelValue(const Uint8* pixel, int bytesPerPixel) {
    switch (bytesPerPixel) {
        case 1: return *pixel;
        case 2: return *reinterpret_cast<const Uint16*>(pixel);
        case 3: return SDL_BYTEORDER == SDL_LIL_ENDIAN ? pixel[0] | pixel[1] << 8 | pixel[2] << 16
                                                        : pixel[2] | pixel[1] << 8 | pixel[0] << 16;
        default: return *reinterpret_cast<const Uint32*>(pixel);
    }
}

bool WritePng(FILE* file, int width, int height, const std::string& rgb, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 lets libpng derive the stride from the width and format. That needs rgb
    // packed tightly, width x 3 bytes a row, as SurfaceRgb makes it.
    const bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
    if (!written) error = image.message;
    png_image_free(&image);
    return written;
}

}  // namespace

bool SurfaceRgb(SDL_Surface* surface, std::string& rgb) {
    // Locked whatever SDL_MUSTLOCK says: harmless where no lock is needed,
    // and a surface whose pixels cannot be reached is never read as black.
    if (SDL_LockSurface(surface) < 0) return false;
    rgb.assign(size_t(surface->w) * surface->h * 3, '\0');
    const int bytesPerPixel = surface->format->BytesPerPixel;
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x) {
            // Source rows are stepped by pitch, which may exceed w x bytesPerPixel, while the
            // output has no padding.
            const auto* pixel = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * bytesPerPixel;
            auto* out = reinterpret_cast<Uint8*>(&rgb[(size_t(y) * surface->w + x) * 3]);
            SDL_GetRGB(PixelValue(pixel, bytesPerPixel), surface->format, &out[0], &out[1], &out[2]);
        }
    SDL_UnlockSurface(surface);
    return true;
}

bool SaveWindowPicture(SDL_Surface* screen, std::string& name, std::string& reason) {
    const int fd = CreateNewFile("", TimestampedBaseName(std::time(nullptr)), ".png", name);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        reason = std::strerror(errno);
        // fdopen failed, so the descriptor was not handed to a stream and must be closed here.
        close(fd);
        unlink(name.c_str());
        return false;
    }
    std::string rgb;
    const bool read = SurfaceRgb(screen, rgb);
    if (!read) reason = "the window's pixels cannot be read";
    const bool written = read && WritePng(file, screen->w, screen->h, rgb, reason);
    // A full disk may show only when the last buffered bytes go out.
    const bool flushed = written && std::fflush(file) == 0 && fsync(fd) == 0;
    if (written && !flushed) reason = std::strerror(errno);
    const bool closed = std::fclose(file) == 0;
    if (flushed && !closed) reason = std::strerror(errno);
    if (flushed && closed) return true;
    unlink(name.c_str());
    return false;
}

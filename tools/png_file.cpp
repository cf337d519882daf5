// PNG output through libpng's simplified writer, which reports failures in its own record, not by longjmp.
#include "png_file.h"

#include <png.h>

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "ddddd.h"

namespace q47 {

namespace {

constexpr std::size_t RGB_BYTES = 3;

}  // namespace

std::vector<std::uint8_t> rgbBytes(SDL_Surface* surface)
{
    // Sized once and written in place: a whole map is 140 million pixels, and the tools run under the
    // sanitizers too.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(surface->h) *
                                     RGB_BYTES);
    std::uint8_t* out = pixels.data();
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x, out += RGB_BYTES) {
            SDL_GetRGB(getPixel(surface, x, y), surface->format, &out[0], &out[1], &out[2]);
        }
    }
    SDL_UnlockSurface(surface);
    return pixels;
}

namespace {

void writePacked(const png_byte* pixels, int width, int height, png_uint_32 format, const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    const auto stride = static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    const int written = png_image_write_to_file(&image, path.c_str(), 0, pixels, stride, nullptr);
    const std::string reason = image.message;
    png_image_free(&image);
    if (written == 0) {
        throw std::runtime_error(reason);
    }
}

}  // namespace

void savePng(SDL_Surface* surface, const std::string& path)
{
    const std::vector<std::uint8_t> pixels = rgbBytes(surface);
    writePacked(pixels.data(), surface->w, surface->h, PNG_FORMAT_RGB, path);
}

void savePngRgba(const std::vector<std::uint8_t>& pixels, int width, int height, const std::string& path)
{
    writePacked(pixels.data(), width, height, PNG_FORMAT_RGBA, path);
}

}  // namespace q47

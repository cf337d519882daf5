// The picture files of q47-render: nearest-neighbour enlargement in every pixel size SDL has (odd widths,
// so rows carry padding), and PNG output read back through SDL_image, in channel orders other than the
// tool's own, next to SDL's own BMP of the same surface.
#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "ddddd.h"
#include "png_file.h"
#include "surface_scale.h"

namespace {

using q47::getPixel;

struct Format {
    const char* name;
    int depth;
    Uint32 r, g, b, a;
    // SDL_GetRGB and SDL_SaveBMP's blit widen 5- and 6-bit channels differently, so the BMP matches the
    // PNG only where every channel has 8 bits (as in the tool's frames).
    bool bmpMatches;
};

// One row per pixel size; the masks are deliberately not the program's RGBA order.
const Format FORMATS[] = {
    {"8-bit palette", 8, 0, 0, 0, 0, true},
    {"16-bit 565", 16, 0xF800, 0x07E0, 0x001F, 0, false},
    {"24-bit BGR", 24, 0x0000FF, 0x00FF00, 0xFF0000, 0, true},
    {"32-bit ARGB", 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, true},
};

std::string scratchPath(const std::string& name) { return std::string(Q47_BINARY_DIR) + "/tool-images-" + name; }

// SDL stores the value itself, in its own byte order for each pixel width, as getPixel reads it.
void putPixel(SDL_Surface* surface, int x, int y, Uint32 value)
{
    SDL_Rect one{static_cast<Sint16>(x), static_cast<Sint16>(y), 1, 1};
    SDL_FillRect(surface, &one, value);
}

// A surface whose every pixel has a colour of its own, so that a pixel taken from the wrong place shows.
SDL_Surface* distinctPixels(const Format& format, int width, int height)
{
    SDL_Surface* surface =
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, format.depth, format.r, format.g, format.b, format.a);
    if (surface == nullptr) return nullptr;
    if (format.depth == 8) {
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i) {
            colours[i] = {static_cast<Uint8>(i), static_cast<Uint8>(255 - i), static_cast<Uint8>(i * 7), 0};
        }
        SDL_SetColors(surface, colours, 0, 256);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int n = y * width + x + 1;
            putPixel(surface, x, y,
                     SDL_MapRGBA(surface->format, static_cast<Uint8>(n * 37), static_cast<Uint8>(n * 91),
                                 static_cast<Uint8>(n * 13 + 5), 255));
        }
    }
    return surface;
}

std::uint32_t rgbAt(SDL_Surface* surface, int x, int y)
{
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    SDL_GetRGB(getPixel(surface, x, y), surface->format, &r, &g, &b);
    return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

TEST(SurfaceScale, EachPixelBecomesAnNByNBlockInEveryPixelSize)
{
    constexpr int WIDTH = 5;
    constexpr int HEIGHT = 3;
    for (const Format& format : FORMATS) {
        for (int factor : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::string(format.name) + " x" + std::to_string(factor));
            SDL_Surface* source = distinctPixels(format, WIDTH, HEIGHT);
            ASSERT_NE(source, nullptr);
            SDL_Surface* scaled = q47::createScaledSurface(source, factor);
            ASSERT_NE(scaled, nullptr);
            ASSERT_EQ(scaled->w, WIDTH * factor);
            ASSERT_EQ(scaled->h, HEIGHT * factor);
            q47::scaleNearest(source, scaled, factor);
            for (int y = 0; y < scaled->h; ++y) {
                for (int x = 0; x < scaled->w; ++x) {
                    ASSERT_EQ(getPixel(scaled, x, y), getPixel(source, x / factor, y / factor))
                        << "pixel (" << x << ", " << y << ")";
                    ASSERT_EQ(rgbAt(scaled, x, y), rgbAt(source, x / factor, y / factor))
                        << "colour at (" << x << ", " << y << ")";
                }
            }
            SDL_FreeSurface(scaled);
            SDL_FreeSurface(source);
        }
    }
}

TEST(PngFile, HoldsEachPixelsColourAndSdlsOwnBmpInEveryPixelSize)
{
    constexpr int WIDTH = 7;
    constexpr int HEIGHT = 4;
    for (const Format& format : FORMATS) {
        SCOPED_TRACE(format.name);
        SDL_Surface* surface = distinctPixels(format, WIDTH, HEIGHT);
        ASSERT_NE(surface, nullptr);
        const std::string png = scratchPath("frame.png");
        const std::string bmp = scratchPath("frame.bmp");
        q47::savePng(surface, png);
        ASSERT_EQ(SDL_SaveBMP(surface, bmp.c_str()), 0) << SDL_GetError();
        SDL_Surface* fromPng = IMG_Load(png.c_str());
        SDL_Surface* fromBmp = IMG_Load(bmp.c_str());
        ASSERT_NE(fromPng, nullptr) << IMG_GetError();
        ASSERT_NE(fromBmp, nullptr) << IMG_GetError();
        EXPECT_EQ(fromPng->format->BitsPerPixel, 24) << "an 8-bit RGB PNG";
        ASSERT_EQ(fromPng->w, WIDTH);
        ASSERT_EQ(fromPng->h, HEIGHT);
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                ASSERT_EQ(rgbAt(fromPng, x, y), rgbAt(surface, x, y)) << "pixel (" << x << ", " << y << ")";
                if (format.bmpMatches) {
                    ASSERT_EQ(rgbAt(fromPng, x, y), rgbAt(fromBmp, x, y)) << "BMP pixel (" << x << ", " << y << ")";
                }
            }
        }
        SDL_FreeSurface(fromBmp);
        SDL_FreeSurface(fromPng);
        SDL_FreeSurface(surface);
        std::remove(png.c_str());
        std::remove(bmp.c_str());
    }
}

TEST(PngFile, AFileThatCannotBeWrittenIsAnErrorWithLibpngsReason)
{
    SDL_Surface* surface = distinctPixels(FORMATS[3], 2, 2);
    ASSERT_NE(surface, nullptr);
    try {
        q47::savePng(surface, scratchPath("no-such-folder/frame.png"));
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const std::runtime_error& error) {
        EXPECT_STRNE(error.what(), "");
    }
    SDL_FreeSurface(surface);
}

}  // namespace

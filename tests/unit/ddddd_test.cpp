// Pixel reading and the shared channel masks, on real SDL surfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ddddd.h"

namespace {

constexpr bool BIG_ENDIAN_MACHINE = SDL_BYTEORDER == SDL_BIG_ENDIAN;

struct PixelCase {
    std::string name;
    int bitsPerPixel;
    std::vector<Uint8> bytes;  // stored at pixel (1, 1)
    std::uint32_t onLittleEndian;
    std::uint32_t onBigEndian;
};

SDL_Surface* makeSurface(int bitsPerPixel) { return SDL_CreateRGBSurface(0, 3, 3, bitsPerPixel, 0, 0, 0, 0); }

TEST(GetPixel, ReadsEachPixelWidthAtItsAddressInTheMachinesByteOrder)
{
    const std::vector<PixelCase> cases{
        {"1 byte is zero-extended", 8, {0xFE}, 0x000000FE, 0x000000FE},
        {"2 bytes", 16, {0x34, 0x12}, 0x00001234, 0x00003412},
        {"3 bytes", 24, {0x11, 0x22, 0x33}, 0x00332211, 0x00112233},
        {"4 bytes", 32, {0x44, 0x33, 0x22, 0x11}, 0x11223344, 0x44332211},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Surface* surface = makeSurface(c.bitsPerPixel);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->format->BytesPerPixel, c.bytes.size());
        std::memset(surface->pixels, 0xAB, static_cast<size_t>(surface->pitch) * 3);
        Uint8* at = static_cast<Uint8*>(surface->pixels) + surface->pitch + c.bytes.size();
        std::memcpy(at, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(q47::getPixel(surface, 1, 1), BIG_ENDIAN_MACHINE ? c.onBigEndian : c.onLittleEndian);
        // The neighbours on the row and the column stay the filler: the address is pitch-based.
        const std::uint32_t filler = q47::getPixel(surface, 0, 1);
        EXPECT_EQ(q47::getPixel(surface, 1, 0), filler);
        EXPECT_EQ(q47::getPixel(surface, 2, 1), filler);
        EXPECT_NE(filler, c.onLittleEndian);
        SDL_FreeSurface(surface);
    }
}

struct ColourFormat {
    std::string name;
    int bitsPerPixel;
    Uint32 r, g, b;
};

// What a colour key needs on every machine: the value read back is the one SDL maps the colour to and
// stores, so SDL_GetRGB gives the colour again. Red and blue differ, so swapped bytes would show.
TEST(GetPixel, ReadsTheValueSdlStoresForAColourInEveryPixelWidthAndChannelOrder)
{
    const std::vector<ColourFormat> formats{
        {"16-bit 565", 16, 0xF800, 0x07E0, 0x001F},
        {"24-bit, red lowest", 24, 0x0000FF, 0x00FF00, 0xFF0000},
        {"24-bit, red highest", 24, 0xFF0000, 0x00FF00, 0x0000FF},
        {"32-bit, red lowest", 32, 0x000000FF, 0x0000FF00, 0x00FF0000},
        {"32-bit, red highest", 32, 0x00FF0000, 0x0000FF00, 0x000000FF},
    };
    const SDL_Color colour{255, 0, 128, 0};
    for (const ColourFormat& f : formats) {
        SCOPED_TRACE(f.name);
        SDL_Surface* surface = SDL_CreateRGBSurface(0, 3, 2, f.bitsPerPixel, f.r, f.g, f.b, 0);
        ASSERT_NE(surface, nullptr);
        SDL_FillRect(surface, nullptr, 0);
        const Uint32 mapped = SDL_MapRGB(surface->format, colour.r, colour.g, colour.b);
        SDL_Rect one{1, 1, 1, 1};
        ASSERT_EQ(SDL_FillRect(surface, &one, mapped), 0);
        ASSERT_EQ(SDL_LockSurface(surface), 0);
        const Uint32 read = q47::getPixel(surface, 1, 1);
        const Uint32 besides = q47::getPixel(surface, 2, 1);
        SDL_UnlockSurface(surface);
        EXPECT_EQ(read, mapped);
        EXPECT_EQ(besides, 0u);
        Uint8 r = 0;
        Uint8 g = 0;
        Uint8 b = 0;
        SDL_GetRGB(read, surface->format, &r, &g, &b);
        // 16 bits keep the 5 high bits of red and blue; the libraries widen them back differently.
        const int kept = f.bitsPerPixel == 16 ? 0xF8 : 0xFF;
        EXPECT_EQ(r & kept, colour.r & kept);
        EXPECT_EQ(g, 0);
        EXPECT_EQ(b & kept, colour.b & kept);
        SDL_FreeSurface(surface);
    }
}

TEST(GetPixel, AFormatClaimingNoOrFiveBytesReadsAsZeroEverywhere)
{
    for (Uint8 claimed : {Uint8{0}, Uint8{5}}) {
        SCOPED_TRACE(static_cast<int>(claimed));
        SDL_Surface* surface = makeSurface(32);
        ASSERT_NE(surface, nullptr);
        std::memset(surface->pixels, 0xFF, static_cast<size_t>(surface->pitch) * 3);
        const Uint8 real = surface->format->BytesPerPixel;
        surface->format->BytesPerPixel = claimed;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(q47::getPixel(surface, x, y), 0u) << x << "," << y;
        surface->format->BytesPerPixel = real;
        SDL_FreeSurface(surface);
    }
}

TEST(RgbaMask, IsOneSharedRecordInRedGreenBlueAlphaOrder)
{
    const q47::RGBAMask& first = q47::rgbaMask();
    const q47::RGBAMask& second = q47::rgbaMask();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.Rmask, 0x000000FFu);
    EXPECT_EQ(first.Gmask, 0x0000FF00u);
    EXPECT_EQ(first.Bmask, 0x00FF0000u);
    EXPECT_EQ(first.Amask, 0xFF000000u);
}

}  // namespace

struct MaskCase {
    std::string name;
    int width, height, bitsPerPixel;
    std::vector<std::pair<int, int>> keyPixels;  // every other pixel holds another value
    std::vector<Uint8> mask;
};

// The window icon's shape: a set bit wherever the pixel is not the key, rows of whole bytes with the
// leftmost pixel in the highest bit. Widths that end inside a byte, and surfaces whose pitch is wider than
// their row, show the layout; the key pixels are the icon's corners and edges, where slips show first.
TEST(IconMask, ClearsExactlyTheKeyPixelsInRowsOfWholeBytesLeftmostPixelHighest)
{
    const std::vector<MaskCase> cases{
        {"one pixel, the key", 1, 1, 8, {{0, 0}}, {0x00}},
        {"one pixel, not the key", 1, 1, 8, {}, {0x80}},
        {"a byte's row, the ends keyed", 8, 2, 8, {{0, 0}, {7, 1}}, {0x7F, 0xFE}},
        {"nine wide: two bytes a row", 9, 2, 8, {{8, 0}, {0, 1}}, {0xFF, 0x00, 0x7F, 0x80}},
        {"32-bit pixels, a diagonal", 3, 3, 32, {{0, 0}, {1, 1}, {2, 2}}, {0x60, 0xA0, 0xC0}},
        {"24-bit pixels, a whole row keyed",
         10,
         2,
         24,
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}},
         {0xFF, 0xC0, 0x00, 0x00}},
    };
    constexpr std::uint32_t KEY = 0x010203;
    constexpr std::uint32_t OTHER = 0x040506;
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Surface* surface = SDL_CreateRGBSurface(0, c.width, c.height, c.bitsPerPixel, 0, 0, 0, 0);
        ASSERT_NE(surface, nullptr);
        const std::uint32_t key = c.bitsPerPixel == 8 ? 1 : KEY;
        const std::uint32_t other = c.bitsPerPixel == 8 ? 2 : OTHER;
        SDL_Rect whole{0, 0, static_cast<Uint16>(c.width), static_cast<Uint16>(c.height)};
        SDL_FillRect(surface, &whole, other);
        for (const auto& [x, y] : c.keyPixels) {
            SDL_Rect pixel{static_cast<Sint16>(x), static_cast<Sint16>(y), 1, 1};
            SDL_FillRect(surface, &pixel, key);
        }
        EXPECT_EQ(q47::iconMask(surface, key), c.mask);
        SDL_FreeSurface(surface);
    }
}

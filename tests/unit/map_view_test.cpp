// The map view layer's surfaces: the tileset's colour key, the view surface, and the failures they raise.
#include <gtest/gtest.h>

#include <SDL/SDL_image.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ddddd.h"
#include "failure.h"
#include "library_faults.h"
#include "map_view.h"

namespace {

// Builds a path under Q47_BINARY_DIR.
std::string tempPath(const char* name) { return std::string(Q47_BINARY_DIR) + "/" + name; }

// An 8-bit picture whose top-left pixel holds palette index 7 and whose other pixels hold 3.
std::string writeIndexedPicture()
{
    // 4 by 2 pixels at 8 bits per pixel, so each pixel is one palette index.
    SDL_Surface* picture = SDL_CreateRGBSurface(0, 4, 2, 8, 0, 0, 0, 0);
    SDL_Color palette[8];
    // Eight distinct colours, so indices 7 and 3 differ.
    for (int i = 0; i < 8; ++i) palette[i] = SDL_Color{Uint8(i * 30), Uint8(200 - i * 20), Uint8(i * 10), 0};
    SDL_SetColors(picture, palette, 0, 8);
    SDL_FillRect(picture, nullptr, 3);
    // Byte 0 of the pixel buffer is the top-left pixel.
    static_cast<Uint8*>(picture->pixels)[0] = 7;
    std::string path = tempPath("map_view_test_tileset.bmp");
    // The caller deletes the file.
    SDL_SaveBMP(picture, path.c_str());
    SDL_FreeSurface(picture);
    return path;
}

// The colour key is the palette index found at the top-left, and run-length acceleration is not
// requested: the masked flags must be SDL_SRCCOLORKEY alone.
TEST(LoadTileset, TakesTheColourKeyFromTheTopLeftPixelAlone)
{
    const std::string path = writeIndexedPicture();
    SDL_Surface* tileset = q47::loadTileset(path.c_str());
    ASSERT_NE(tileset, nullptr);
    EXPECT_EQ(tileset->format->colorkey, 7u);
    EXPECT_EQ(tileset->flags & (SDL_SRCCOLORKEY | SDL_RLEACCEL), Uint32{SDL_SRCCOLORKEY});
    SDL_FreeSurface(tileset);
    std::remove(path.c_str());
}

TEST(LoadTileset, AMissingPictureFailsWithFailedTile)
{
    try {
        // A file that does not exist must throw Failure rather than return null.
        q47::loadTileset(tempPath("no such tileset.png").c_str());
        FAIL() << "expected a failure";
    } catch (const q47::Failure& failure) {
        EXPECT_STREQ(failure.what(), "failed tile");
    }
}

// A source surface format; converted says whether withSharedMasks must return a new surface
// instead of the one it was given.
struct PictureFormat {
    const char* name;
    int depth;
    Uint32 r, g, b, a;
    bool converted;
};

// What SDL_image gives a picture with an alpha channel on a big-endian machine (red in the highest
// byte), the shared masks themselves, and pictures without an alpha channel.
TEST(WithSharedMasks, GivesAPictureWithAlphaTheSharedMasksKeepingEveryPixelAndLeavesOthersAlone)
{
    const q47::RGBAMask& shared = q47::rgbaMask();
    const std::vector<PictureFormat> formats{
        {"RGBA bytes read big-endian", 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF, true},
        {"ARGB", 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, true},
        {"the shared masks", 32, shared.Rmask, shared.Gmask, shared.Bmask, shared.Amask, false},
        {"32-bit without alpha", 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, false},
        {"24-bit", 24, 0xFF0000, 0x00FF00, 0x0000FF, 0, false},
    };
    for (const PictureFormat& f : formats) {
        SCOPED_TRACE(f.name);
        // 5 by 3 pixels, with per-pixel alpha when the format has an alpha mask.
        SDL_Surface* picture = SDL_CreateRGBSurface(SDL_SRCALPHA, 5, 3, f.depth, f.r, f.g, f.b, f.a);
        ASSERT_NE(picture, nullptr);
        // Fills fifteen pixels with distinct colour and alpha values, one 1 by 1 rectangle at a
        // time.
        for (int i = 0; i < 15; ++i) {
            SDL_Rect one{Sint16(i % 5), Sint16(i / 5), 1, 1};
            SDL_FillRect(picture, &one,
                         SDL_MapRGBA(picture->format, Uint8(i * 17), Uint8(255 - i), Uint8(i * 5), Uint8(i * 18)));
        }
        SDL_Surface* result = q47::withSharedMasks(picture);
        ASSERT_NE(result, nullptr);
        // Pictures without alpha, or already in the shared masks, come back as the same surface.
        EXPECT_EQ(result != picture, f.converted);
        if (f.converted) {
            EXPECT_EQ(result->format->Rmask, shared.Rmask);
            EXPECT_EQ(result->format->Gmask, shared.Gmask);
            EXPECT_EQ(result->format->Bmask, shared.Bmask);
            EXPECT_EQ(result->format->Amask, shared.Amask);
            EXPECT_TRUE(result->flags & SDL_SRCALPHA);
        }
        // getPixel reads the pixel memory, so the surface is locked around it.
        ASSERT_EQ(SDL_LockSurface(result), 0);
        for (int i = 0; i < 15; ++i) {
            Uint8 c[4];
            SDL_GetRGBA(q47::getPixel(result, i % 5, i / 5), result->format, &c[0], &c[1], &c[2], &c[3]);
            // Without an alpha mask, SDL_GetRGBA reports every pixel as opaque.
            const Uint8 alpha = f.a == 0 ? 255 : Uint8(i * 18);
            EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{i * 17, 255 - i, i * 5, alpha})) << "pixel " << i;
        }
        SDL_UnlockSurface(result);
        SDL_FreeSurface(result);
    }
}

TEST(CreateViewSurface, HasTheScreensSizeAndDepthWithTheSharedMasks)
{
    // Screens of 321 by 241 at 16 and 32 bits; the masks are checked only at 32 bits.
    for (int depth : {16, 32}) {
        SCOPED_TRACE(depth);
        // Skipped where the library refuses the shared masks at 16 bits.
        if (depth == 16 && q47test::sixteenBitSharedMasksRefused()) continue;
        SDL_Surface* screen = SDL_CreateRGBSurface(0, 321, 241, depth, 0, 0, 0, 0);
        SDL_Surface* view = q47::createViewSurface(screen);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->w, 321);
        EXPECT_EQ(view->h, 241);
        EXPECT_EQ(view->format->BitsPerPixel, depth);
        const q47::RGBAMask& mask = q47::rgbaMask();
        if (depth == 32) {
            EXPECT_EQ(view->format->Rmask, mask.Rmask);
            EXPECT_EQ(view->format->Gmask, mask.Gmask);
            EXPECT_EQ(view->format->Bmask, mask.Bmask);
            EXPECT_EQ(view->format->Amask, mask.Amask);
        }
        SDL_FreeSurface(view);
        SDL_FreeSurface(screen);
    }
}

TEST(CopyViewToScreen, AFailedCopyRaisesFailedBlit)
{
    SDL_Surface* screen = SDL_CreateRGBSurface(0, 8, 8, 32, 0, 0, 0, 0);
    SDL_Surface* view = q47::createViewSurface(screen);
    // An unlocked destination copies without a failure.
    EXPECT_NO_THROW(q47::copyViewToScreen(view, screen));
    // A locked destination makes SDL refuse the copy with a negative result.
    ASSERT_EQ(SDL_LockSurface(screen), 0);
    try {
        q47::copyViewToScreen(view, screen);
        ADD_FAILURE() << "expected a failure";
    } catch (const q47::Failure& failure) {
        EXPECT_STREQ(failure.what(), "failed blit");
    }
    SDL_UnlockSurface(screen);
    SDL_FreeSurface(view);
    SDL_FreeSurface(screen);
}

}  // namespace

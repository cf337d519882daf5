// The translucent panel: depth, alpha flag and fill, on real SDL surfaces.
#include <gtest/gtest.h>

#include "ddddd.h"
#include "library_faults.h"
#include "panel.h"

namespace {

// The reference is only 7 x 5, far from the 288 x 88 panel, so a panel with the reference's depth
// and the requested size shows that createPanel takes the depth from the reference and nothing of
// its size.
TEST(CreatePanel, TakesTheReferenceDepthWhateverItsSize)
{
    for (int depth : {16, 24, 32}) {
        // Where 16-bit surfaces with all-zero masks are refused, that depth is skipped rather than
        // failing on a null reference.
        if (depth == 16 && q47test::sixteenBitSharedMasksRefused()) continue;
        SDL_Surface* reference = SDL_CreateRGBSurface(0, 7, 5, depth, 0, 0, 0, 0);
        ASSERT_NE(reference, nullptr);
        SDL_Surface* panel = q47::createPanel(reference, SDL_Color{255, 255, 255, 0}, 288, 88);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->format->BitsPerPixel, depth) << "reference depth " << depth;
        EXPECT_EQ(panel->w, 288);
        EXPECT_EQ(panel->h, 88);
        SDL_FreeSurface(panel);
        SDL_FreeSurface(reference);
    }
}

TEST(CreatePanel, FillsEveryPixelWithTheColourAtAlpha192)
{
    SDL_Surface* reference = SDL_CreateRGBSurface(0, 320, 240, 32, 0, 0, 0, 0);
    ASSERT_NE(reference, nullptr);
    SDL_Surface* panel = q47::createPanel(reference, SDL_Color{255, 255, 255, 0}, 288, 88);
    ASSERT_NE(panel, nullptr);
    // The reference has no alpha mask, yet the panel must carry the per-surface alpha flag and the
    // red and alpha masks of q47::rgbaMask.
    EXPECT_TRUE(panel->flags & SDL_SRCALPHA);
    EXPECT_EQ(panel->format->Rmask, q47::rgbaMask().Rmask);
    EXPECT_EQ(panel->format->Amask, q47::rgbaMask().Amask);

    ASSERT_EQ(SDL_LockSurface(panel), 0);
    int wrong = 0;
    for (int y = 0; y < panel->h; ++y) {
        for (int x = 0; x < panel->w; ++x) {
            Uint8 r;
            Uint8 g;
            Uint8 b;
            Uint8 a;
            SDL_GetRGBA(q47::getPixel(panel, x, y), panel->format, &r, &g, &b, &a);
            if (r != 255 || g != 255 || b != 255 || a != 192) {
                // Only the first three bad pixels are reported, but every one is counted, so the
                // final check covers the whole panel.
                if (wrong++ < 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): expected ffffff at c0, got " << int(r) << ","
                                  << int(g) << "," << int(b) << " at " << int(a);
            }
        }
    }
    SDL_UnlockSurface(panel);
    EXPECT_EQ(wrong, 0);
    SDL_FreeSurface(panel);
    SDL_FreeSurface(reference);
}

}  // namespace

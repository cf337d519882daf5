// The loop blits an accelerated copy of the panel. Frames composed with it and with the panel itself, over
// the same map view, match exactly outside the panel and within one level per channel under it; the panel
// that createPanel made is left as it was.
#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "application.h"
#include "library_faults.h"
#include "map_generator.h"
#include "map_view.h"
#include "panel.h"
#include "quarter_view.h"
#include "random_source.h"

namespace {

constexpr int W = q47::SCREEN_W;
constexpr int H = q47::SCREEN_H;
// Where the panel is blitted on the screen: 288 by 88 pixels at (16, 136).
constexpr SDL_Rect PANEL_AT{16, 136, 288, 88};
// Used when the program's own tileset file is not found.
constexpr const char* TEST_TILESET = "tests/golden/render/data/images/Torvi070930-7.png";

// A screen format; the screens are made without an alpha mask.
struct ScreenFormat {
    const char* name;
    int depth;
    Uint32 r;
    Uint32 g;
    Uint32 b;
};

// X11 gives the window 32-bit pixels at depth 24; other desktops give 24 or 16 bits.
const std::vector<ScreenFormat> SCREEN_FORMATS{
    {"32-bit, as X11 at depth 24", 32, 0xFF0000, 0x00FF00, 0x0000FF},
    {"24-bit", 24, 0xFF0000, 0x00FF00, 0x0000FF},
    {"16-bit 565", 16, 0xF800, 0x07E0, 0x001F},
};

// True when the file opens for reading.
bool fileExists(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// Copies the pixel's BytesPerPixel bytes into the low bytes of a zeroed Uint32, so 16- and 24-bit
// pixels come out ready for their masks.
Uint32 pixelAt(const SDL_Surface* surface, int x, int y)
{
    const int bytes = surface->format->BytesPerPixel;
    const Uint8* p = static_cast<const Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch +
                     static_cast<std::ptrdiff_t>(x) * bytes;
    Uint32 value = 0;
    std::memcpy(&value, p, static_cast<std::size_t>(bytes));  // little-endian machine, as the masks assume
    return value;
}

// The largest difference of one channel, in the screen's own levels of that channel.
int channelDistance(Uint32 a, Uint32 b, const SDL_PixelFormat* format)
{
    int largest = 0;
    for (Uint32 mask : {format->Rmask, format->Gmask, format->Bmask}) {
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) ++shift;
        largest = std::max(largest, std::abs(int((a & mask) >> shift) - int((b & mask) >> shift)));
    }
    return largest;
}

// Half-open on both axes: PANEL_AT's x + w and y + h lie outside.
bool insidePanel(int x, int y)
{
    return x >= PANEL_AT.x && x < PANEL_AT.x + PANEL_AT.w && y >= PANEL_AT.y && y < PANEL_AT.y + PANEL_AT.h;
}

// Whole rows including any pitch padding, so a change to any byte is noticed.
std::vector<Uint8> panelBytes(const SDL_Surface* panel)
{
    const auto* first = static_cast<const Uint8*>(panel->pixels);
    return {first, first + static_cast<std::ptrdiff_t>(panel->pitch) * panel->h};
}

// The tileset, map and font are made once for the suite and shared by its tests; the map comes
// from a fixed seed, so each run draws the same frames.
class PanelCopy : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const char* path = fileExists(q47::TILESET_PATH) ? q47::TILESET_PATH : TEST_TILESET;
        tileset_ = q47::loadTileset(path);
        q47::Mt19937Source random(47);
        map_ = new q47::Map(q47::generateMap(q47::MAP_COLS, q47::MAP_ROWS, random));
        // TTF_Init must succeed before TTF_OpenFont.
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        font_ = TTF_OpenFont(q47::FONT_PATH, q47::FONT_POINT_SIZE);
        ASSERT_NE(font_, nullptr) << TTF_GetError();
    }
    // Frees in the reverse order of SetUpTestSuite, closing the font before TTF_Quit.
    static void TearDownTestSuite()
    {
        TTF_CloseFont(font_);
        TTF_Quit();
        delete map_;
        SDL_FreeSurface(tileset_);
    }

    // The panel as the program makes it: white at alpha 192 with the two anti-aliased text lines.
    static SDL_Surface* textPanel(const SDL_Surface* screen)
    {
        SDL_Surface* panel = q47::createPanel(screen, SDL_Color{255, 255, 255, 0}, PANEL_AT.w, PANEL_AT.h);
        Sint16 y = 8;
        // The two lines go at (8, 8) and (8, 32), 24 pixels apart.
        for (const char* text : {q47::TEXT_LINE_1, q47::TEXT_LINE_2}) {
            // Blended rendering gives anti-aliased text with per-pixel alpha.
            SDL_Surface* line = TTF_RenderUTF8_Blended(font_, text, SDL_Color{0, 0, 0, 0});
            EXPECT_NE(line, nullptr);
            SDL_Rect at{8, y, 0, 0};
            SDL_BlitSurface(line, nullptr, panel, &at);
            SDL_FreeSurface(line);
            y = static_cast<Sint16>(y + 24);
        }
        return panel;
    }

    static SDL_Surface* tileset_;
    static q47::Map* map_;
    static TTF_Font* font_;
};

SDL_Surface* PanelCopy::tileset_ = nullptr;
q47::Map* PanelCopy::map_ = nullptr;
TTF_Font* PanelCopy::font_ = nullptr;

// In each screen format, plainScreen gets the panel itself and loopScreen gets the accelerated
// copy, both over the same view.
TEST_F(PanelCopy, FramesMatchOutsideThePanelAndStayWithinOneLevelUnderIt)
{
    for (const ScreenFormat& format : SCREEN_FORMATS) {
        SCOPED_TRACE(format.name);
        if (format.depth == 16 && q47test::sixteenBitSharedMasksRefused()) continue;
        SDL_Surface* plainScreen = SDL_CreateRGBSurface(0, W, H, format.depth, format.r, format.g, format.b, 0);
        SDL_Surface* loopScreen = SDL_CreateRGBSurface(0, W, H, format.depth, format.r, format.g, format.b, 0);
        ASSERT_NE(plainScreen, nullptr);
        ASSERT_NE(loopScreen, nullptr);
        SDL_Surface* view = q47::createViewSurface(loopScreen);
        // The panel is made for loopScreen's format, and the same panel is blitted onto both
        // screens.
        SDL_Surface* panel = textPanel(loopScreen);
        const std::vector<Uint8> panelBefore = panelBytes(panel);
        SDL_Surface* copy = q47::acceleratedPanelCopy(panel);
        // A result equal to the panel means no copy was made.
        ASSERT_NE(copy, panel) << "SDL made no copy: " << SDL_GetError();

        // Three frame numbers, each drawn identically onto both screens.
        for (std::int32_t frame : {0, 37, 4000}) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            q47::drawQuarterView(*map_, tileset_, view, frame);
            q47::copyViewToScreen(view, plainScreen);
            q47::copyViewToScreen(view, loopScreen);
            // SDL_BlitSurface writes the clipped rectangle back into its argument, so at is reset
            // before each blit.
            SDL_Rect at = PANEL_AT;
            ASSERT_EQ(SDL_BlitSurface(panel, nullptr, plainScreen, &at), 0);
            at = PANEL_AT;
            ASSERT_EQ(SDL_BlitSurface(copy, nullptr, loopScreen, &at), 0);

            int wrong = 0;
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    const Uint32 plain = pixelAt(plainScreen, x, y);
                    const Uint32 loop = pixelAt(loopScreen, x, y);
                    const int distance = channelDistance(plain, loop, loopScreen->format);
                    // Outside the panel both screens hold the same view copy, so nothing may
                    // differ there; under the panel, one level per channel is allowed.
                    const int allowed = insidePanel(x, y) ? 1 : 0;
                    // Every mismatch is counted, but only the first three are reported.
                    if (distance > allowed && wrong++ < 3)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << "): expected " << std::hex << plain
                                      << " or within " << allowed << " level, got " << loop << std::dec;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
        // Neither the blits nor acceleratedPanelCopy may alter the panel.
        EXPECT_EQ(panelBytes(panel), panelBefore) << "the panel itself must stay as createPanel made it";

        SDL_FreeSurface(copy);
        SDL_FreeSurface(panel);
        SDL_FreeSurface(view);
        SDL_FreeSurface(loopScreen);
        SDL_FreeSurface(plainScreen);
    }
}

// sdl12-compat run-length encodes a surface only when SDL_ConvertSurface is asked to, and then blends it
// with SDL 2's run-length blitter; classic SDL encodes at SDL_SetAlpha either way. Asking must change no
// colour of the frame: only the screen's unused padding byte may differ.
TEST_F(PanelCopy, TheRunLengthRequestChangesNoColourOfTheFrame)
{
    for (const ScreenFormat& format : SCREEN_FORMATS) {
        SCOPED_TRACE(format.name);
        if (format.depth == 16 && q47test::sixteenBitSharedMasksRefused()) continue;
        SDL_Surface* unaskedScreen = SDL_CreateRGBSurface(0, W, H, format.depth, format.r, format.g, format.b, 0);
        SDL_Surface* loopScreen = SDL_CreateRGBSurface(0, W, H, format.depth, format.r, format.g, format.b, 0);
        ASSERT_NE(unaskedScreen, nullptr);
        ASSERT_NE(loopScreen, nullptr);
        SDL_Surface* view = q47::createViewSurface(loopScreen);
        SDL_Surface* panel = textPanel(loopScreen);
        // The same format and flags as the panel, so this is a plain copy.
        SDL_Surface* unasked = SDL_ConvertSurface(panel, panel->format, panel->flags);
        ASSERT_NE(unasked, nullptr) << SDL_GetError();
        // Requests run-length encoding and per-surface alpha at SDL_ALPHA_OPAQUE after the
        // conversion rather than during it.
        SDL_SetAlpha(unasked, SDL_SRCALPHA | SDL_RLEACCEL, SDL_ALPHA_OPAQUE);
        SDL_Surface* copy = q47::acceleratedPanelCopy(panel);
        ASSERT_NE(copy, panel) << "SDL made no copy: " << SDL_GetError();

        for (std::int32_t frame : {0, 37, 4000}) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            q47::drawQuarterView(*map_, tileset_, view, frame);
            q47::copyViewToScreen(view, unaskedScreen);
            q47::copyViewToScreen(view, loopScreen);
            SDL_Rect at = PANEL_AT;
            ASSERT_EQ(SDL_BlitSurface(unasked, nullptr, unaskedScreen, &at), 0);
            at = PANEL_AT;
            ASSERT_EQ(SDL_BlitSurface(copy, nullptr, loopScreen, &at), 0);
            int wrong = 0;
            // Outside the panel both screens hold the same view copy, so only the panel's
            // rectangle is compared.
            for (int y = PANEL_AT.y; y < PANEL_AT.y + PANEL_AT.h; ++y) {
                for (int x = PANEL_AT.x; x < PANEL_AT.x + PANEL_AT.w; ++x) {
                    const Uint32 expected = pixelAt(unaskedScreen, x, y);
                    const Uint32 got = pixelAt(loopScreen, x, y);
                    if (channelDistance(expected, got, loopScreen->format) != 0 && wrong++ < 3)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << "): expected " << std::hex << expected
                                      << ", got " << got << std::dec;
                }
            }
            EXPECT_EQ(wrong, 0);
        }

        SDL_FreeSurface(copy);
        SDL_FreeSurface(unasked);
        SDL_FreeSurface(panel);
        SDL_FreeSurface(view);
        SDL_FreeSurface(loopScreen);
        SDL_FreeSurface(unaskedScreen);
    }
}

}  // namespace

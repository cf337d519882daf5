// The loop clears the view by copying a prepared blank instead of filling it. The picture must be the
// fill's to the bit, whatever the view held before, on every depth a desktop gives the view. (A blank
// that blended, even at alpha 255, would let a trace of the earlier frame through on 16 and 24 bits.)
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "failure.h"
#include "library_faults.h"
#include "map_generator.h"
#include "map_view.h"
#include "quarter_view.h"
#include "random_source.h"

namespace {

constexpr const char* TEST_TILESET = "tests/golden/render/data/images/Torvi070930-7.png";

bool fileExists(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

const Uint8* rowOf(const SDL_Surface* surface, int y)
{
    return static_cast<const Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
}

// The first pixel, as "x,y", where two surfaces of one format differ; empty when every byte agrees.
std::string firstDifference(const SDL_Surface* a, const SDL_Surface* b)
{
    const int rowBytes = a->w * a->format->BytesPerPixel;
    for (int y = 0; y < a->h; ++y) {
        const Uint8* rowA = rowOf(a, y);
        const Uint8* rowB = rowOf(b, y);
        for (int i = 0; i < rowBytes; ++i) {
            if (rowA[i] != rowB[i]) return std::to_string(i / a->format->BytesPerPixel) + "," + std::to_string(y);
        }
    }
    return {};
}

struct ClearCase {
    const char* name;
    int depth;
    int width;
    int height;
};

class BlankView : public ::testing::TestWithParam<ClearCase> {
protected:
    static void SetUpTestSuite()
    {
        const char* path = fileExists(q47::TILESET_PATH) ? q47::TILESET_PATH : TEST_TILESET;
        tileset_ = q47::loadTileset(path);
        q47::Mt19937Source random(4711);
        map_ = new q47::Map(q47::generateMap(q47::MAP_COLS, q47::MAP_ROWS, random));
    }

    static void TearDownTestSuite()
    {
        SDL_FreeSurface(tileset_);
        delete map_;
    }

    static SDL_Surface* tileset_;
    static q47::Map* map_;
};

SDL_Surface* BlankView::tileset_ = nullptr;
q47::Map* BlankView::map_ = nullptr;

// Frames spread over the ring, the wrap and negative counters; each is drawn over the one before it.
const std::vector<std::int32_t> FRAMES = {0, 1, 15, 16, 37, 4000, 16383, 16384, -1, -17, INT32_MIN};

TEST_P(BlankView, ClearsAsTheFillDoesOverEveryEarlierFrame)
{
    const ClearCase& c = GetParam();
    SCOPED_TRACE(c.name);
    SDL_Surface* screen = SDL_CreateRGBSurface(0, c.width, c.height, c.depth, 0, 0, 0, 0);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    if (c.depth == 16 && q47test::sixteenBitSharedMasksRefused()) {
        // The library's fault (SdlLibrary shows it): no 16-bit view can be made, so start-up fails.
        EXPECT_THROW(q47::createViewSurface(screen), q47::Failure);
        SDL_FreeSurface(screen);
        return;
    }
    SDL_Surface* filled = q47::createViewSurface(screen);
    SDL_Surface* copied = q47::createViewSurface(screen);
    SDL_Surface* blank = q47::createBlankView(copied);
    ASSERT_NE(blank, nullptr) << SDL_GetError();
    // Whatever the view held before must go: start from a colour no frame draws.
    SDL_FillRect(copied, nullptr, SDL_MapRGB(copied->format, 12, 200, 99));
    for (std::int32_t frame : FRAMES) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        q47::drawQuarterView(*map_, tileset_, filled, frame);
        q47::drawQuarterView(*map_, tileset_, copied, blank, frame);
        EXPECT_EQ(firstDifference(filled, copied), "") << "the blank-cleared view differs at that pixel";
    }
    SDL_FreeSurface(blank);
    SDL_FreeSurface(copied);
    SDL_FreeSurface(filled);
    SDL_FreeSurface(screen);
}

INSTANTIATE_TEST_SUITE_P(Depths, BlankView,
                         ::testing::Values(ClearCase{"Depth32", 32, 320, 240}, ClearCase{"Depth24", 24, 320, 240},
                                           ClearCase{"Depth16", 16, 320, 240}, ClearCase{"Depth32Large", 32, 641, 481}),
                         [](const ::testing::TestParamInfo<ClearCase>& info) { return info.param.name; });

TEST(BlankViewPixels, TurnsAWhiteViewIntoTheFillsBlack)
{
    SDL_Surface* screen = SDL_CreateRGBSurface(0, 8, 4, 32, 0, 0, 0, 0);
    SDL_Surface* view = q47::createViewSurface(screen);
    SDL_Surface* blank = q47::createBlankView(view);
    ASSERT_NE(blank, nullptr) << SDL_GetError();
    const Uint32 black = SDL_MapRGB(view->format, 0, 0, 0);
    SDL_FillRect(view, nullptr, SDL_MapRGB(view->format, 255, 255, 255));
    SDL_BlitSurface(blank, nullptr, view, nullptr);
    for (int y = 0; y < view->h; ++y) {
        for (int x = 0; x < view->w; ++x) {
            Uint32 pixel = 0;
            std::memcpy(&pixel, rowOf(view, y) + static_cast<std::ptrdiff_t>(x) * 4, sizeof pixel);
            ASSERT_EQ(pixel, black) << "pixel (" << x << ", " << y << ")";
        }
    }
    SDL_FreeSurface(blank);
    SDL_FreeSurface(view);
    SDL_FreeSurface(screen);
}

TEST(BlankViewPixels, NoBlankLeavesTheClearToTheFill)
{
    SDL_Surface* screen = SDL_CreateRGBSurface(0, 320, 240, 32, 0, 0, 0, 0);
    SDL_Surface* view = q47::createViewSurface(screen);
    SDL_Surface* reference = q47::createViewSurface(screen);
    q47::Mt19937Source random(5);
    const q47::Map map = q47::generateMap(q47::MAP_COLS, q47::MAP_ROWS, random);
    SDL_Surface* tileset = q47::loadTileset(fileExists(q47::TILESET_PATH) ? q47::TILESET_PATH : TEST_TILESET);
    SDL_FillRect(view, nullptr, SDL_MapRGB(view->format, 255, 255, 255));
    q47::drawQuarterView(map, tileset, view, nullptr, 123);
    q47::drawQuarterView(map, tileset, reference, 123);
    EXPECT_EQ(firstDifference(reference, view), "");
    SDL_FreeSurface(tileset);
    SDL_FreeSurface(reference);
    SDL_FreeSurface(view);
    SDL_FreeSurface(screen);
}

}  // namespace

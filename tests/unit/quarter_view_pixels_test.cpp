// The quarter view's pixels: frames of small fixed maps against reference pictures, the colour key, and
// frames cut short after their first blits against the renderer's own list of blits.
#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "ddddd.h"
#include "map.h"
#include "map_generator.h"
#include "map_text.h"
#include "map_view.h"
#include "quarter_view.h"
#include "random_source.h"

namespace {

// Reference pictures, their maps, cases.txt and a test copy of the tileset sit under the source
// tree; failure pictures go under the build tree, away from the references.
const std::string GOLDEN_DIR = std::string(Q47_SOURCE_DIR) + "/tests/golden/render/";
const std::string TEST_TILESET = GOLDEN_DIR + "data/images/Torvi070930-7.png";
const std::string SHIPPED_TILESET = std::string(Q47_SOURCE_DIR) + "/" + q47::TILESET_PATH;
const std::string FAILURE_DIR = std::string(Q47_BINARY_DIR) + "/render-golden-failures/";

struct GoldenCase {
    std::string golden;
    std::string map;
    std::int32_t frame;
    int width;
    int height;
};

std::vector<GoldenCase> readCases()
{
    // A missing file leaves the stream failed, so the loop reads nothing and returns no cases,
    // which the test's size check then catches.
    std::ifstream in(GOLDEN_DIR + "cases.txt");
    std::vector<GoldenCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        GoldenCase c;
        char cross = 0;
        long long frame = 0;
        // Fields are picture, map, frame and size, e.g. a.png m.txt 37 320x240: reading the width
        // stops at the x, which lands in cross, and the height follows it.
        fields >> c.golden >> c.map >> frame >> c.width >> cross >> c.height;
        // A line with a missing field or another separator is reported and skipped; the lines
        // after it still run.
        if (!fields || cross != 'x') {
            ADD_FAILURE() << "malformed line in cases.txt: " << line;
            continue;
        }
        c.frame = static_cast<std::int32_t>(frame);
        cases.push_back(c);
    }
    return cases;
}

q47::Map readMapFile(const std::string& path)
{
    std::ifstream in(path);
    return q47::readMapText(in);
}

// A 32-bit software surface with the project's RGBA masks; rendered frames, expected copies and
// the side-by-side picture all use this layout.
SDL_Surface* createTarget(int width, int height)
{
    const q47::RGBAMask& mask = q47::rgbaMask();
    return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, mask.Rmask, mask.Gmask, mask.Bmask, mask.Amask);
}

// Locks around a single read and packs red, green and blue as 0xRRGGBB, dropping alpha, so
// pictures are compared by colour only; r 0x12, g 0x34, b 0x56 gives 0x123456.
std::uint32_t rgbAt(SDL_Surface* surface, int x, int y)
{
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    SDL_LockSurface(surface);
    SDL_GetRGB(q47::getPixel(surface, x, y), surface->format, &r, &g, &b);
    SDL_UnlockSurface(surface);
    return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

std::string hex(std::uint32_t rgb)
{
    char text[8];
    // Masked to 24 bits, the value needs at most six digits plus the terminator, which fits the
    // eight-byte buffer.
    std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

// Both pictures beside each other, actual on the left, so a person can see what differs.
// cppcheck-suppress constParameterPointer ; the expected picture is SDL_BlitSurface's source, a pointer to non-const
std::string saveSideBySide(SDL_Surface* actual, SDL_Surface* expected, const std::string& name)
{
    // The result is ignored, so an existing directory is fine; a failed save still returns the
    // path for the message.
    mkdir(FAILURE_DIR.c_str(), 0755);
    SDL_Surface* both = createTarget(actual->w + expected->w, std::max(actual->h, expected->h));
    // Only x and y of a blit destination are used, so the expected picture starts at the actual
    // picture's right edge.
    SDL_Rect right = {static_cast<Sint16>(actual->w), 0, 0, 0};
    // Clears the per-surface alpha flag on actual, so its pixels are copied onto the new surface
    // rather than blended.
    SDL_SetAlpha(actual, 0, 255);
    SDL_BlitSurface(actual, nullptr, both, nullptr);
    SDL_BlitSurface(expected, nullptr, both, &right);
    std::string path = FAILURE_DIR + name + ".bmp";
    SDL_SaveBMP(both, path.c_str());
    SDL_FreeSurface(both);
    return path;
}

// Empty when the pictures agree; otherwise the first differing pixel and how many differ.
std::string comparePictures(SDL_Surface* actual, SDL_Surface* expected)
{
    // Sizes are checked before any pixel is read, so the loops never index past the smaller
    // picture.
    if (actual->w != expected->w || actual->h != expected->h) {
        return "size: expected " + std::to_string(expected->w) + "x" + std::to_string(expected->h) + ", got " +
               std::to_string(actual->w) + "x" + std::to_string(actual->h);
    }
    std::string first;
    long differing = 0;
    for (int y = 0; y < actual->h; ++y) {
        for (int x = 0; x < actual->w; ++x) {
            const std::uint32_t want = rgbAt(expected, x, y);
            const std::uint32_t got = rgbAt(actual, x, y);
            if (want == got) continue;
            // Every difference is counted but only the first is described, giving e.g. pixel (3,
            // 4): expected ff0000, got 000000 (12 pixels differ).
            if (differing++ == 0) {
                first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " + hex(want) +
                        ", got " + hex(got);
            }
        }
    }
    return differing == 0 ? "" : first + " (" + std::to_string(differing) + " pixels differ)";
}

TEST(QuarterViewPixels, FramesMatchTheirReferencePictures)
{
    const std::vector<GoldenCase> cases = readCases();
    // Guards against a truncated or unreadable cases.txt, which would otherwise pass with nothing
    // checked.
    ASSERT_GE(cases.size(), 6u) << "cases.txt lost its cases";
    SDL_Surface* tileset = q47::loadTileset(TEST_TILESET.c_str());
    for (const GoldenCase& c : cases) {
        // Drops the last four characters of the picture name, its extension, so forest.png at
        // frame 37 is saved as forest-frame37.
        const std::string name = c.golden.substr(0, c.golden.size() - 4) + "-frame" + std::to_string(c.frame);
        SCOPED_TRACE(name + " (" + c.map + ", " + std::to_string(c.width) + "x" + std::to_string(c.height) + ")");
        const q47::Map map = readMapFile(GOLDEN_DIR + c.map);
        SDL_Surface* expected = IMG_Load((GOLDEN_DIR + c.golden).c_str());
        ASSERT_NE(expected, nullptr) << IMG_GetError();
        SDL_Surface* actual = createTarget(c.width, c.height);
        ASSERT_NE(actual, nullptr);
        q47::drawQuarterView(map, tileset, actual, c.frame);
        const std::string difference = comparePictures(actual, expected);
        if (!difference.empty()) {
            // A mismatch fails this case, but the loop goes on, so one run reports every differing
            // frame.
            ADD_FAILURE() << difference << "; both saved in " << saveSideBySide(actual, expected, name);
        }
        SDL_FreeSurface(actual);
        SDL_FreeSurface(expected);
    }
    SDL_FreeSurface(tileset);
}

// Every code on some cell, ground and object alike, so that each sprite and the whole tileset are drawn.
q47::Map everyCodeMap()
{
    q47::Map map(q47::MAP_COLS, q47::MAP_ROWS);
    for (int r = 0; r < q47::MAP_ROWS; ++r) {
        for (int c = 0; c < q47::MAP_COLS; ++c) {
            // With n the cell's index in reading order, ground is n / 13 on multiples of 13 and n
            // % 12 elsewhere, so codes past 11 appear too; the object is (7n + 3) % 256, and since
            // 7 is odd, any 256 consecutive cells carry all 256 object codes. Cell 26 gets ground
            // 2 and object 185.
            const int n = r * q47::MAP_COLS + c;
            map.at(r, c) = q47::Cell{static_cast<std::uint8_t>(n % 13 == 0 ? n / 13 : n % 12),
                                     static_cast<std::uint8_t>((n * 7 + 3) % 256)};
        }
    }
    return map;
}

bool fileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

void expectKeyColourNeverDrawn(const std::string& tilesetPath)
{
    SDL_Surface* tileset = q47::loadTileset(tilesetPath.c_str());
    // The tileset's top-left pixel is taken as the key colour.
    const std::uint32_t key = rgbAt(tileset, 0, 0);
    const q47::Map map = everyCodeMap();
    SDL_Surface* target = createTarget(320, 240);
    // Frames cover the start, mid-scroll, the last frame before the 16384-frame repeat and a
    // negative frame.
    for (const std::int32_t frame : {0, 7, 37, 5000, 16383, -5}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        q47::drawQuarterView(map, tileset, target, frame);
        long keyed = 0;
        long drawn = 0;
        std::string first;
        for (int y = 0; y < target->h; ++y) {
            for (int x = 0; x < target->w; ++x) {
                const std::uint32_t rgb = rgbAt(target, x, y);
                drawn += rgb != 0 ? 1 : 0;
                // Only the first keyed position is kept for the message; the count goes on.
                if (rgb == key && keyed++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
        EXPECT_EQ(keyed, 0) << "key colour " << hex(key) << " reached the target, first at " << first;
        // A frame that drew almost nothing would trivially hold no key colour, so more than half
        // its pixels must be non-black.
        EXPECT_GT(drawn, 320 * 240 / 2) << "the frame is mostly black: nothing was drawn";
    }
    SDL_FreeSurface(target);
    SDL_FreeSurface(tileset);
}

TEST(QuarterViewPixels, TheKeyColourOfTheTestTilesetNeverReachesTheTarget) { expectKeyColourNeverDrawn(TEST_TILESET); }

TEST(QuarterViewPixels, TheKeyColourOfTheShippedTilesetNeverReachesTheTarget)
{
    ASSERT_TRUE(fileExists(SHIPPED_TILESET)) << SHIPPED_TILESET << " is missing";
    expectKeyColourNeverDrawn(SHIPPED_TILESET);
}

// The blits of one frame as forEachBlit hands them over, in drawing order.
std::vector<q47::Blit> blitList(const q47::Map& map, const SDL_Surface* view, std::int32_t frame)
{
    std::vector<q47::Blit> blits;
    // The view surface supplies only its width and height; nothing is drawn on it.
    q47::forEachBlit(map, view->w, view->h, frame, [&](const q47::Blit& blit) { blits.push_back(blit); });
    return blits;
}

// The frame after the first `count` blits of `blits`, each copied as the blit list describes it.
// cppcheck-suppress constParameterPointer ; the tileset is SDL_BlitSurface's source, a pointer to non-const
void copyFirstBlits(const std::vector<q47::Blit>& blits, std::size_t count, SDL_Surface* tileset, SDL_Surface* view)
{
    // Cleared to black first, matching the clear that drawFirstBlits does before its blits.
    SDL_FillRect(view, nullptr, SDL_MapRGB(view->format, 0, 0, 0));
    // Stops at the list's end, so counts past the whole frame, up to the largest int32, copy each
    // blit once.
    for (std::size_t n = 0; n < count && n < blits.size(); ++n) {
        SDL_Rect source = blits[n].source.value_or(SDL_Rect{});
        SDL_Rect destination = {blits[n].x, blits[n].y, 0, 0};
        // A blit without a source rectangle copies the whole tileset at its point.
        SDL_BlitSurface(tileset, blits[n].source ? &source : nullptr, view, &destination);
    }
}

long pixelsNot(SDL_Surface* surface, std::uint32_t rgb)
{
    long count = 0;
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) count += rgbAt(surface, x, y) != rgb ? 1 : 0;
    }
    return count;
}

// At 320 x 240 the first view rows lie wholly above the target, so a count that left their blits out would
// draw more than the list says; at 864 x 560 every sprite of frame 0 is inside, so every blit shows.
TEST(QuarterViewPixels, AFrameCutShortHoldsTheFirstBlitsOfTheRenderersOwnList)
{
    SDL_Surface* tileset = q47::loadTileset(SHIPPED_TILESET.c_str());
    ASSERT_NE(tileset, nullptr);
    // A fixed seed gives the same generated map, and so the same blit counts, on every run.
    q47::Mt19937Source random(12345);
    const q47::Map map = q47::generateMap(q47::MAP_COLS, q47::MAP_ROWS, random);
    struct Target {
        int width, height;
        std::int32_t frame;
    };
    // The two frame-0 targets set a view clipped by the target beside one that holds every sprite;
    // frame 37 adds sub-tile scroll and a window that crosses the map's seam.
    for (const Target target : {Target{320, 240, 0}, Target{864, 560, 0}, Target{320, 240, 37}}) {
        SDL_Surface* actual = createTarget(target.width, target.height);
        SDL_Surface* expected = createTarget(target.width, target.height);
        SDL_Surface* whole = createTarget(target.width, target.height);
        ASSERT_NE(actual, nullptr);
        ASSERT_NE(expected, nullptr);
        ASSERT_NE(whole, nullptr);
        const std::vector<q47::Blit> blits = blitList(map, actual, target.frame);
        // The renderer emits the ground pass before any object, so the first ground blits are all
        // the ground and a count of ground + 1 takes in the first object.
        const auto ground = static_cast<std::int32_t>(std::count_if(
            blits.begin(), blits.end(), [](const q47::Blit& blit) { return blit.kind == q47::SpriteKind::Ground; }));
        const auto total = static_cast<std::int32_t>(blits.size());
        // With these minimums the cases below fall at distinct points on both sides of the
        // ground/object boundary.
        ASSERT_GT(ground, 100) << "the map has too little ground to show the order";
        ASSERT_GT(total - ground, 10) << "the map has too few objects to show the order";
        q47::drawQuarterView(map, tileset, whole, target.frame);
        const std::vector<std::pair<std::string, std::int32_t>> cases = {
            {"the cleared frame", 0},
            {"one blit", 1},
            {"a fifth of the ground", ground / 5},
            {"half the ground", ground / 2},
            {"all but the last ground tile", ground - 1},
            {"all the ground", ground},
            {"the first object", ground + 1},
            {"all but the last object", total - 1},
            {"the whole frame", total},
            {"past the whole frame", total + 1},
            {"the largest count", std::numeric_limits<std::int32_t>::max()},
        };
        for (const auto& [name, count] : cases) {
            SCOPED_TRACE(std::to_string(target.width) + "x" + std::to_string(target.height) + " frame " +
                         std::to_string(target.frame) + ", " + name + " (" + std::to_string(count) + " of " +
                         std::to_string(total) + " blits)");
            // Magenta rather than black, so a cut frame that skipped its own clear would differ
            // from the black expected picture.
            SDL_FillRect(actual, nullptr, SDL_MapRGB(actual->format, 255, 0, 255));  // the cut frame clears first
            q47::drawFirstBlits(map, tileset, actual, target.frame, count);
            // Every count in the table is non-negative, so the cast to size_t keeps its value.
            copyFirstBlits(blits, static_cast<std::size_t>(count), tileset, expected);
            const std::string difference = comparePictures(actual, expected);
            if (!difference.empty()) {
                ADD_FAILURE() << difference << "; both saved in "
                              << saveSideBySide(actual, expected, "first-blits-" + std::to_string(count));
            }
            // Zero blits must leave only the cleared black frame.
            if (count == 0) {
                EXPECT_EQ(pixelsNot(actual, 0), 0) << "not black";
            }
            // Any count at or past the list's length must equal a full drawQuarterView frame.
            if (count >= total) {
                EXPECT_EQ(comparePictures(actual, whole), "") << "not the whole frame";
            }
        }
        if (target.width == 864) {
            // With nothing outside, the last ground tile and the first object each add to the picture.
            for (const std::int32_t count : {ground - 1, ground, ground + 1}) {
                SCOPED_TRACE("blits " + std::to_string(count) + " and one more");
                // Both surfaces are reused from the loop above; drawFirstBlits clears each before
                // drawing.
                q47::drawFirstBlits(map, tileset, actual, target.frame, count);
                q47::drawFirstBlits(map, tileset, expected, target.frame, count + 1);
                EXPECT_NE(comparePictures(actual, expected), "");
            }
        }
        SDL_FreeSurface(whole);
        SDL_FreeSurface(expected);
        SDL_FreeSurface(actual);
    }
    SDL_FreeSurface(tileset);
}

}  // namespace

// What one frame of the quarter view draws, blit by blit: positions, sources, order, scrolling.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "map.h"
#include "quarter_view.h"
#include "torvi_image.h"

namespace {

using q47::Blit;
using q47::SpriteKind;

// Extreme frames, used to check that the frame counter's arithmetic stays inside the map.
constexpr std::int32_t INT32_HIGH = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t INT32_LOW = std::numeric_limits<std::int32_t>::min();

// A full-size map with nothing on it, for placing single cells.
q47::Map emptyMap()
{
    // Every cell holds NONE in both layers, so a map with one cell set yields blits only for that
    // cell.
    q47::Map map(q47::MAP_COLS, q47::MAP_ROWS);
    for (int r = 0; r < q47::MAP_ROWS; ++r) {
        for (int c = 0; c < q47::MAP_COLS; ++c) map.at(r, c) = q47::Cell{q47::NONE, q47::NONE};
    }
    return map;
}

// Collects the blits in the order forEachBlit hands them over; the target defaults to 320 x 240,
// the size the worked points are given for.
std::vector<Blit> blitsOf(const q47::Map& map, std::int32_t frame, int width = 320, int height = 240)
{
    std::vector<Blit> blits;
    q47::forEachBlit(map, width, height, frame, [&](const Blit& blit) { blits.push_back(blit); });
    return blits;
}

// Turns an optional rectangle into text, none when empty, so a failed comparison prints readable
// values and two empty sources compare equal.
std::string describe(const std::optional<SDL_Rect>& r)
{
    if (!r) return "none";
    return std::to_string(r->x) + "," + std::to_string(r->y) + " " + std::to_string(r->w) + "x" + std::to_string(r->h);
}

// Compares kind, source and destination only; cell point, view row and column are checked
// separately where a test needs them.
void expectSameBlit(const Blit& actual, const Blit& expected)
{
    EXPECT_EQ(actual.kind, expected.kind);
    EXPECT_EQ(describe(actual.source), describe(expected.source));
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
}

struct ScrollCase {
    const char* name;
    std::int32_t frame;
    int rowOffset, subX, subY;
};

TEST(QuarterViewScroll, RowOffsetAndSubTileScrollFollowTheFrameCounter)
{
    // The expected values follow f = frame % 16384 with C++'s truncating division: rowOffset =
    // 1024 − f / 16, subX = f % 16, subY = subX / 2. Frame 37 gives 1022, 5, 2; frame -17 gives
    // 1025, -1, 0; the most negative frame is a multiple of 16384, so it matches frame 0.
    const std::vector<ScrollCase> cases = {
        {"first frame", 0, 1024, 0, 0},
        {"last frame on row 0", 15, 1024, 15, 7},
        {"first frame one row on", 16, 1023, 0, 0},
        {"frame 37", 37, 1022, 5, 2},
        {"just before the repeat", 16383, 1, 15, 7},
        {"the repeat", 16384, 1024, 0, 0},
        {"-1", -1, 1024, -1, 0},
        {"-3", -3, 1024, -3, -1},
        {"-16", -16, 1025, 0, 0},
        {"-17", -17, 1025, -1, 0},
        {"-16384", -16384, 1024, 0, 0},
        {"-16385", -16385, 1024, -1, 0},
        {"-16400", -16400, 1025, 0, 0},
        {"largest", INT32_HIGH, 1, 15, 7},
        {"most negative", INT32_LOW, 1024, 0, 0},
        {"most negative + 1", INT32_LOW + 1, 2047, -15, -7},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        const q47::Scroll scroll = q47::scrollAt(c.frame);
        EXPECT_EQ(scroll.rowOffset, c.rowOffset);
        EXPECT_EQ(scroll.subX, c.subX);
        EXPECT_EQ(scroll.subY, c.subY);
        // Whatever the offset, from 1 to 2047 here, the first and last view rows must land inside
        // the map.
        EXPECT_GE(q47::windowMapRow(0, scroll.rowOffset), 0);
        EXPECT_LE(q47::windowMapRow(q47::VIEW_ROWS - 1, scroll.rowOffset), q47::MAP_ROWS - 1);
    }
}

struct PointCase {
    const char* name;
    int viewRow, column;
    std::int32_t frame;
    int width, height;
    int x, y;
};

TEST(QuarterViewProjection, CellPointsOfTheWorkedExamples)
{
    // The points follow x = width / 2 + 144 − 16·viewRow + 16·column − subX and y = height / 2 −
    // 208 + 8·viewRow + 8·column + subY; for frame 37 cell (10, 5), 160 + 144 − 160 + 80 − 5 = 219
    // and 120 − 208 + 80 + 40 + 2 = 34.
    const std::vector<PointCase> cases = {
        {"frame 0 cell (0, 0)", 0, 0, 0, 320, 240, 304, -88},
        {"frame 37 cell (10, 5)", 10, 5, 37, 320, 240, 219, 34},
        {"one view row down", 1, 0, 0, 320, 240, 288, -80},
        {"one column right", 0, 1, 0, 320, 240, 320, -80},
        {"last cell", 35, 15, 0, 320, 240, 0 + 304 + 240 - 560, -88 + 280 + 120},
        {"640 x 480 origin", 0, 0, 0, 640, 480, 464, 32},
        {"321 x 241 rounds halves down", 0, 0, 0, 321, 241, 304, -88},
        {"1 x 1", 0, 0, 0, 1, 1, 144, -208},
        {"frame -1 is one pixel right", 0, 0, -1, 320, 240, 305, -88},
        {"frame -3 is a pixel up", 0, 0, -3, 320, 240, 307, -89},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.name);
        const q47::Point point = q47::cellPoint(c.viewRow, c.column, c.frame, c.width, c.height);
        EXPECT_EQ(point.x, c.x);
        EXPECT_EQ(point.y, c.y);
    }
}

// One cell of the map drawn at a frame: the blits that the frame makes for it.
struct OneCellCase {
    const char* name;
    int mapRow, mapColumn;
    q47::Cell cell;
    std::int32_t frame;
    std::vector<Blit> blits;
};

TEST(QuarterViewBlits, WorkedExamplesOfOneCell)
{
    // Frame 37's window starts at map row 1022, so map row 8 is view row 10; objects rise 48
    // (standing), 64 (tall) or 72 (large) pixels above the cell point, and large ones also move
    // left by 8 or 16 depending on their index.
    const std::vector<OneCellCase> cases = {
        {"frame 0 map (0, 0) ground 0", 0, 0, {0, q47::NONE}, 0, {{SpriteKind::Ground, q47::groundRect(0), 304, -88}}},
        {"frame 37 standing at view (10, 5)",
         8,
         5,
         {q47::NONE, 0x03},
         37,
         {{SpriteKind::Standing, q47::standingRect(3), 219, -14}}},
        {"frame 37 tall", 8, 5, {q47::NONE, 0x21}, 37, {{SpriteKind::Tall, q47::tallRect(0), 219, -30}}},
        {"frame 37 large index 6", 8, 5, {q47::NONE, 0x47}, 37, {{SpriteKind::Large, q47::largeRect(6), 211, -38}}},
        {"frame 37 large index 4", 8, 5, {q47::NONE, 0x45}, 37, {{SpriteKind::Large, q47::largeRect(4), 203, -38}}},
        {"frame 37 large index 5", 8, 5, {q47::NONE, 0x46}, 37, {{SpriteKind::Large, q47::largeRect(5), 203, -38}}},
        {"frame 15 map (0, 0) in view row 0",
         0,
         0,
         {1, q47::NONE},
         15,
         {{SpriteKind::Ground, q47::groundRect(1), 289, -81}}},
        {"frame 16 map (0, 0) in view row 1",
         0,
         0,
         {1, q47::NONE},
         16,
         {{SpriteKind::Ground, q47::groundRect(1), 288, -80}}},
        {"frame 16 view row 0 is map row 1023",
         1023,
         0,
         {2, q47::NONE},
         16,
         {{SpriteKind::Ground, q47::groundRect(2), 304, -88}}},
        {"frame -16 view row 0 is map row 1",
         1,
         0,
         {2, q47::NONE},
         -16,
         {{SpriteKind::Ground, q47::groundRect(2), 304, -88}}},
        {"map row 36 is out of the window at frame 0", 36, 0, {0, 0x01}, 0, {}},
        {"map row 1000 is out of the window at frame 0", 1000, 0, {0, 0x01}, 0, {}},
        {"no ground under an object",
         20,
         7,
         {q47::NONE, 0x02},
         0,
         {{SpriteKind::Standing, q47::standingRect(2), 304 + 112 - 320, -88 + 160 + 56 - 48}}},
        {"ground then object of one cell",
         20,
         7,
         {4, 0x05},
         0,
         {{SpriteKind::Ground, q47::groundRect(4), 96, 128}, {SpriteKind::Standing, q47::standingRect(5), 96, 80}}},
        {"both family bits take the tall branch",
         0,
         0,
         {q47::NONE, 0x60},
         0,
         {{SpriteKind::Tall, std::nullopt, 304, -152}}},
    };
    for (const OneCellCase& c : cases) {
        SCOPED_TRACE(c.name);
        q47::Map map = emptyMap();
        map.at(c.mapRow, c.mapColumn) = c.cell;
        const std::vector<Blit> blits = blitsOf(map, c.frame);
        ASSERT_EQ(blits.size(), c.blits.size());
        for (std::size_t k = 0; k < blits.size(); ++k) expectSameBlit(blits[k], c.blits[k]);
    }
}

// What each code should draw, written from the code ranges rather than from the decoding steps.
// cppcheck does not follow the reads of dx and dy through the optional that holds a Drawn.
struct Drawn {
    SpriteKind kind;
    std::optional<SDL_Rect> source;
    // dx and dy are offsets from the cell point; an empty source means a blit without a source
    // rectangle.
    int dx;  // cppcheck-suppress unusedStructMember
    int dy;  // cppcheck-suppress unusedStructMember
};

bool within(int code, int low, int high) { return code >= low && code <= high; }

std::optional<Drawn> expectedObject(int o)
{
    // 0xFF, 0x20 and 0x40 draw nothing; the seven standing, two tall and sixteen large codes below
    // get indexed rectangles, and the remaining ranges draw without a source rectangle.
    if (o == 0xFF || o == 0x20 || o == 0x40) return std::nullopt;
    if (within(o, 0x00, 0x06)) return Drawn{SpriteKind::Standing, q47::standingRect(o), 0, -48};
    if (within(o, 0x21, 0x22)) return Drawn{SpriteKind::Tall, q47::tallRect(o - 0x21), 0, -64};
    if (within(o, 0x41, 0x50)) {
        // Large indices 1, 3 and 6 sit 8 pixels left of the cell point, the other large ones 16.
        const bool nearer = o == 0x42 || o == 0x44 || o == 0x47;
        return Drawn{SpriteKind::Large, q47::largeRect(o - 0x41), nearer ? -8 : -16, -72};
    }
    if (within(o, 0x07, 0x1F) || within(o, 0x80, 0x9F)) return Drawn{SpriteKind::Standing, std::nullopt, 0, -48};
    if (within(o, 0x23, 0x3F) || within(o, 0x60, 0x7F) || within(o, 0xA0, 0xBF) || within(o, 0xE0, 0xFE)) {
        return Drawn{SpriteKind::Tall, std::nullopt, 0, -64};
    }
    if (within(o, 0x51, 0x5F) || within(o, 0xC0, 0xDF)) return Drawn{SpriteKind::Large, std::nullopt, -16, -72};
    // Reached only if the ranges above left a code out, so the table itself is checked to cover
    // all 256 codes.
    ADD_FAILURE() << "code " << o << " is in no range";
    return std::nullopt;
}

std::optional<Drawn> expectedGround(int g)
{
    // Ground codes 0 to 11 have their own rectangles; every other code but 0xFF draws without one,
    // at the cell point itself.
    if (g == 0xFF) return std::nullopt;
    if (within(g, 0x00, 0x0B)) return Drawn{SpriteKind::Ground, q47::groundRect(g), 0, 0};
    return Drawn{SpriteKind::Ground, std::nullopt, 0, 0};
}

// Map cell (0, 0) at frame 0 on 320 x 240 has its cell point at (304, -88).
void expectCodeDrawn(const q47::Cell& cell, const std::optional<Drawn>& expected)
{
    // A single cell at map (0, 0) gives exactly one blit or none, so the count alone proves
    // nothing else was drawn.
    q47::Map map = emptyMap();
    map.at(0, 0) = cell;
    const std::vector<Blit> blits = blitsOf(map, 0);
    ASSERT_EQ(blits.size(), expected ? 1u : 0u);
    if (expected) {
        expectSameBlit(blits[0], Blit{expected->kind, expected->source, static_cast<Sint16>(304 + expected->dx),
                                      static_cast<Sint16>(-88 + expected->dy)});
    }
}

TEST(QuarterViewBlits, EveryObjectCode)
{
    int drawn = 0;
    int whole = 0;
    for (int o = 0; o < 256; ++o) {
        SCOPED_TRACE("object code " + std::to_string(o));
        const std::optional<Drawn> expected = expectedObject(o);
        expectCodeDrawn(q47::Cell{q47::NONE, static_cast<std::uint8_t>(o)}, expected);
        drawn += expected ? 1 : 0;
        whole += expected && !expected->source ? 1 : 0;
    }
    // 256 codes less the three that draw nothing give 253; removing the 7 standing, 2 tall and 16
    // large codes with rectangles leaves 228 drawn without a source.
    EXPECT_EQ(drawn, 253);
    EXPECT_EQ(whole, 253 - 7 - 2 - 16);
}

TEST(QuarterViewBlits, EveryGroundCode)
{
    for (int g = 0; g < 256; ++g) {
        SCOPED_TRACE("ground code " + std::to_string(g));
        expectCodeDrawn(q47::Cell{static_cast<std::uint8_t>(g), q47::NONE}, expectedGround(g));
    }
}

// Ground code from the map row and column, so that each blit tells which map cell it came from.
q47::Map floorMap()
{
    q47::Map map = emptyMap();
    for (int r = 0; r < q47::MAP_ROWS; ++r) {
        for (int c = 0; c < q47::MAP_COLS; ++c) {
            // Object codes r % 7 all fall in the standing range with rectangles, so every cell
            // yields one ground blit and one object blit.
            map.at(r, c) = q47::Cell{static_cast<std::uint8_t>((r + c) % 12), static_cast<std::uint8_t>(r % 7)};
        }
    }
    return map;
}

TEST(QuarterViewBlits, CellsGoRowByRowThenColumnByColumnGroundPassFirst)
{
    const q47::Map map = floorMap();
    const std::int32_t frame = 37;  // window starts at map row 1022, so it crosses the ring's seam
    const std::vector<Blit> blits = blitsOf(map, frame);
    constexpr int CELLS = q47::VIEW_ROWS * q47::MAP_COLS;
    // Two blits per window cell: VIEW_ROWS × MAP_COLS ground blits, then as many object blits.
    ASSERT_EQ(blits.size(), 2u * CELLS);
    for (int k = 0; k < 2 * CELLS; ++k) {
        const bool groundPass = k < CELLS;
        // k is folded back into the window, so blit CELLS + MAP_COLS + 3 is the object of view
        // cell (1, 3).
        const int i = (k % CELLS) / q47::MAP_COLS;
        const int j = (k % CELLS) % q47::MAP_COLS;
        // The window starts two rows before the map's end, so view row 0 is map row MAP_ROWS − 2
        // and view row 2 wraps to map row 0.
        const int mapRow = (i + q47::MAP_ROWS - 2) % q47::MAP_ROWS;
        SCOPED_TRACE("blit " + std::to_string(k) + ": view cell (" + std::to_string(i) + ", " + std::to_string(j) +
                     "), map row " + std::to_string(mapRow));
        const q47::Point point = q47::cellPoint(i, j, frame, 320, 240);
        const Blit expected = groundPass ? Blit{SpriteKind::Ground, q47::groundRect((mapRow + j) % 12),
                                                static_cast<Sint16>(point.x), static_cast<Sint16>(point.y)}
                                         : Blit{SpriteKind::Standing, q47::standingRect(mapRow % 7),
                                                static_cast<Sint16>(point.x), static_cast<Sint16>(point.y - 48)};
        expectSameBlit(blits[k], expected);
        EXPECT_EQ(blits[k].cell.x, point.x);
        EXPECT_EQ(blits[k].cell.y, point.y);
        EXPECT_EQ(blits[k].viewRow, i);
        EXPECT_EQ(blits[k].column, j);
    }
}

TEST(QuarterViewBlits, AGroundTileNeverFollowsAnObject)
{
    // Objects early in the window and ground only in its last cell: the ground still comes first.
    q47::Map map = emptyMap();
    // The ground sits in the last window cell, after both objects in reading order, yet must come
    // first; the two objects keep their reading order.
    map.at(0, 0) = q47::Cell{q47::NONE, 0x01};
    map.at(3, 4) = q47::Cell{q47::NONE, 0x41};
    map.at(35, 15) = q47::Cell{7, q47::NONE};
    const std::vector<Blit> blits = blitsOf(map, 0);
    ASSERT_EQ(blits.size(), 3u);
    EXPECT_EQ(blits[0].kind, SpriteKind::Ground);
    EXPECT_EQ(blits[1].kind, SpriteKind::Standing);
    EXPECT_EQ(blits[2].kind, SpriteKind::Large);
}

TEST(QuarterViewBlits, TheWholeSequenceRepeatsEvery16384Frames)
{
    // 16384 frames is 1024 rows of 16 frames each, one full cycle of rowOffset; the check runs
    // both forward and backward.
    const q47::Map map = floorMap();
    const std::vector<Blit> first = blitsOf(map, 0);
    const std::vector<Blit> again = blitsOf(map, 16384);
    const std::vector<Blit> before = blitsOf(map, -16384);
    ASSERT_EQ(again.size(), first.size());
    ASSERT_EQ(before.size(), first.size());
    for (std::size_t k = 0; k < first.size(); ++k) {
        SCOPED_TRACE("blit " + std::to_string(k));
        expectSameBlit(again[k], first[k]);
        expectSameBlit(before[k], first[k]);
    }
}

TEST(QuarterViewBlits, FrameMinusOneIsFrameZeroOnePixelRight)
{
    const q47::Map map = floorMap();
    // Frame -1 keeps rowOffset 1024 and subY 0 but has subX -1, so only x moves, by one pixel.
    const std::vector<Blit> zero = blitsOf(map, 0);
    const std::vector<Blit> minusOne = blitsOf(map, -1);
    ASSERT_EQ(minusOne.size(), zero.size());
    for (std::size_t k = 0; k < zero.size(); ++k) {
        SCOPED_TRACE("blit " + std::to_string(k));
        Blit shifted = zero[k];
        shifted.x = static_cast<Sint16>(shifted.x + 1);
        expectSameBlit(minusOne[k], shifted);
    }
}

// The signed 16-bit destinations must hold every position exactly, up to the largest target.
TEST(QuarterViewBlits, DestinationsAreExactOnTheLargestTargetAtExtremeFrames)
{
    // Columns 0 and 15 of every row hold ground 0 and large object 0x41, giving four blits per
    // view row: ground left then right in the first pass, objects in the same order in the second.
    q47::Map map = emptyMap();
    for (int r = 0; r < q47::MAP_ROWS; ++r) {
        map.at(r, 0) = q47::Cell{0, 0x41};
        map.at(r, 15) = q47::Cell{0, 0x41};
    }
    // Frames at the int32 limits and -1 drive subX and subY to their extremes; sides 1 and 4096
    // move the origin from (144, -208) to (2192, 1840).
    for (const std::int32_t frame : {INT32_LOW, INT32_LOW + 1, -1, INT32_HIGH}) {
        for (const int side : {1, 4096}) {
            SCOPED_TRACE("frame " + std::to_string(frame) + ", side " + std::to_string(side));
            const std::vector<Blit> blits = blitsOf(map, frame, side, side);
            ASSERT_EQ(blits.size(), 4u * q47::VIEW_ROWS);
            for (int i = 0; i < q47::VIEW_ROWS; ++i) {
                const q47::Point left = q47::cellPoint(i, 0, frame, side, side);
                const q47::Point right = q47::cellPoint(i, 15, frame, side, side);
                const std::size_t ground = 2 * static_cast<std::size_t>(i);  // this row's two ground blits
                const std::size_t object = 2 * static_cast<std::size_t>(q47::VIEW_ROWS + i);
                EXPECT_EQ(blits[ground].x, left.x);
                EXPECT_EQ(blits[ground + 1].y, right.y);
                // 0x41 is large index 0, which the table places 16 pixels left of and 72 above the
                // cell point.
                EXPECT_EQ(blits[object].x, left.x - 16);
                EXPECT_EQ(blits[object + 1].y, right.y - 72);
            }
        }
    }
}

}  // namespace

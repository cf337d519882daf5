// The lesson page's module: q47's map, atlas and renderer behind a small C interface for the page's script
// (its functions exported by name in CMakeLists.txt), without the program's loop, window or sound. Every
// picture and number that the page shows comes from here, drawn or worked out by the same code as the
// program's and q47-render's.
#include <SDL/SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "application.h"
#include "ddddd.h"
#include "map.h"
#include "map_generator.h"
#include "map_text.h"
#include "map_view.h"
#include "quarter_view.h"
#include "random_source.h"
#include "teaching_marks.h"
#include "window_picture.h"

namespace {

constexpr int TARGET_DEPTH = 32;  // as q47-render draws its frames
constexpr int MAX_SIDE = 4096;    // q47-render's limit, and the renderer's 16-bit positions'
constexpr std::size_t RGBA_BYTES = 4;
// The marks a picture asks for, as the page names them to q47_lesson_draw.
constexpr int MARK_POINTS = 1;
constexpr int MARK_SPRITES = 2;

using SurfaceHandle = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

// What the page works on: one map, the tileset with its colour key and without, and the last picture, which
// the page reads in place.
struct Lesson {
    std::optional<q47::Map> map;
    SurfaceHandle tileset{nullptr, SDL_FreeSurface};
    SurfaceHandle tilesetWithoutKey{nullptr, SDL_FreeSurface};
    std::string mapText;
    std::optional<q47::WindowPicture> window;  // of the last frame drawn with the panel
    std::vector<std::uint8_t> pixels;
    std::string text;             // the last words asked for, which the page reads in place
    q47::Point sourceSize{0, 0};  // of the last source rectangle drawn
    std::string error;
};

Lesson& lesson()
{
    static Lesson state;
    return state;
}

// The frame's pixels as R, G, B, A bytes row by row, alpha always opaque, as a canvas's ImageData holds them.
void copyToRgba(SDL_Surface* surface, std::vector<std::uint8_t>& out)
{
    out.resize(static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(surface->h) * RGBA_BYTES);
    std::uint8_t* at = out.data();
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x, at += RGBA_BYTES) {
            SDL_GetRGB(q47::getPixel(surface, x, y), surface->format, &at[0], &at[1], &at[2]);
            at[3] = SDL_ALPHA_OPAQUE;
        }
    }
    SDL_UnlockSurface(surface);
}

// The target that q47-render draws a frame into: 32 bits a pixel in the shared masks.
SurfaceHandle createTarget(int width, int height)
{
    const q47::RGBAMask& mask = q47::rgbaMask();
    return {SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, TARGET_DEPTH, mask.Rmask, mask.Gmask, mask.Bmask,
                                 mask.Amask),
            SDL_FreeSurface};
}

void startLesson(const char* seedText)
{
    Lesson& state = lesson();
    // The seed is read as q47-map reads its --seed, so the page's map is that tool's.
    std::uint32_t seed = 0;
    try {
        seed = q47::parseUnsigned32(seedText);
    } catch (const q47::TextFormatError& error) {
        throw std::runtime_error(std::string("seed: ") + error.what());
    }
    q47::Mt19937Source random(seed);
    state.map = q47::generateMap(q47::MAP_COLS, q47::MAP_ROWS, random);
    std::ostringstream text;
    q47::writeMapText(text, *state.map);
    state.mapText = text.str();
    if (!state.tileset) {
        // Surfaces need SDL started, though no window is ever opened.
        if (SDL_Init(0) != 0) {
            throw std::runtime_error(std::string("SDL init failed: ") + SDL_GetError());
        }
        state.tileset.reset(q47::loadAtlasTileset(q47::TILESET_PATH));
        state.tilesetWithoutKey.reset(q47::loadAtlasTileset(q47::TILESET_PATH));
        // As q47-render --key off takes it away.
        SDL_SetColorKey(state.tilesetWithoutKey.get(), 0, 0);
    }
}

// The map that a picture shows: the whole map, or with firstRow 0 or more its rows firstRow to lastRow
// alone, as q47-render --rows FIRST-LAST cuts it.
q47::Map mapShown(const q47::Map& map, int firstRow, int lastRow)
{
    q47::Map shown = map;
    if (firstRow >= 0) {
        q47::keepOnlyRows(shown, q47::RowRange{firstRow, lastRow});
    }
    return shown;
}

const char* kindName(q47::SpriteKind kind)
{
    switch (kind) {
    case q47::SpriteKind::Ground:
        return "ground tile";
    case q47::SpriteKind::Standing:
        return "standing sprite";
    case q47::SpriteKind::Tall:
        return "tall sprite";
    case q47::SpriteKind::Large:
        return "large sprite";
    }
    return "sprite";
}

// Two hexadecimal digits, as q47-map prints a code.
std::string codeText(std::uint8_t code)
{
    static const char* const digits = "0123456789abcdef";
    return {digits[code >> 4U], digits[code & 0xFU]};
}

// Whether pixel (dx, dy) of a cell's TILE_W x TILE_H box, counted from its cell point, lies on the cell's
// ground diamond: its centre within half a tile across plus half a tile down, in the diamond's measure
// (twice the pixel's distance from the box's middle, across and then twice that down, within TILE_W).
bool onGroundDiamond(int dx, int dy)
{
    if (dx < 0 || dy < 0 || dx >= q47::TILE_W || dy >= q47::TILE_H) {
        return false;
    }
    const int across = std::abs(2 * dx + 1 - q47::TILE_W);
    const int down = std::abs(2 * dy + 1 - q47::TILE_H);
    return across + down * (q47::TILE_W / q47::TILE_H) <= q47::TILE_W;
}

// Whether a picture draws the map row: every row where the range's first is below 0.
bool rowShown(int mapRow, q47::RowRange rows)
{
    return rows.first < 0 || (mapRow >= rows.first && mapRow <= rows.last);
}

struct MapCell {
    int row;
    int column;
};

std::optional<MapCell> cellAt(int x, int y, std::int32_t frame, int width, int height, q47::RowRange rows)
{
    const q47::Scroll scroll = q47::scrollAt(frame);
    const q47::Point origin = q47::viewOrigin(width, height);
    for (int viewRow = 0; viewRow < q47::VIEW_ROWS; ++viewRow) {
        const int mapRow = q47::windowMapRow(viewRow, scroll.rowOffset);
        for (int column = 0; column < q47::MAP_COLS; ++column) {
            const q47::Point point = q47::cellPoint(origin, scroll, viewRow, column);
            if (rowShown(mapRow, rows) && onGroundDiamond(x - point.x, y - point.y)) {
                return MapCell{mapRow, column};
            }
        }
    }
    return std::nullopt;
}

// What a ground code and an object code mean, as step 1's table says.
std::string groundMeaning(std::uint8_t code)
{
    const std::optional<q47::SpriteRef> ground = q47::decodeGround(code);
    return ground ? "ground tile " + std::to_string(ground->index) : "no ground";
}

std::string objectMeaning(std::uint8_t code)
{
    if (code == q47::NONE) {
        return "no object";
    }
    if (code == q47::OCCUPIED_TALL || code == q47::OCCUPIED_LARGE) {
        return std::string("covered by a ") + (code == q47::OCCUPIED_TALL ? "tall" : "large") +
               " sprite drawn from another cell";
    }
    const std::optional<q47::SpriteRef> object = q47::decodeObject(code);
    return object ? std::string(kindName(object->kind)) + " " + std::to_string(object->index) : "no object";
}

// The index into its kind's table of the sprite that a cell's ground or object code draws.
std::int32_t spriteIndex(const q47::Cell& cell, bool ground)
{
    const std::optional<q47::SpriteRef> sprite =
        ground ? q47::decodeGround(cell.ground) : q47::decodeObject(cell.object);
    return sprite ? sprite->index : -1;
}

// One blit in words: the map cell it draws, with its code, the kind, and its rectangles.
std::string describeBlit(const q47::Map& map, const q47::Blit& blit, std::int32_t frame)
{
    const int row = q47::windowMapRow(blit.viewRow, q47::scrollAt(frame).rowOffset);
    const q47::Cell& cell = map.at(row, blit.column);
    const bool ground = blit.kind == q47::SpriteKind::Ground;
    std::ostringstream text;
    text << "the " << (ground ? "ground" : "object") << " of map row " << row << ", column " << blit.column
         << " (view cell " << blit.viewRow << ", " << blit.column << "), code " << codeText(cell.ground) << ":"
         << codeText(cell.object) << ": a " << kindName(blit.kind) << " (index " << spriteIndex(cell, ground) << "), ";
    if (blit.source) {
        text << blit.source->w << " x " << blit.source->h << " from (" << blit.source->x << ", " << blit.source->y
             << ") of the tileset";
    } else {
        text << "the whole tileset";
    }
    text << ", drawn at (" << blit.x << ", " << blit.y << ")";
    return text.str();
}

// The window's picture at width x height, made again only when the size changes: its panel's text is
// rendered once.
q47::WindowPicture& windowPicture(int width, int height)
{
    std::optional<q47::WindowPicture>& window = lesson().window;
    if (!window || window->shown()->w != width || window->shown()->h != height) {
        window.reset();
        window.emplace(width, height, q47::FONT_PATH);
    }
    return *window;
}

}  // namespace

extern "C" {

// Makes the map of a seed (decimal or 0x hex, as q47-map --seed reads it) and loads the tileset; 0 when
// done, else 1 and q47_lesson_error() says why.
int q47_lesson_start(const char* seed)
{
    try {
        startLesson(seed);
        return 0;
    } catch (const std::exception& failure) {
        lesson().error = failure.what();
        return 1;
    }
}

// The last failure, one line.
const char* q47_lesson_error() { return lesson().error.c_str(); }

// The map as q47-map prints it: one line per row from row 0, each cell gg:oo.
const char* q47_lesson_map_text() { return lesson().mapText.c_str(); }

// Draws frame `frame` of the map at width x height, as q47-render --frame F --size WxH draws it, and
// returns its width x height x 4 RGBA bytes, valid until the next call; null on a failure. With firstRow
// 0 or more, only map rows firstRow to lastRow (--rows FIRST-LAST); with blits 0 or more, the frame after
// its first blits (--blits N); with colourKey 0, the tileset without its key (--key off); with marks 1, the
// cell points marked (--mark points), with 2 the sprites outlined (--mark sprites); with panel 1, the
// program's text panel laid over the frame as the window shows it (--panel on).
const std::uint8_t* q47_lesson_draw(std::int32_t frame, int width, int height, int firstRow, int lastRow,
                                    std::int32_t blits, int colourKey, int marks, int panel)
{
    Lesson& state = lesson();
    if (!state.map || width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE) {
        state.error = "no map, or a size out of range";
        return nullptr;
    }
    try {
        std::optional<q47::WindowPicture> viewAlone;
        q47::WindowPicture& shown = panel != 0 ? windowPicture(width, height) : viewAlone.emplace(width, height);
        q47::TeachingFrame picture;
        picture.frame = frame;
        if (blits >= 0) {
            picture.blits = blits;
        }
        picture.marks.points = marks == MARK_POINTS;
        picture.marks.sprites = marks == MARK_SPRITES;
        SDL_Surface* tileset = colourKey != 0 ? state.tileset.get() : state.tilesetWithoutKey.get();
        q47::drawTeachingFrame(mapShown(*state.map, firstRow, lastRow), tileset, shown.view(), picture);
        shown.compose();
        copyToRgba(shown.shown(), state.pixels);
        return state.pixels.data();
    } catch (const std::exception& failure) {
        state.error = failure.what();
        return nullptr;
    }
}

// The number (from 1) of the last object blit of the frame's walk whose rectangle holds pixel (x, y): the
// sprite on top there, as far as rectangles go. 0 where none does.
std::int32_t q47_lesson_object_at(int x, int y, std::int32_t frame, int width, int height, int firstRow, int lastRow)
{
    const Lesson& state = lesson();
    if (!state.map) {
        return 0;
    }
    std::int32_t count = 0;
    std::int32_t found = 0;
    q47::forEachBlit(mapShown(*state.map, firstRow, lastRow), width, height, frame, [&](const q47::Blit& blit) {
        ++count;
        if (blit.kind != q47::SpriteKind::Ground && blit.source && x >= blit.x && y >= blit.y &&
            x < blit.x + blit.source->w && y < blit.y + blit.source->h) {
            found = count;
        }
    });
    return found;
}

// The source rectangle of blit number `number` (from 1), as the tileset holds it without its colour key,
// as width x height x 4 RGBA bytes, valid until the next call; its size in q47_lesson_source_width() and
// q47_lesson_source_height(). Null where the blit has no rectangle.
const std::uint8_t* q47_lesson_source_pixels(std::int32_t number, std::int32_t frame, int width, int height,
                                             int firstRow, int lastRow)
{
    Lesson& state = lesson();
    if (!state.map) {
        return nullptr;
    }
    std::optional<SDL_Rect> source;
    std::int32_t count = 0;
    q47::forEachBlit(mapShown(*state.map, firstRow, lastRow), width, height, frame, [&](const q47::Blit& blit) {
        if (++count == number) {
            source = blit.source;
        }
    });
    if (!source) {
        return nullptr;
    }
    const SurfaceHandle part = createTarget(source->w, source->h);
    if (!part) {
        return nullptr;
    }
    SDL_Rect from = *source;
    SDL_BlitSurface(state.tilesetWithoutKey.get(), &from, part.get(), nullptr);
    state.sourceSize = {source->w, source->h};
    copyToRgba(part.get(), state.pixels);
    return state.pixels.data();
}
int q47_lesson_source_width() { return lesson().sourceSize.x; }
int q47_lesson_source_height() { return lesson().sourceSize.y; }

// How many blits the frame's walk hands over: the end of a blit control.
std::int32_t q47_lesson_blit_count(std::int32_t frame, int width, int height, int firstRow, int lastRow)
{
    const Lesson& state = lesson();
    if (!state.map) {
        return 0;
    }
    std::int32_t count = 0;
    q47::forEachBlit(mapShown(*state.map, firstRow, lastRow), width, height, frame,
                     [&count](const q47::Blit&) { ++count; });
    return count;
}

// Blit number `number` (from 1) of the frame's walk, the last one drawn after the first `number`, in words.
const char* q47_lesson_blit_text(std::int32_t number, std::int32_t frame, int width, int height, int firstRow,
                                 int lastRow)
{
    Lesson& state = lesson();
    state.text.clear();
    if (!state.map) {
        return state.text.c_str();
    }
    const q47::Map map = mapShown(*state.map, firstRow, lastRow);
    std::int32_t count = 0;
    q47::forEachBlit(map, width, height, frame, [&](const q47::Blit& blit) {
        if (++count == number) {
            state.text = describeBlit(map, blit, frame);
        }
    });
    return state.text.c_str();
}

// The view row that shows map row `mapRow` at the frame, or -1 where none does.
int q47_lesson_view_row_of(int mapRow, std::int32_t frame)
{
    const int rowOffset = q47::scrollAt(frame).rowOffset;
    for (int viewRow = 0; viewRow < q47::VIEW_ROWS; ++viewRow) {
        if (q47::windowMapRow(viewRow, rowOffset) == mapRow) {
            return viewRow;
        }
    }
    return -1;
}

// The map row, or the column, of the cell whose ground diamond holds pixel (x, y) of the frame at width x
// height, found by the renderer's own cellPoint(); -1 where there is none, or where its row is not among the
// rows drawn (firstRow 0 or more: firstRow to lastRow alone).
int q47_lesson_row_at(int x, int y, std::int32_t frame, int width, int height, int firstRow, int lastRow)
{
    const std::optional<MapCell> cell = cellAt(x, y, frame, width, height, q47::RowRange{firstRow, lastRow});
    return cell ? cell->row : -1;
}
int q47_lesson_column_at(int x, int y, std::int32_t frame, int width, int height, int firstRow, int lastRow)
{
    const std::optional<MapCell> cell = cellAt(x, y, frame, width, height, q47::RowRange{firstRow, lastRow});
    return cell ? cell->column : -1;
}

// A map cell in words: "row R, column C", its code as q47-map prints it, and what the two codes mean.
const char* q47_lesson_cell_text(int mapRow, int column)
{
    Lesson& state = lesson();
    state.text.clear();
    if (!state.map || mapRow < 0 || mapRow >= q47::MAP_ROWS || column < 0 || column >= q47::MAP_COLS) {
        return state.text.c_str();
    }
    const q47::Cell& cell = state.map->at(mapRow, column);
    state.text = "row " + std::to_string(mapRow) + ", column " + std::to_string(column) + ": " + codeText(cell.ground) +
                 ":" + codeText(cell.object) + ", " + groundMeaning(cell.ground) + " and " + objectMeaning(cell.object);
    return state.text.c_str();
}

// Step 2's formula for the cell point of a map cell in view, filled in with this cell's and this frame's
// numbers, each from the renderer's own functions, and the point that cellPoint() gives.
const char* q47_lesson_cell_point_text(int mapRow, int column, std::int32_t frame, int width, int height)
{
    Lesson& state = lesson();
    const int viewRow = q47_lesson_view_row_of(mapRow, frame);
    if (viewRow < 0 || column < 0 || column >= q47::MAP_COLS) {
        state.text = "out of view";
        return state.text.c_str();
    }
    const q47::Point origin = q47::viewOrigin(width, height);
    const q47::Scroll scroll = q47::scrollAt(frame);
    const q47::Point point = q47::cellPoint(origin, scroll, viewRow, column);
    std::ostringstream text;
    text << "view row " << viewRow << ", column " << column
         << ": X = originX + CELL_STEP_X \u00d7 j \u2212 CELL_STEP_X \u00d7 i "
         << "\u2212 subX = " << origin.x << " + " << q47::CELL_STEP_X << " \u00d7 " << column << " \u2212 "
         << q47::CELL_STEP_X << " \u00d7 " << viewRow << " \u2212 " << scroll.subX << " = " << point.x
         << "; Y = originY + CELL_STEP_Y \u00d7 i + CELL_STEP_Y \u00d7 j + subY = " << origin.y << " + "
         << q47::CELL_STEP_Y << " \u00d7 " << viewRow << " + " << q47::CELL_STEP_Y << " \u00d7 " << column << " + "
         << scroll.subY << " = " << point.y;
    state.text = text.str();
    return state.text.c_str();
}

// The cell point of a map cell in the frame at width x height, across (x) or down (y); the cell must be
// in view (q47_lesson_view_row_of).
int q47_lesson_cell_point_x(int mapRow, int column, std::int32_t frame, int width, int height)
{
    return q47::cellPoint(q47_lesson_view_row_of(mapRow, frame), column, frame, width, height).x;
}
int q47_lesson_cell_point_y(int mapRow, int column, std::int32_t frame, int width, int height)
{
    return q47::cellPoint(q47_lesson_view_row_of(mapRow, frame), column, frame, width, height).y;
}

// A ground tile's box, for the page's mark over a cell.
int q47_lesson_tile_width() { return q47::TILE_W; }
int q47_lesson_tile_height() { return q47::TILE_H; }

// How many frames the picture takes to come round again: frame F + this draws what frame F draws.
int q47_lesson_frames_in_ring() { return q47::ROW_RING * q47::FRAMES_PER_ROW; }

// The frame counter's scroll, as scrollAt() works it out.
int q47_lesson_row_offset(std::int32_t frame) { return q47::scrollAt(frame).rowOffset; }
int q47_lesson_sub_x(std::int32_t frame) { return q47::scrollAt(frame).subX; }
int q47_lesson_sub_y(std::int32_t frame) { return q47::scrollAt(frame).subY; }

}  // extern "C"

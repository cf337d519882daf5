// The layout of a map as a Tiled map (TMX), which the writer writes and the reader expects: its layers,
// its tilesets (tile id = cell code), the pictures of their tiles, and the whole map's picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "map.h"
#include "quarter_view.h"

namespace q47 {

// The layers' names: the reader finds each layer by its name.
constexpr const char* GROUND_LAYER = "ground";
constexpr const char* OBJECTS_LAYER = "objects";
constexpr const char* COVERED_LAYER = "covered";
constexpr const char* MARGIN_LAYER = "margin";

constexpr int CODES = 256;  // cell codes, and so the tile ids of each tileset

// Which layer of the TMX a code goes into: the ground, the objects that draw something, or the hidden
// tile layer of cells covered by a tall or large object drawn from another cell.
enum class TmxLayer { Ground, Objects, Covered };

// One image-collection tileset. Its tiles' ids are the cell codes it holds; every tile of it is drawn at
// the same offset from its cell, so sprites that the renderer shifts differently need tilesets of their
// own, and so do codes without a sprite of their own, which draw the whole tileset picture.
struct TmxTileset {
    const char* name;  // the tileset's identity: Tiled renumbers gids when it saves, and keeps names
    TmxLayer layer;
};

extern const std::vector<TmxTileset> tmxTilesets;

// The tilesets, in the order of tmxTilesets.
enum TilesetId : std::size_t {
    GROUND_TILES,
    GROUND_WHOLE,
    STANDING_TILES,
    STANDING_WHOLE,
    TALL_TILES,
    TALL_WHOLE,
    LARGE_TILES,
    LARGE_SHIFTED,
    LARGE_WHOLE,
    COVERED_CELLS,
};

// The index in tmxTilesets of the tileset that holds `code` in that layer; none for NONE.
std::optional<std::size_t> tmxTilesetOf(TmxLayer layer, std::uint8_t code);

// What a tile of a tileset looks like: the part of the tileset picture (none: all of it) or, for the
// covered layer, a marker drawn for it.
struct TmxTileImage {
    std::string file;              // beside the map
    std::optional<SDL_Rect> rect;  // the sprite in the tileset picture; none: the whole picture
    bool coveredMarker;            // a marker of a covered cell rather than a part of the tileset picture
};

TmxTileImage tmxTileImage(TmxLayer layer, std::uint8_t code);

// The size of the tileset picture, which codes without a sprite of their own draw whole.
struct PictureSize {
    int width;
    int height;
};

// The whole map in one picture, laid out as Tiled lays out an isometric map: the outline of all the
// ground tiles, widened by the margin that sprites reach past it.
struct MapPicture {
    int width;
    int height;
    Point origin;  // the cell point of row 0, column 0
};

MapPicture mapPicture(const Map& map, PictureSize tileset);

// Hands every blit of the whole map to `sink(const Blit&)`, in the renderer's order: every ground tile,
// then every object, each pass row by row from row 0 and column by column, at the renderer's offsets.
template <class Sink>
void forEachMapBlit(const Map& map, Point origin, Sink&& sink)
{
    const Scroll still{0, 0, 0};
    const auto pass = [&](auto decode, auto layer) {
        for (int row = 0; row < map.rows(); ++row) {
            for (int column = 0; column < map.columns(); ++column) {
                const std::optional<SpriteRef> sprite = decode(layer(map.at(row, column)));
                if (!sprite) {
                    continue;
                }
                const Point point = cellPoint(origin, still, row, column);
                sink(Blit{sprite->kind, spriteRect(*sprite), static_cast<Sint16>(point.x + sprite->offset.x),
                          static_cast<Sint16>(point.y + sprite->offset.y), point});
            }
        }
    };
    pass(decodeGround, [](const Cell& cell) { return cell.ground; });
    pass(decodeObject, [](const Cell& cell) { return cell.object; });
}

}  // namespace q47

// A map as a Tiled map (TMX): its layers, its tilesets (tile id = cell code), and the reader that takes
// what Tiled saves back.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "map.h"
#include "quarter_view.h"

namespace q47 {

// Raised for a TMX that is not a q47 map; what() says what is wrong, in one line, ready to follow the
// file's name.
class TmxFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

// One text file of a Tiled map: the .tmx or one .tsx.
struct TmxTextFile {
    std::string name;
    std::string text;
};

// The map's TMX file and the tilesets it refers to, all by names relative to one folder, and the images
// its tiles use. The objects draw in q47's order: the ground, then every object, row by row from row 0
// and column by column within a row; empty hidden layers reserve the margin that sprites reach past the
// map's outline, which tmxrasterizer would otherwise clip.
struct TmxFiles {
    std::vector<TmxTextFile> texts;
    std::vector<TmxTileImage> images;
};

constexpr const char* TMX_MAP_FILE = "map.tmx";

// The size of the tileset picture, which codes without a sprite of their own draw whole.
struct PictureSize {
    int width;
    int height;
};

TmxFiles tmxFiles(const Map& map, PictureSize tileset);

// Reads an external tileset named by a map's `source` attribute; throws TmxFormatError when it cannot.
using TsxReader = std::function<std::string(const std::string& source)>;

// Reads a TMX as Tiled writes it after edits: any firstgids, embedded or external tilesets, objects in
// any order. Anything that is not a q47 map of MAP_COLS by MAP_ROWS cells raises TmxFormatError.
Map readMapTmx(const std::string& text, const TsxReader& readTsx);

// Whether a map file holds a TMX (XML) rather than the text form.
bool looksLikeTmx(const std::string& text);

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
                          static_cast<Sint16>(point.y + sprite->offset.y)});
            }
        }
    };
    pass(decodeGround, [](const Cell& cell) { return cell.ground; });
    pass(decodeObject, [](const Cell& cell) { return cell.object; });
}

}  // namespace q47

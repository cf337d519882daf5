// The TMX form of a map. Tiled draws isometric tile layers diagonally, so objects, which overlap, are
// tile objects of an object layer listed in q47's order; ground tiles do not overlap and stay a tile layer.
#include "tmx_writer.h"

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>

namespace q47 {

namespace {

constexpr std::uint32_t GIDS_PER_TILESET = CODES;  // tile ids are codes, so each tileset spans 256 gids

// Where a code's picture goes relative to its cell, and how large it is: everything Tiled needs to draw it.
struct Placement {
    Point offset;  // of the picture's top-left corner from the cell point
    PictureSize size;
};

Placement placementOf(TmxLayer layer, std::uint8_t code, PictureSize tileset)
{
    const std::optional<SpriteRef> sprite = layer == TmxLayer::Ground ? decodeGround(code) : decodeObject(code);
    if (!sprite) {
        return {{0, 0}, {TILE_W, TILE_H}};  // a covered cell's marker lies on its ground tile
    }
    const std::optional<SDL_Rect> rect = spriteRect(*sprite);
    const PictureSize size = rect ? PictureSize{rect->w, rect->h} : tileset;
    return {sprite->offset, size};
}

// Tiled stands a tile object's picture on its position by the bottom centre, then moves it by the
// tileset's offset; the position is the bottom corner of the cell's ground tile.
Point tileOffsetOf(const Placement& placement)
{
    return {placement.offset.x + placement.size.width / 2 - TILE_W / 2,
            placement.offset.y + placement.size.height - TILE_H};
}

std::vector<std::uint8_t> codesOf(std::size_t tileset)
{
    std::vector<std::uint8_t> codes;
    for (int code = 0; code < CODES; ++code) {
        if (tmxTilesetOf(tmxTilesets[tileset].layer, static_cast<std::uint8_t>(code)) == tileset) {
            codes.push_back(static_cast<std::uint8_t>(code));
        }
    }
    return codes;
}

std::string tsxName(std::size_t tileset) { return std::string(tmxTilesets[tileset].name).substr(4) + ".tsx"; }

std::string xmlText(const pugi::xml_document& document)
{
    std::ostringstream out;
    document.save(out, " ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

void addVersion(pugi::xml_node node)
{
    node.append_attribute("version") = "1.8";
    node.append_attribute("tiledversion") = "1.8.2";
}

std::string tilesetText(std::size_t tileset, PictureSize picture)
{
    const TmxLayer layer = tmxTilesets[tileset].layer;
    const std::vector<std::uint8_t> codes = codesOf(tileset);
    PictureSize largest{0, 0};
    for (std::uint8_t code : codes) {
        const PictureSize size = placementOf(layer, code, picture).size;
        largest = {std::max(largest.width, size.width), std::max(largest.height, size.height)};
    }
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = document.append_child("tileset");
    addVersion(root);
    root.append_attribute("name") = tmxTilesets[tileset].name;
    root.append_attribute("tilewidth") = largest.width;
    root.append_attribute("tileheight") = largest.height;
    root.append_attribute("tilecount") = static_cast<unsigned>(codes.size());
    root.append_attribute("columns") = 0;
    root.append_attribute("objectalignment") = "bottom";
    const Point offset = tileOffsetOf(placementOf(layer, codes.front(), picture));
    pugi::xml_node tileOffset = root.append_child("tileoffset");
    tileOffset.append_attribute("x") = offset.x;
    tileOffset.append_attribute("y") = offset.y;
    for (std::uint8_t code : codes) {
        const PictureSize size = placementOf(layer, code, picture).size;
        pugi::xml_node tile = root.append_child("tile");
        tile.append_attribute("id") = code;
        pugi::xml_node image = tile.append_child("image");
        image.append_attribute("width") = size.width;
        image.append_attribute("height") = size.height;
        image.append_attribute("source") = tmxTileImage(layer, code).file.c_str();
    }
    return xmlText(document);
}

// The tilesets a map refers to: every one that q47's generator uses or a user may want to draw with,
// and those of codes without a sprite only when the map holds one.
std::vector<std::size_t> tilesetsFor(const Map& map)
{
    std::vector<bool> used(tmxTilesets.size(), false);
    for (int row = 0; row < map.rows(); ++row) {
        for (int column = 0; column < map.columns(); ++column) {
            const Cell& cell = map.at(row, column);
            for (const std::optional<std::size_t> tileset :
                 {tmxTilesetOf(TmxLayer::Ground, cell.ground), tmxTilesetOf(TmxLayer::Objects, cell.object)}) {
                if (tileset) {
                    used[*tileset] = true;
                }
            }
        }
    }
    std::vector<std::size_t> chosen;
    for (std::size_t tileset = 0; tileset < tmxTilesets.size(); ++tileset) {
        const bool whole =
            tileset == GROUND_WHOLE || tileset == STANDING_WHOLE || tileset == TALL_WHOLE || tileset == LARGE_WHOLE;
        if (!whole || used[tileset]) {
            chosen.push_back(tileset);
        }
    }
    return chosen;
}

bool groundNeedsObjects(const Map& map)
{
    for (int row = 0; row < map.rows(); ++row) {
        for (int column = 0; column < map.columns(); ++column) {
            if (tmxTilesetOf(TmxLayer::Ground, map.at(row, column).ground) == GROUND_WHOLE) {
                return true;
            }
        }
    }
    return false;
}

// Isometric object positions count tile heights along both of the map's axes; (column + 1, row + 1)
// tile heights is the bottom corner of the cell's ground tile.
Point objectPosition(int row, int column) { return {(column + 1) * TILE_H, (row + 1) * TILE_H}; }

class MapWriter {
public:
    MapWriter(const Map& map, PictureSize picture) : map_(map), picture_(picture) {}

    std::string text()
    {
        pugi::xml_node declaration = document_.append_child(pugi::node_declaration);
        declaration.append_attribute("version") = "1.0";
        declaration.append_attribute("encoding") = "UTF-8";
        root_ = document_.append_child("map");
        addVersion(root_);
        root_.append_attribute("orientation") = "isometric";
        root_.append_attribute("renderorder") = "right-down";
        root_.append_attribute("width") = map_.columns();
        root_.append_attribute("height") = map_.rows();
        root_.append_attribute("tilewidth") = TILE_W;
        root_.append_attribute("tileheight") = TILE_H;
        root_.append_attribute("infinite") = 0;
        root_.append_attribute("nextlayerid");  // known once every layer and object is written
        root_.append_attribute("nextobjectid");
        addTilesets();
        if (groundNeedsObjects(map_)) {
            addObjectLayer(GROUND_LAYER, TmxLayer::Ground);
        } else {
            addTileLayer(GROUND_LAYER, TmxLayer::Ground, true);
        }
        addObjectLayer(OBJECTS_LAYER, TmxLayer::Objects);
        addTileLayer(COVERED_LAYER, TmxLayer::Covered, false);
        addMargins();
        root_.attribute("nextlayerid").set_value(nextLayerId_);
        root_.attribute("nextobjectid").set_value(nextObjectId_);
        return xmlText(document_);
    }

private:
    void addTilesets()
    {
        std::uint32_t firstGid = 1;
        for (std::size_t tileset : tilesetsFor(map_)) {
            firstGids_[tileset] = firstGid;
            pugi::xml_node node = root_.append_child("tileset");
            node.append_attribute("firstgid") = firstGid;
            node.append_attribute("source") = tsxName(tileset).c_str();
            firstGid += GIDS_PER_TILESET;
        }
    }

    static std::uint8_t codeIn(TmxLayer layer, const Cell& cell)
    {
        return layer == TmxLayer::Ground ? cell.ground : cell.object;
    }

    // The gid of the cell's code in that layer; 0 when the layer has nothing there.
    std::uint32_t gidIn(TmxLayer layer, const Cell& cell) const
    {
        // The covered layer holds only the codes of covered cells: any other code has no tileset there.
        const std::uint8_t code = codeIn(layer, cell);
        const std::optional<std::size_t> tileset = tmxTilesetOf(layer, code);
        return tileset ? firstGids_[*tileset] + code : 0;
    }

    pugi::xml_node addLayer(const char* element, const char* name)
    {
        pugi::xml_node layer = root_.append_child(element);
        layer.append_attribute("id") = nextLayerId_++;
        layer.append_attribute("name") = name;
        return layer;
    }

    void addTileLayer(const char* name, TmxLayer layer, bool visible)
    {
        pugi::xml_node node = addLayer("layer", name);
        node.append_attribute("width") = map_.columns();
        node.append_attribute("height") = map_.rows();
        if (!visible) {
            node.append_attribute("visible") = 0;
        }
        std::string csv = "\n";
        for (int row = 0; row < map_.rows(); ++row) {
            for (int column = 0; column < map_.columns(); ++column) {
                csv += std::to_string(gidIn(layer, map_.at(row, column)));
                const bool last = row == map_.rows() - 1 && column == map_.columns() - 1;
                csv += last ? "" : ",";
            }
            csv += "\n";
        }
        pugi::xml_node data = node.append_child("data");
        data.append_attribute("encoding") = "csv";
        data.append_child(pugi::node_pcdata).set_value(csv.c_str());
    }

    void addObjectLayer(const char* name, TmxLayer layer)
    {
        pugi::xml_node node = addLayer("objectgroup", name);
        // Tiled sorts by y, which is one value per row, and keeps the listed order within a row.
        node.append_attribute("draworder") = "topdown";
        for (int row = 0; row < map_.rows(); ++row) {
            for (int column = 0; column < map_.columns(); ++column) {
                const std::uint8_t code = codeIn(layer, map_.at(row, column));
                const std::uint32_t gid = gidIn(layer, map_.at(row, column));
                if (gid == 0) {
                    continue;
                }
                const PictureSize size = placementOf(layer, code, picture_).size;
                const Point position = objectPosition(row, column);
                pugi::xml_node object = node.append_child("object");
                object.append_attribute("id") = nextObjectId_++;
                object.append_attribute("gid") = gid;
                object.append_attribute("x") = position.x;
                object.append_attribute("y") = position.y;
                object.append_attribute("width") = size.width;
                object.append_attribute("height") = size.height;
            }
        }
    }

    // tmxrasterizer draws only the map's outline widened by its layers' offsets: two empty, hidden
    // layers offset to the picture's corners keep the sprites that reach past the outline. They are tile
    // layers, since Tiled 1.11 widens the picture by tile layers' offsets only (1.8 by every layer's).
    // Without <data> a tile layer is empty to Tiled and to q47's reader, and costs a line, not 32 KB of
    // zeros.
    void addMargins()
    {
        const MapPicture picture = mapPicture(map_, picture_);
        const Point outlineOrigin = {map_.rows() * CELL_STEP_X - CELL_STEP_X, 0};
        const int left = picture.origin.x - outlineOrigin.x;
        const int top = picture.origin.y - outlineOrigin.y;
        const int right = picture.width - left - (map_.rows() + map_.columns()) * CELL_STEP_X;
        const int bottom = picture.height - top - (map_.rows() + map_.columns()) * CELL_STEP_Y;
        for (const Point corner : {Point{-left, -top}, Point{right, bottom}}) {
            if (corner.x == 0 && corner.y == 0) {
                continue;
            }
            pugi::xml_node node = addLayer("layer", MARGIN_LAYER);
            node.append_attribute("width") = map_.columns();
            node.append_attribute("height") = map_.rows();
            node.append_attribute("visible") = 0;
            node.append_attribute("offsetx") = corner.x;
            node.append_attribute("offsety") = corner.y;
        }
    }

    const Map& map_;
    PictureSize picture_;
    pugi::xml_document document_;
    pugi::xml_node root_;
    std::uint32_t firstGids_[COVERED_CELLS + 1] = {};
    int nextLayerId_ = 1;
    int nextObjectId_ = 1;
};

}  // namespace

TmxFiles tmxFiles(const Map& map, PictureSize tileset)
{
    TmxFiles files;
    files.texts.push_back({TMX_MAP_FILE, MapWriter(map, tileset).text()});
    for (std::size_t id : tilesetsFor(map)) {
        files.texts.push_back({tsxName(id), tilesetText(id, tileset)});
        for (std::uint8_t code : codesOf(id)) {
            TmxTileImage image = tmxTileImage(tmxTilesets[id].layer, code);
            const auto same = [&image](const TmxTileImage& other) { return other.file == image.file; };
            if (std::none_of(files.images.begin(), files.images.end(), same)) {
                files.images.push_back(std::move(image));
            }
        }
    }
    return files;
}

}  // namespace q47

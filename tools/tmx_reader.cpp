// The TMX form of a map. Tiled draws isometric tile layers diagonally, so objects, which overlap, are
// tile objects of an object layer listed in q47's order; ground tiles do not overlap and stay a tile layer.
#include "tmx_layout.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <sstream>

namespace q47 {

namespace {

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

constexpr int CODES = 256;
constexpr std::uint32_t GIDS_PER_TILESET = CODES;  // tile ids are codes, so each tileset spans 256 gids
constexpr std::uint32_t FLIP_FLAGS = 0xF0000000;   // Tiled's flip and rotation bits of a gid
constexpr const char* GROUND_LAYER = "ground";
constexpr const char* OBJECTS_LAYER = "objects";
constexpr const char* COVERED_LAYER = "covered";
constexpr const char* MARGIN_LAYER = "margin";
constexpr const char* WHOLE_TILESET_IMAGE = "tileset.png";
constexpr long long MAX_TILE_SIDE = 4096;  // any larger tile size is refused as unreadable, not compared

const char* const KIND_NAMES[] = {"ground", "standing", "tall", "large"};

std::optional<std::size_t> groundTileset(std::uint8_t code)
{
    const std::optional<SpriteRef> sprite = decodeGround(code);
    if (!sprite) {
        return std::nullopt;
    }
    return spriteRect(*sprite) ? GROUND_TILES : GROUND_WHOLE;
}

std::optional<std::size_t> objectTileset(std::uint8_t code)
{
    const std::optional<SpriteRef> sprite = decodeObject(code);
    if (!sprite) {
        return std::nullopt;
    }
    const bool whole = !spriteRect(*sprite);
    switch (sprite->kind) {
    case SpriteKind::Standing:
        return whole ? STANDING_WHOLE : STANDING_TILES;
    case SpriteKind::Tall:
        return whole ? TALL_WHOLE : TALL_TILES;
    case SpriteKind::Large: {
        if (whole) {
            return LARGE_WHOLE;
        }
        const Point unshifted = decodeObject(OCCUPIED_LARGE + 1)->offset;
        return sprite->offset.x == unshifted.x ? LARGE_TILES : LARGE_SHIFTED;
    }
    case SpriteKind::Ground:
        break;
    }
    return std::nullopt;
}

bool isCoveredCode(std::uint8_t code) { return code == OCCUPIED_TALL || code == OCCUPIED_LARGE; }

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
            for (const std::optional<std::size_t> tileset : {groundTileset(cell.ground), objectTileset(cell.object)}) {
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
            if (groundTileset(map.at(row, column).ground) == GROUND_WHOLE) {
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
        const std::uint8_t code = codeIn(layer, cell);
        if (layer == TmxLayer::Covered && !isCoveredCode(code)) {
            return 0;
        }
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
    // layers offset to the picture's corners keep the sprites that reach past the outline.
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
            pugi::xml_node node = addLayer("objectgroup", MARGIN_LAYER);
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

// --- Reading

std::string cellLabel(int row, int column)
{
    return "row " + std::to_string(row) + ", column " + std::to_string(column);
}

std::string quoted(const char* text)
{
    std::string shown = "'";
    for (const char* c = text; *c != '\0' && shown.size() < 40; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        shown += byte >= 0x20 && byte < 0x7F ? *c : '?';
    }
    return shown + "'";
}

pugi::xml_document parseXml(const std::string& text, const std::string& what)
{
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size());
    if (!result) {
        throw TmxFormatError(what + "malformed XML: " + result.description() + " at byte " +
                             std::to_string(result.offset));
    }
    return document;
}

// A whole-number attribute; anything else, or a value outside [low, high], is refused.
long long integerAttribute(pugi::xml_node node, const char* name, long long low, long long high)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    const std::string text = attribute.value();
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (!attribute || text.empty() || *end != '\0' || value < low || value > high) {
        throw TmxFormatError(std::string("<") + node.name() + "> has no " + name + " from " + std::to_string(low) +
                             " to " + std::to_string(high) + ", but " + quoted(text.c_str()));
    }
    return value;
}

// A position or angle, as Tiled writes it with decimals when an object was dragged off the grid.
double decimalAttribute(pugi::xml_node node, const char* name, double absent)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) {
        return absent;
    }
    const std::string text = attribute.value();
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value)) {
        throw TmxFormatError(std::string("<") + node.name() + "> " + name +
                             " is not a number: " + quoted(text.c_str()));
    }
    return value;
}

std::optional<std::size_t> tilesetNamed(const char* name)
{
    for (std::size_t tileset = 0; tileset < tmxTilesets.size(); ++tileset) {
        if (std::string(tmxTilesets[tileset].name) == name) {
            return tileset;
        }
    }
    return std::nullopt;
}

Map emptyMap()
{
    Map map(MAP_COLS, MAP_ROWS);
    for (int row = 0; row < MAP_ROWS; ++row) {
        for (int column = 0; column < MAP_COLS; ++column) {
            map.at(row, column) = {NONE, NONE};
        }
    }
    return map;
}

struct DeclaredTileset {
    std::uint32_t firstGid;
    // cppcheck-suppress unusedStructMember ; read through the iterator that find_if gives in codeOf
    std::string name;
    std::optional<std::size_t> known;
};

// A tile of a known tileset, as a code of one layer.
struct PlacedTile {
    TmxLayer layer;
    std::uint8_t code;
};

class MapReader {
public:
    MapReader(const std::string& text, const TsxReader& readTsx) : text_(text), readTsx_(readTsx) {}

    Map read()
    {
        const pugi::xml_document document = parseXml(text_, "");
        const pugi::xml_node root = document.document_element();
        checkMapElement(root);
        for (pugi::xml_node tileset : root.children("tileset")) {
            declareTileset(tileset);
        }
        std::sort(tilesets_.begin(), tilesets_.end(),
                  [](const DeclaredTileset& a, const DeclaredTileset& b) { return a.firstGid < b.firstGid; });
        for (pugi::xml_node layer : root.children()) {
            readLayer(layer);
        }
        return map_;
    }

private:
    static void checkMapElement(pugi::xml_node root)
    {
        if (std::string(root.name()) != "map") {
            throw TmxFormatError("not a Tiled map: the document is <" + std::string(root.name()) + ">, not <map>");
        }
        if (std::string(root.attribute("orientation").value()) != "isometric") {
            throw TmxFormatError("not an isometric map: orientation " + quoted(root.attribute("orientation").value()));
        }
        if (root.attribute("infinite").as_int() != 0) {
            throw TmxFormatError("an infinite map; q47 maps have a fixed size");
        }
        const long long width = integerAttribute(root, "width", 0, std::numeric_limits<int>::max());
        const long long height = integerAttribute(root, "height", 0, std::numeric_limits<int>::max());
        if (width != MAP_COLS) {
            throw TmxFormatError("the map is " + std::to_string(width) + " columns wide, not " +
                                 std::to_string(MAP_COLS));
        }
        if (height != MAP_ROWS) {
            throw TmxFormatError("the map has " + std::to_string(height) + " rows, not " + std::to_string(MAP_ROWS));
        }
        if (integerAttribute(root, "tilewidth", 0, MAX_TILE_SIDE) != TILE_W ||
            integerAttribute(root, "tileheight", 0, MAX_TILE_SIDE) != TILE_H) {
            throw TmxFormatError("the map's tiles are not " + std::to_string(TILE_W) + " x " + std::to_string(TILE_H));
        }
    }

    void declareTileset(pugi::xml_node node)
    {
        const auto firstGid = static_cast<std::uint32_t>(integerAttribute(node, "firstgid", 1, ~FLIP_FLAGS));
        std::string name = node.attribute("name").value();
        if (node.attribute("source")) {
            const std::string source = node.attribute("source").value();
            const std::string what = "tileset " + quoted(source.c_str()) + ": ";
            const pugi::xml_document tsx = parseXml(readTsx_(source), what);
            const pugi::xml_node root = tsx.document_element();
            if (std::string(root.name()) != "tileset") {
                throw TmxFormatError(what + "the document is <" + std::string(root.name()) + ">, not <tileset>");
            }
            name = root.attribute("name").value();
        }
        const auto sameFirstGid = [firstGid](const DeclaredTileset& other) { return other.firstGid == firstGid; };
        if (std::any_of(tilesets_.begin(), tilesets_.end(), sameFirstGid)) {
            throw TmxFormatError("two tilesets with firstgid " + std::to_string(firstGid));
        }
        tilesets_.push_back({firstGid, name, tilesetNamed(name.c_str())});
    }

    // The code that a gid stands for, checked against the layer it was found in.
    std::uint8_t codeOf(std::uint32_t gid, TmxLayer layer, const std::string& where)
    {
        if ((gid & FLIP_FLAGS) != 0) {
            throw TmxFormatError(where + ": a flipped or rotated tile (gid " + std::to_string(gid) +
                                 "); q47 draws every sprite one way");
        }
        const auto owner = std::find_if(tilesets_.rbegin(), tilesets_.rend(),
                                        [gid](const DeclaredTileset& tileset) { return tileset.firstGid <= gid; });
        if (owner == tilesets_.rend()) {
            throw TmxFormatError(where + ": gid " + std::to_string(gid) + " belongs to no tileset");
        }
        if (!owner->known) {
            throw TmxFormatError(where + ": a tile from the unknown tileset " + quoted(owner->name.c_str()));
        }
        const std::uint32_t id = gid - owner->firstGid;
        const TmxTileset& tileset = tmxTilesets[*owner->known];
        if (id >= CODES || tmxTilesetOf(tileset.layer, static_cast<std::uint8_t>(id)) != *owner->known) {
            throw TmxFormatError(where + ": tile " + std::to_string(id) + " of " + quoted(tileset.name) +
                                 " is not one of its codes");
        }
        if (tileset.layer != layer) {
            throw TmxFormatError(where + ": a tile of " + quoted(tileset.name) + " in the wrong layer");
        }
        return static_cast<std::uint8_t>(id);
    }

    void place(int row, int column, PlacedTile tile)
    {
        const std::size_t cell = static_cast<std::size_t>(row) * MAP_COLS + static_cast<std::size_t>(column);
        std::vector<bool>& taken = tile.layer == TmxLayer::Ground ? groundTaken_ : objectTaken_;
        if (taken[cell]) {
            throw TmxFormatError(cellLabel(row, column) + ": two " +
                                 (tile.layer == TmxLayer::Ground ? "ground tiles" : "objects") + " on one cell");
        }
        taken[cell] = true;
        Cell& target = map_.at(row, column);
        (tile.layer == TmxLayer::Ground ? target.ground : target.object) = tile.code;
    }

    void claimLayer(const std::string& name)
    {
        if (name == MARGIN_LAYER) {
            return;
        }
        if (std::find(layersSeen_.begin(), layersSeen_.end(), name) != layersSeen_.end()) {
            throw TmxFormatError("two layers named " + quoted(name.c_str()));
        }
        layersSeen_.push_back(name);
    }

    void readLayer(pugi::xml_node node)
    {
        const std::string element = node.name();
        const std::string name = node.attribute("name").value();
        if (element == "layer") {
            claimLayer(name);
            if (name == GROUND_LAYER) {
                readTileLayer(node, TmxLayer::Ground);
            } else if (name == COVERED_LAYER) {
                readTileLayer(node, TmxLayer::Covered);
            } else {
                throw TmxFormatError("a tile layer named " + quoted(name.c_str()) + ", which q47 does not know");
            }
        } else if (element == "objectgroup") {
            claimLayer(name);
            if (name == GROUND_LAYER) {
                readObjectLayer(node, TmxLayer::Ground);
            } else if (name == OBJECTS_LAYER) {
                readObjectLayer(node, TmxLayer::Objects);
            } else if (name == MARGIN_LAYER) {
                if (node.child("object")) {
                    throw TmxFormatError("an object in a margin layer, which q47 does not draw");
                }
            } else {
                throw TmxFormatError("an object layer named " + quoted(name.c_str()) + ", which q47 does not know");
            }
        } else if (element == "imagelayer" || element == "group") {
            throw TmxFormatError("a layer <" + element + ">, which q47 does not draw");
        }
    }

    static std::vector<std::uint32_t> tileLayerGids(pugi::xml_node layer)
    {
        const pugi::xml_node data = layer.child("data");
        const std::string encoding = data.attribute("encoding").value();
        if (data.attribute("compression") || data.child("chunk")) {
            throw TmxFormatError("tile layer " + quoted(layer.attribute("name").value()) +
                                 ": compressed or chunked data; save the map with CSV or uncompressed Base64");
        }
        if (encoding == "csv") {
            return csvGids(data.child_value());
        }
        if (encoding == "base64") {
            return base64Gids(data.child_value());
        }
        if (encoding.empty()) {
            std::vector<std::uint32_t> gids;
            const auto tiles = data.children("tile");
            // Tiled writes an empty cell as <tile/>, with no gid.
            std::transform(tiles.begin(), tiles.end(), std::back_inserter(gids), [](pugi::xml_node tile) {
                return tile.attribute("gid") ? static_cast<std::uint32_t>(integerAttribute(tile, "gid", 0, 0xFFFFFFFF))
                                             : 0;
            });
            return gids;
        }
        throw TmxFormatError("tile layer data in the encoding " + quoted(encoding.c_str()));
    }

    static std::vector<std::uint32_t> csvGids(const std::string& text)
    {
        std::vector<std::uint32_t> gids;
        std::size_t at = 0;
        while (at < text.size() && gids.size() <= static_cast<std::size_t>(MAP_ROWS) * MAP_COLS) {
            const std::size_t comma = std::min(text.find(',', at), text.size());
            std::string value = text.substr(at, comma - at);
            value.erase(std::remove_if(value.begin(), value.end(),
                                       [](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; }),
                        value.end());
            char* end = nullptr;
            const unsigned long long gid = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || value[0] == '-' || gid > 0xFFFFFFFFULL) {
                throw TmxFormatError("tile " + std::to_string(gids.size() + 1) +
                                     " of the CSV data is not a gid: " + quoted(value.c_str()));
            }
            gids.push_back(static_cast<std::uint32_t>(gid));
            at = comma + 1;
        }
        return gids;
    }

    static int base64Value(char c)
    {
        static const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const std::size_t at = ALPHABET.find(c);
        return at == std::string::npos ? -1 : static_cast<int>(at);
    }

    static std::vector<std::uint32_t> base64Gids(const std::string& text)
    {
        std::vector<std::uint8_t> bytes;
        std::uint32_t bits = 0;
        int bitCount = 0;
        for (char c : text) {
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '=') {
                continue;
            }
            const int value = base64Value(c);
            if (value < 0) {
                throw TmxFormatError("the Base64 tile data holds the byte " +
                                     std::to_string(static_cast<unsigned char>(c)));
            }
            bits = (bits << 6) | static_cast<std::uint32_t>(value);
            bitCount += 6;
            if (bitCount >= 8) {
                bitCount -= 8;
                bytes.push_back(static_cast<std::uint8_t>((bits >> bitCount) & 0xFF));
            }
        }
        std::vector<std::uint32_t> gids;
        for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
            gids.push_back(static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                           static_cast<std::uint32_t>(bytes[at + 3]) << 24);
        }
        if (bytes.size() % 4 != 0) {
            throw TmxFormatError("the Base64 tile data is not a whole number of gids");
        }
        return gids;
    }

    // Tiled would draw an offset layer away from its cells, where q47 does not.
    static void checkNotOffset(pugi::xml_node layer)
    {
        if (decimalAttribute(layer, "offsetx", 0) != 0 || decimalAttribute(layer, "offsety", 0) != 0) {
            throw TmxFormatError("layer " + quoted(layer.attribute("name").value()) + " is offset from the map");
        }
    }

    void readTileLayer(pugi::xml_node node, TmxLayer layer)
    {
        const std::string name = node.attribute("name").value();
        checkNotOffset(node);
        const std::vector<std::uint32_t> gids = tileLayerGids(node);
        if (gids.size() != static_cast<std::size_t>(MAP_ROWS) * MAP_COLS) {
            throw TmxFormatError("tile layer " + quoted(name.c_str()) + " holds " + std::to_string(gids.size()) +
                                 " tiles, not " + std::to_string(MAP_ROWS * MAP_COLS));
        }
        for (int row = 0; row < MAP_ROWS; ++row) {
            for (int column = 0; column < MAP_COLS; ++column) {
                const std::uint32_t gid =
                    gids[static_cast<std::size_t>(row) * MAP_COLS + static_cast<std::size_t>(column)];
                if (gid != 0) {
                    const std::string where = "layer " + quoted(name.c_str()) + ", " + cellLabel(row, column);
                    place(row, column, {layer, codeOf(gid, layer, where)});
                }
            }
        }
    }

    void readObjectLayer(pugi::xml_node node, TmxLayer layer)
    {
        const std::string name = node.attribute("name").value();
        checkNotOffset(node);
        for (pugi::xml_node object : node.children("object")) {
            const std::string where =
                "layer " + quoted(name.c_str()) + ", object " + quoted(object.attribute("id").value());
            if (!object.attribute("gid")) {
                throw TmxFormatError(where + ": not a tile object");
            }
            if (decimalAttribute(object, "rotation", 0) != 0) {
                throw TmxFormatError(where + ": rotated; q47 draws every sprite one way");
            }
            const auto gid = static_cast<std::uint32_t>(integerAttribute(object, "gid", 1, 0xFFFFFFFF));
            const std::uint8_t code = codeOf(gid, layer, where);
            const double x = decimalAttribute(object, "x", 0);
            const double y = decimalAttribute(object, "y", 0);
            const double column = x / TILE_H - 1;
            const double row = y / TILE_H - 1;
            if (column != std::floor(column) || row != std::floor(row) || column < 0 || column >= MAP_COLS || row < 0 ||
                row >= MAP_ROWS) {
                throw TmxFormatError(where + ": at (" + object.attribute("x").value() + ", " +
                                     object.attribute("y").value() + "), which is not a cell's bottom corner");
            }
            place(static_cast<int>(row), static_cast<int>(column), {layer, code});
        }
    }

    const std::string& text_;
    const TsxReader& readTsx_;
    std::vector<DeclaredTileset> tilesets_;
    std::vector<std::string> layersSeen_;
    Map map_ = emptyMap();
    std::vector<bool> groundTaken_ = std::vector<bool>(static_cast<std::size_t>(MAP_ROWS) * MAP_COLS, false);
    std::vector<bool> objectTaken_ = std::vector<bool>(static_cast<std::size_t>(MAP_ROWS) * MAP_COLS, false);
};

}  // namespace

// Tile ids are cell codes; each tileset holds the codes that Tiled must draw at one offset.
const std::vector<TmxTileset> tmxTilesets = {
    {"q47-ground", TmxLayer::Ground},           // ground tiles 0x00 to 0x0B
    {"q47-ground-whole", TmxLayer::Ground},     // other ground codes: the whole tileset picture
    {"q47-standing", TmxLayer::Objects},        // standing sprites 0x00 to 0x06
    {"q47-standing-whole", TmxLayer::Objects},  // standing codes past the table
    {"q47-tall", TmxLayer::Objects},            // tall sprites 0x21, 0x22
    {"q47-tall-whole", TmxLayer::Objects},      // tall codes past the table
    {"q47-large", TmxLayer::Objects},           // large sprites at the usual offset
    {"q47-large-shifted", TmxLayer::Objects},   // large sprites 0x42, 0x44, 0x47, 8 px further right
    {"q47-large-whole", TmxLayer::Objects},     // large codes past the table
    {"q47-covered", TmxLayer::Covered},         // cells covered from another cell: 0x20, 0x40
};

std::optional<std::size_t> tmxTilesetOf(TmxLayer layer, std::uint8_t code)
{
    switch (layer) {
    case TmxLayer::Ground:
        return groundTileset(code);
    case TmxLayer::Objects:
        return objectTileset(code);
    case TmxLayer::Covered:
        return isCoveredCode(code) ? std::optional<std::size_t>(COVERED_CELLS) : std::nullopt;
    }
    return std::nullopt;
}

TmxTileImage tmxTileImage(TmxLayer layer, std::uint8_t code)
{
    if (layer == TmxLayer::Covered) {
        return {std::string("covered-") + (code == OCCUPIED_TALL ? "tall" : "large") + ".png", std::nullopt, true};
    }
    const std::optional<SpriteRef> sprite = layer == TmxLayer::Ground ? decodeGround(code) : decodeObject(code);
    const std::optional<SDL_Rect> rect = sprite ? spriteRect(*sprite) : std::nullopt;
    if (!rect) {
        return {WHOLE_TILESET_IMAGE, std::nullopt, false};
    }
    const char* kind = KIND_NAMES[static_cast<std::size_t>(sprite->kind)];
    return {std::string(kind) + "-" + std::to_string(sprite->index) + ".png", rect, false};
}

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

Map readMapTmx(const std::string& text, const TsxReader& readTsx) { return MapReader(text, readTsx).read(); }

bool looksLikeTmx(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && (text[first] == '<' || text.compare(first, 3, "\xEF\xBB\xBF") == 0);
}

MapPicture mapPicture(const Map& map, PictureSize tileset)
{
    // Tiled's outline of the ground: row 0, column 0 at the top, rows going left and columns right.
    const Point outlineOrigin = {map.rows() * CELL_STEP_X - CELL_STEP_X, 0};
    const int outlineWidth = (map.rows() + map.columns()) * CELL_STEP_X;
    const int outlineHeight = (map.rows() + map.columns()) * CELL_STEP_Y;
    int left = 0;
    int top = 0;
    int right = outlineWidth;
    int bottom = outlineHeight;
    forEachMapBlit(map, outlineOrigin, [&](const Blit& blit) {
        const PictureSize size = blit.source ? PictureSize{blit.source->w, blit.source->h} : tileset;
        left = std::min(left, static_cast<int>(blit.x));
        top = std::min(top, static_cast<int>(blit.y));
        right = std::max(right, blit.x + size.width);
        bottom = std::max(bottom, blit.y + size.height);
    });
    return {right - left, bottom - top, {outlineOrigin.x - left, outlineOrigin.y - top}};
}

}  // namespace q47

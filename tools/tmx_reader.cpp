// Reads a map back from its TMX form, as Tiled saves it after edits: any firstgids, embedded or external
// tilesets, objects in any order. Anything that is not a q47 map is refused with the reason.
#include "tmx_reader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "tmx_layout.h"

namespace q47 {

namespace {

constexpr std::uint32_t FLIP_FLAGS = 0xF0000000;  // Tiled's flip and rotation bits of a gid
constexpr long long MAX_TILE_SIDE = 4096;         // any larger tile size is refused as unreadable, not compared

// This builds the cell part of error messages, in the same row-then-column order as `Map::at`.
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

// `what` prefixes every parse error. It is empty for the map itself and "tileset '…': " for an
// external TSX. The offset counts bytes into `text`.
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
    // A missing attribute reads as the empty string, so it is refused by the `text.empty()` test
    // rather than reading as 0. Because the whole text must be consumed, "64.0" stops at '.' and
    // is refused. A value too large for `long long` comes back clamped from strtoll and then fails
    // the `high` bound.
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
    // Only an absent attribute yields `absent`; an empty one is refused. Infinity and NaN are
    // refused as well, so the callers' comparisons with 0 and `floor` always see a finite number.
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

// Tilesets are matched by name alone, so their order and firstgids in the file do not matter. This
// returns none for a name q47 does not define.
std::optional<std::size_t> tilesetNamed(const char* name)
{
    for (std::size_t tileset = 0; tileset < tmxTilesets.size(); ++tileset) {
        if (std::string(tmxTilesets[tileset].name) == name) {
            return tileset;
        }
    }
    return std::nullopt;
}

// Every cell starts as NONE on both the ground and object sides. A cell that no layer mentions
// therefore stays empty. The constructor takes columns first, while `at` takes the row first.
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

// `known` is the index into tmxTilesets. It is none for a foreign tileset, which is kept so that
// only an actual use of one of its tiles is refused.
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

// A reader is used for one `read()`. It keeps references to the text and the TSX callback, so it
// must not outlive them, and `map_` and the taken flags accumulate across layers.
class MapReader {
public:
    MapReader(const std::string& text, const TsxReader& readTsx) : text_(text), readTsx_(readTsx) {}

    Map read()
    {
        const pugi::xml_document document = parseXml(text_, "");
        const pugi::xml_node root = document.document_element();
        checkMapElement(root);
        // Every <tileset> is declared before any layer is read, whichever order the elements come
        // in.
        for (pugi::xml_node tileset : root.children("tileset")) {
            declareTileset(tileset);
        }
        // The list is sorted by firstgid so that codeOf can find a gid's owner as the last tileset
        // whose firstgid is not above it.
        std::sort(tilesets_.begin(), tilesets_.end(),
                  [](const DeclaredTileset& a, const DeclaredTileset& b) { return a.firstGid < b.firstGid; });
        // All children of <map> are visited. readLayer passes over <tileset>, <properties> and any
        // other element it does not name.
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
        // `as_int` gives 0 for a missing attribute, so a map without `infinite` counts as finite.
        if (root.attribute("infinite").as_int() != 0) {
            throw TmxFormatError("an infinite map; q47 maps have a fixed size");
        }
        // The bounds only make the value fit an `int` before comparing it. A wrong but readable
        // size is reported with its number.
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
        // The upper bound `~FLIP_FLAGS` keeps a firstgid clear of the flag bits. A firstgid of 0
        // is refused, since gid 0 means an empty cell.
        const auto firstGid = static_cast<std::uint32_t>(integerAttribute(node, "firstgid", 1, ~FLIP_FLAGS));
        std::string name = node.attribute("name").value();
        // For an external tileset, the name comes from the TSX's own <tileset> element, replacing
        // any name on the map's element.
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
        // Two tilesets with one firstgid would leave the owner of their gids ambiguous.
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
        // On the sorted list, the reverse search finds the greatest firstgid not above `gid`. With
        // firstgids 1 and 257, gid 300 belongs to the second tileset and becomes id 43. A gid
        // below every firstgid has no owner.
        const auto owner = std::find_if(tilesets_.rbegin(), tilesets_.rend(),
                                        [gid](const DeclaredTileset& tileset) { return tileset.firstGid <= gid; });
        if (owner == tilesets_.rend()) {
            throw TmxFormatError(where + ": gid " + std::to_string(gid) + " belongs to no tileset");
        }
        const DeclaredTileset& declared = *owner;
        if (!declared.known) {
            throw TmxFormatError(where + ": a tile from the unknown tileset " + quoted(declared.name.c_str()));
        }
        const std::uint32_t id = gid - declared.firstGid;
        const TmxTileset& tileset = tmxTilesets[*declared.known];
        // The id must be a code, and mapping it back must give this same tileset. So a code with
        // its own ground sprite cannot be placed through the whole-picture ground tileset, and id
        // 300 is refused outright.
        if (id >= CODES || tmxTilesetOf(tileset.layer, static_cast<std::uint8_t>(id)) != *declared.known) {
            throw TmxFormatError(where + ": tile " + std::to_string(id) + " of " + quoted(tileset.name) +
                                 " is not one of its codes");
        }
        // The layer is checked last, so a valid tile in the wrong layer gets its own message.
        if (tileset.layer != layer) {
            throw TmxFormatError(where + ": a tile of " + quoted(tileset.name) + " in the wrong layer");
        }
        return static_cast<std::uint8_t>(id);
    }

    void place(int row, int column, PlacedTile tile)
    {
        // This is the same row-major index as the gids of a tile layer.
        const std::size_t cell = static_cast<std::size_t>(row) * MAP_COLS + static_cast<std::size_t>(column);
        // Covered markers share the object flags and the object field with the objects layer. A
        // covered cell that also has an object is therefore refused as two objects on one cell,
        // and the covered code (OCCUPIED_TALL or OCCUPIED_LARGE) ends up in `cell.object`.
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
        // Margin layers may repeat. Every other layer name, whether it names a tile layer or an
        // object layer, may appear only once.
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
                // A margin object layer is accepted only while it holds no object.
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
        // Compression and chunks are refused before the encoding is looked at. A layer with no
        // encoding is read as XML <tile> elements.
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
                // A <tile> without a gid is an empty cell (gid 0). A gid with flag bits passes
                // here and is refused in codeOf.
                return tile.attribute("gid") ? static_cast<std::uint32_t>(integerAttribute(tile, "gid", 0, 0xFFFFFFFF))
                                             : 0;
            });
            return gids;
        }
        throw TmxFormatError("tile layer data in the encoding " + quoted(encoding.c_str()));
    }

    // The text is split on commas, and each field has all of its whitespace removed, so rows
    // broken across lines parse. A comma at the very end of the text adds no field, but a
    // whitespace-only field is refused.
    static std::vector<std::uint32_t> csvGids(const std::string& text)
    {
        std::vector<std::uint32_t> gids;
        std::size_t at = 0;
        // Parsing stops once one gid past a full map has been read. Oversized data is then refused
        // by readTileLayer's count check without being parsed to the end.
        while (at < text.size() && gids.size() <= static_cast<std::size_t>(MAP_ROWS) * MAP_COLS) {
            const std::size_t comma = std::min(text.find(',', at), text.size());
            std::string value = text.substr(at, comma - at);
            value.erase(std::remove_if(value.begin(), value.end(),
                                       [](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; }),
                        value.end());
            char* end = nullptr;
            const unsigned long long gid = std::strtoull(value.c_str(), &end, 10);
            // The explicit '-' test is needed because strtoull would wrap a negative number into a
            // large value.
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

    // Whitespace and '=' are skipped anywhere. Each character adds 6 bits, and whenever 8 or more
    // are pending the top 8 become a byte. The pending count stays below 8 afterwards, so bits
    // shifted out of `bits` are never needed, and leftover padding bits are dropped.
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
        // Each group of 4 bytes is a little-endian gid: bytes 01 01 00 00 give 257.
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
        // A missing offset counts as 0.
        if (decimalAttribute(layer, "offsetx", 0) != 0 || decimalAttribute(layer, "offsety", 0) != 0) {
            throw TmxFormatError("layer " + quoted(layer.attribute("name").value()) + " is offset from the map");
        }
    }

    void readTileLayer(pugi::xml_node node, TmxLayer layer)
    {
        const std::string name = node.attribute("name").value();
        checkNotOffset(node);
        const std::vector<std::uint32_t> gids = tileLayerGids(node);
        // A tile layer must hold exactly one gid per cell, row after row. A gid of 0 leaves the
        // cell as emptyMap set it.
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
                    // codeOf runs before place, so a bad gid is reported even on a cell that is
                    // already taken.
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
            // Only tile objects carry a gid; shapes and text objects are refused.
            if (!object.attribute("gid")) {
                throw TmxFormatError(where + ": not a tile object");
            }
            if (decimalAttribute(object, "rotation", 0) != 0) {
                throw TmxFormatError(where + ": rotated; q47 draws every sprite one way");
            }
            // A gid of 0 would be no tile, so object gids start at 1.
            const auto gid = static_cast<std::uint32_t>(integerAttribute(object, "gid", 1, 0xFFFFFFFF));
            const std::uint8_t code = codeOf(gid, layer, where);
            const double x = decimalAttribute(object, "x", 0);
            const double y = decimalAttribute(object, "y", 0);
            // Both coordinates are divided by TILE_H, and the -1 moves from the object's anchor to
            // its cell. For example, (2 * TILE_H, 5 * TILE_H) is column 1, row 4, while x = 0
            // would give column -1 and be refused.
            const double column = x / TILE_H - 1;
            const double row = y / TILE_H - 1;
            // Any fraction, such as from an object dragged off the grid, or any position outside
            // the map is refused.
            if (column != std::floor(column) || row != std::floor(row) || column < 0 || column >= MAP_COLS || row < 0 ||
                row >= MAP_ROWS) {
                throw TmxFormatError(where + ": at (" + object.attribute("x").value() + ", " +
                                     object.attribute("y").value() + "), which is not a cell's bottom corner");
            }
            place(static_cast<int>(row), static_cast<int>(column), {layer, code});
        }
    }

    // These are held by reference; the caller of readMapTmx owns the text and the callback.
    const std::string& text_;
    const TsxReader& readTsx_;
    std::vector<DeclaredTileset> tilesets_;
    std::vector<std::string> layersSeen_;
    Map map_ = emptyMap();
    // There is one flag per cell for ground and one for objects. They catch a second tile on a
    // cell anywhere in the file, including a covered marker on a cell that the objects layer also
    // fills.
    std::vector<bool> groundTaken_ = std::vector<bool>(static_cast<std::size_t>(MAP_ROWS) * MAP_COLS, false);
    std::vector<bool> objectTaken_ = std::vector<bool>(static_cast<std::size_t>(MAP_ROWS) * MAP_COLS, false);
};

}  // namespace

// A fresh reader is made for each call, so no state carries over between maps.
Map readMapTmx(const std::string& text, const TsxReader& readTsx) { return MapReader(text, readTsx).read(); }

bool looksLikeTmx(const std::string& text)
{
    // This only sniffs the start of the text without parsing it. After leading whitespace it
    // accepts '<' or the UTF-8 byte order mark. An empty or all-whitespace text gives false.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && (text[first] == '<' || text.compare(first, 3, "\xEF\xBB\xBF") == 0);
}

}  // namespace q47

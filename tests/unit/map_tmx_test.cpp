// The TMX form of a map: every code survives the round trip, each tileset draws all its tiles at one
// offset, the margins are empty tile layers (and the object layers of older exports still read), and the
// tile-layer encodings that Tiled may save are read or refused.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "test_maps.h"
#include "tmx_reader.h"
#include "tmx_writer.h"

namespace q47 {
namespace {

// The tileset picture size passed to tmxFiles and mapPicture; the expected tile offsets and margin
// offsets below follow from it.
constexpr PictureSize TILESET_SIZE = {256, 560};

using q47test::everyByteMap;

// Every cell of the 1024 by 16 map holds NONE on both layers.
Map emptyMap()
{
    Map map(MAP_COLS, MAP_ROWS);
    for (int row = 0; row < MAP_ROWS; ++row) {
        for (int column = 0; column < MAP_COLS; ++column) map.at(row, column) = Cell{NONE, NONE};
    }
    return map;
}

// Resolves each tileset source name to the text of the written file with that name, throwing
// TmxFormatError for any other name. The lambda holds files by reference, so files must outlive
// the reader.
TsxReader readerOf(const TmxFiles& files)
{
    return [&files](const std::string& source) {
        const auto named = [&source](const TmxTextFile& file) { return file.name == source; };
        const auto file = std::find_if(files.texts.begin(), files.texts.end(), named);
        if (file != files.texts.end()) return file->text;
        throw TmxFormatError("no tileset " + source);
    };
}

// Reads a map text, taking its tilesets from the written files.
Map readBack(const std::string& tmx, const TmxFiles& files) { return readMapTmx(tmx, readerOf(files)); }

TEST(MapTmx, EveryCodeOfBothLayersReadsBackAsWritten)
{
    const Map map = everyByteMap();
    const TmxFiles files = tmxFiles(map, TILESET_SIZE);
    // The first written text is the map itself; its tilesets are read back from the other texts.
    EXPECT_TRUE(readBack(files.texts.front().text, files) == map);
}

// Where Tiled stands each tileset's tiles, from the bottom corner of the cell: the renderer's offsets.
TEST(MapTmx, EachTilesetHoldsItsCodesAtTheRenderersOffset)
{
    struct Expected {
        int tiles;
        int x;
        int y;
    };
    const std::map<std::string, Expected> expected = {
        {"q47-ground", {12, 0, 0}},         {"q47-ground-whole", {243, 112, 544}},
        {"q47-standing", {7, 0, 0}},        {"q47-standing-whole", {57, 112, 496}},
        {"q47-tall", {2, 16, 0}},           {"q47-tall-whole", {124, 112, 480}},
        {"q47-large", {13, 0, -8}},         {"q47-large-shifted", {3, 8, -8}},
        {"q47-large-whole", {47, 96, 472}}, {"q47-covered", {2, 0, 0}},
    };
    const TmxFiles files = tmxFiles(everyByteMap(), TILESET_SIZE);
    int tilesets = 0;
    for (const TmxTextFile& file : files.texts) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(file.text.c_str()));
        const pugi::xml_node tileset = document.child("tileset");
        // Only tileset files have a <tileset> root; the map file is skipped.
        if (!tileset) continue;
        SCOPED_TRACE(file.name);
        // at() throws for a tileset name not listed, which fails the test.
        const Expected& want = expected.at(tileset.attribute("name").value());
        EXPECT_EQ(tileset.attribute("tilecount").as_int(), want.tiles);
        // There must be as many <tile> elements as tilecount says.
        EXPECT_EQ(static_cast<int>(std::distance(tileset.children("tile").begin(), tileset.children("tile").end())),
                  want.tiles);
        EXPECT_EQ(tileset.child("tileoffset").attribute("x").as_int(), want.x);
        EXPECT_EQ(tileset.child("tileoffset").attribute("y").as_int(), want.y);
        ++tilesets;
    }
    // Together with at(), the count must equal the ten names listed.
    EXPECT_EQ(tilesets, static_cast<int>(expected.size()));
}

// The map's ground layer with its CSV data replaced by `data` (the <data> element and its content).
std::string withGroundData(const std::string& tmx, const std::string& data)
{
    // Takes the first CSV <data> element, which in the written map is the ground layer's, up to
    // and including its "</data>".
    const std::size_t from = tmx.find("<data encoding=\"csv\">");
    const std::size_t to = tmx.find("</data>", from) + std::string("</data>").size();
    return tmx.substr(0, from) + data + tmx.substr(to);
}

// Standard base64 with '=' padding, used here to hand-build encoded layer data.
std::string base64(const std::string& bytes)
{
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        // Between 1 and 3 bytes are left in this group; missing ones count as zero.
        const std::size_t present = std::min<std::size_t>(3, bytes.size() - at);
        unsigned triple = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            triple = triple << 8 | (i < present ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // A group of n bytes yields n + 1 characters and 3 - n '=': the one byte "M" (0x4D)
            // gives triple 0x4D0000, the characters 'T' and 'Q', then "==".
            out += k <= present ? ALPHABET[(triple >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return out;
}

TEST(MapTmx, GroundLayersInBase64AndAsTileElementsReadAsCsvDoes)
{
    Map map = emptyMap();
    map.at(0, 0).ground = 3;       // gid 4 with the ground tileset first
    map.at(1023, 15).ground = 11;  // gid 12
    const TmxFiles files = tmxFiles(map, TILESET_SIZE);
    const std::string tmx = files.texts.front().text;
    // Tiled's base64 layer data is one 4-byte little-endian gid per cell, row by row, for 16384
    // cells. Setting byte 0 and the first byte of the last gid gives gids 4 and 12, with every
    // other cell 0.
    std::string bytes(static_cast<std::size_t>(MAP_ROWS) * MAP_COLS * 4, '\0');
    bytes[0] = 4;
    bytes[bytes.size() - 4] = 12;
    std::string tiles;
    for (int n = 0; n < MAP_ROWS * MAP_COLS; ++n) {
        // An empty <tile/> element stands for gid 0, no tile.
        tiles += n == 0 ? "<tile gid=\"4\"/>" : n == MAP_ROWS * MAP_COLS - 1 ? "<tile gid=\"12\"/>" : "<tile/>";
    }
    const std::string forms[] = {
        withGroundData(tmx, "<data encoding=\"base64\">\n   " + base64(bytes) + "\n  </data>"),
        withGroundData(tmx, "<data>" + tiles + "</data>"),
    };
    for (const std::string& form : forms) {
        // Both forms must read back as the map written in CSV.
        EXPECT_TRUE(readBack(form, files) == map);
    }
}

TEST(MapTmx, TileDataItCannotReadIsRefusedSayingWhy)
{
    const TmxFiles files = tmxFiles(emptyMap(), TILESET_SIZE);
    const std::string tmx = files.texts.front().text;
    // 12 is the length of `infinite="0"` and 13 the length of `height="1024"`, so each edit swaps
    // exactly that attribute. Each case must raise a TmxFormatError whose message contains the
    // listed words.
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"zlib", withGroundData(tmx, R"(<data encoding="base64" compression="zlib">eJw=</data>)"), "compressed"},
        {"too few tiles", withGroundData(tmx, "<data encoding=\"csv\">0,0,0</data>"), "holds 3 tiles, not 16384"},
        {"not a gid", withGroundData(tmx, "<data encoding=\"csv\">0,x</data>"), "tile 2 of the CSV data"},
        {"infinite",
         tmx.substr(0, tmx.find("infinite=\"0\"")) + "infinite=\"1\"" + tmx.substr(tmx.find("infinite=\"0\"") + 12),
         "infinite"},
        {"1023 rows",
         tmx.substr(0, tmx.find("height=\"1024\"")) + "height=\"1023\"" + tmx.substr(tmx.find("height=\"1024\"") + 13),
         "1023 rows, not 1024"},
        {"not a map", "<tileset/>", "not <map>"},
        {"empty", "", "malformed XML"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readBack(c.text, files);
            ADD_FAILURE() << "read without complaint";
        } catch (const TmxFormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

TEST(MapTmx, TheMapPictureReachesAsFarAsItsSprites)
{
    Map map = emptyMap();
    // With nothing drawn, the picture is the map's diamond outline: (rows + cols) half tile widths
    // across and (rows + cols) half tile heights down.
    EXPECT_EQ(mapPicture(map, TILESET_SIZE).width, (MAP_ROWS + MAP_COLS) * TILE_W / 2);
    EXPECT_EQ(mapPicture(map, TILESET_SIZE).height, (MAP_ROWS + MAP_COLS) * TILE_H / 2);
    map.at(0, 0).object = 0x21;     // a tall sprite on the top corner: 64 px above it
    map.at(1023, 0).object = 0x41;  // a large sprite on the left corner: 16 px left of it
    // The picture grows 16 px on the left and 64 px on top, and its origin moves right and down by
    // the same amounts.
    const MapPicture picture = mapPicture(map, TILESET_SIZE);
    EXPECT_EQ(picture.origin.x, (MAP_ROWS - 1) * TILE_W / 2 + 16);
    EXPECT_EQ(picture.origin.y, 64);
    EXPECT_EQ(picture.width, (MAP_ROWS + MAP_COLS) * TILE_W / 2 + 16);
    EXPECT_EQ(picture.height, (MAP_ROWS + MAP_COLS) * TILE_H / 2 + 64);
}

// Sprites that reach past each side of the outline: a tall one above the top corner, a large one left of
// the left corner, and whole-tileset ground pictures right of the right corner and below the bottom one.
Map mapReachingPast(bool top, bool left, bool rightAndBottom)
{
    Map map = emptyMap();
    if (top) map.at(0, 0).object = 0x21;
    if (left) map.at(1023, 0).object = 0x41;
    // The chained assignment sets both cells.
    if (rightAndBottom) map.at(0, 15).ground = map.at(1023, 15).ground = 0x0C;
    return map;
}

// A margin layer appears only when a sprite reaches past the outline: reaches above and to the
// left share a single layer at (-16, -64), while the right and bottom reach gets a second one at
// (224, 544).
TEST(MapTmx, MarginsAreEmptyHiddenTileLayersOffsetToThePicturesCorners)
{
    struct Offset {
        int x;
        int y;
    };
    const struct {
        const char* name;
        Map map;
        std::vector<Offset> margins;
    } cases[] = {
        {"nothing past the outline", mapReachingPast(false, false, false), {}},
        {"above", mapReachingPast(true, false, false), {{0, -64}}},
        {"above and left", mapReachingPast(true, true, false), {{-16, -64}}},
        {"every side", mapReachingPast(true, true, true), {{-16, -64}, {224, 544}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(tmxFiles(c.map, TILESET_SIZE).texts.front().text.c_str()));
        std::vector<pugi::xml_node> margins;
        // Margin layers are found by name among all of the map's children.
        for (pugi::xml_node layer : document.child("map").children()) {
            if (std::string(layer.attribute("name").value()) == MARGIN_LAYER) margins.push_back(layer);
        }
        ASSERT_EQ(margins.size(), c.margins.size());
        for (std::size_t k = 0; k < margins.size(); ++k) {
            // Tiled 1.11 widens the picture by tile layers' offsets only.
            EXPECT_STREQ(margins[k].name(), "layer");
            // as_int(1) treats a missing attribute as visible, so visible="0" must actually be
            // written.
            EXPECT_EQ(margins[k].attribute("visible").as_int(1), 0);
            EXPECT_EQ(margins[k].attribute("width").as_int(), MAP_COLS);
            EXPECT_EQ(margins[k].attribute("height").as_int(), MAP_ROWS);
            // There is no <data> child at all.
            EXPECT_FALSE(margins[k].first_child()) << "a margin layer holds nothing, not even zeros";
            EXPECT_EQ(margins[k].attribute("offsetx").as_int(), c.margins[k].x);
            EXPECT_EQ(margins[k].attribute("offsety").as_int(), c.margins[k].y);
        }
    }
}

// The text of the map's first margin layer as the writer wrote it.
std::string firstMargin(const std::string& tmx)
{
    const std::size_t from = tmx.find(R"(<layer id="4" name="margin")");
    const std::size_t to = tmx.find("/>", from);
    return from == std::string::npos || to == std::string::npos ? "" : tmx.substr(from, to + 2 - from);
}

// The map with its first margin layer replaced by `layer`.
std::string withMargin(const std::string& tmx, const std::string& layer)
{
    const std::string written = firstMargin(tmx);
    const std::size_t from = tmx.find(written);
    return tmx.substr(0, from) + layer + tmx.substr(from + written.size());
}

// Margins as q47 writes them, as Tiled saves them back, and as q47 wrote them before Tiled 1.11: read
// as nothing; anything drawn in one is refused.
TEST(MapTmx, MarginLayersInEachFormAreReadAsNothingAndRefusedWithATile)
{
    const Map map = mapReachingPast(true, true, false);
    const TmxFiles files = tmxFiles(map, TILESET_SIZE);
    const std::string tmx = files.texts.front().text;
    const std::string written = firstMargin(tmx);
    ASSERT_NE(written, "");
    // The opening tag of a margin layer at the full map size, hidden, at the first margin's
    // offsets (-16, -64).
    const std::string tile = R"(<layer id="4" name="margin" width="16" height="1024" visible="0" offsetx="-16")"
                             R"( offsety="-64">)";
    // "0,0,...,0": 16384 zeros need 2 * 16384 - 1 characters, so the string starts as all commas
    // and each even position then becomes '0'.
    std::string zeros(static_cast<std::size_t>(MAP_ROWS) * MAP_COLS * 2 - 1, ',');
    for (std::size_t at = 0; at < zeros.size(); at += 2) zeros[at] = '0';
    std::string oneTile = zeros;
    oneTile[oneTile.size() - 1] = '1';  // gid 1 is ground code 0
    // Read as nothing: the object layer of older exports, and even a data block of only two empty
    // <tile/> elements, far fewer than 16384; any gid above 0 or any object is refused.
    const struct {
        const char* name;
        std::string layer;
        const char* refusal;  // nullptr: read as the map
    } cases[] = {
        {"as written", written, nullptr},
        {"zeros in CSV", tile + "<data encoding=\"csv\">\n" + zeros + "\n</data></layer>", nullptr},
        {"empty tile elements", tile + "<data><tile/><tile/></data></layer>", nullptr},
        {"an object layer", R"(<objectgroup id="4" name="margin" visible="0" offsetx="-16" offsety="-64"/>)", nullptr},
        {"a tile in CSV", tile + "<data encoding=\"csv\">" + oneTile + "</data></layer>", "a tile in a margin layer"},
        {"a tile element", tile + "<data><tile/><tile gid=\"1\"/></data></layer>", "a tile in a margin layer"},
        {"an object", R"(<objectgroup id="4" name="margin"><object id="9" gid="1" x="16" y="16"/></objectgroup>)",
         "an object in a margin layer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = withMargin(tmx, c.layer);
        // Guards against withMargin finding nothing to replace.
        ASSERT_NE(text.find(c.layer), std::string::npos);
        // The margin must add nothing to the map.
        if (c.refusal == nullptr) {
            EXPECT_TRUE(readBack(text, files) == map);
            continue;
        }
        try {
            readBack(text, files);
            ADD_FAILURE() << "read without complaint";
        } catch (const TmxFormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace q47

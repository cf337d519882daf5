// The TMX form of a map: every code survives the round trip, each tileset draws all its tiles at one
// offset, and the tile-layer encodings that Tiled may save are read or refused.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>

#include "test_maps.h"
#include "tmx_reader.h"
#include "tmx_writer.h"

namespace q47 {
namespace {

constexpr PictureSize TILESET_SIZE = {256, 560};

using q47test::everyByteMap;

Map emptyMap()
{
    Map map(MAP_COLS, MAP_ROWS);
    for (int row = 0; row < MAP_ROWS; ++row) {
        for (int column = 0; column < MAP_COLS; ++column) map.at(row, column) = Cell{NONE, NONE};
    }
    return map;
}

TsxReader readerOf(const TmxFiles& files)
{
    return [&files](const std::string& source) {
        const auto named = [&source](const TmxTextFile& file) { return file.name == source; };
        const auto file = std::find_if(files.texts.begin(), files.texts.end(), named);
        if (file != files.texts.end()) return file->text;
        throw TmxFormatError("no tileset " + source);
    };
}

Map readBack(const std::string& tmx, const TmxFiles& files) { return readMapTmx(tmx, readerOf(files)); }

TEST(MapTmx, EveryCodeOfBothLayersReadsBackAsWritten)
{
    const Map map = everyByteMap();
    const TmxFiles files = tmxFiles(map, TILESET_SIZE);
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
        if (!tileset) continue;
        SCOPED_TRACE(file.name);
        const Expected& want = expected.at(tileset.attribute("name").value());
        EXPECT_EQ(tileset.attribute("tilecount").as_int(), want.tiles);
        EXPECT_EQ(static_cast<int>(std::distance(tileset.children("tile").begin(), tileset.children("tile").end())),
                  want.tiles);
        EXPECT_EQ(tileset.child("tileoffset").attribute("x").as_int(), want.x);
        EXPECT_EQ(tileset.child("tileoffset").attribute("y").as_int(), want.y);
        ++tilesets;
    }
    EXPECT_EQ(tilesets, static_cast<int>(expected.size()));
}

// The map's ground layer with its CSV data replaced by `data` (the <data> element and its content).
std::string withGroundData(const std::string& tmx, const std::string& data)
{
    const std::size_t from = tmx.find("<data encoding=\"csv\">");
    const std::size_t to = tmx.find("</data>", from) + std::string("</data>").size();
    return tmx.substr(0, from) + data + tmx.substr(to);
}

std::string base64(const std::string& bytes)
{
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t present = std::min<std::size_t>(3, bytes.size() - at);
        unsigned triple = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            triple = triple << 8 | (i < present ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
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
    std::string bytes(static_cast<std::size_t>(MAP_ROWS) * MAP_COLS * 4, '\0');
    bytes[0] = 4;
    bytes[bytes.size() - 4] = 12;
    std::string tiles;
    for (int n = 0; n < MAP_ROWS * MAP_COLS; ++n) {
        tiles += n == 0 ? "<tile gid=\"4\"/>" : n == MAP_ROWS * MAP_COLS - 1 ? "<tile gid=\"12\"/>" : "<tile/>";
    }
    const std::string forms[] = {
        withGroundData(tmx, "<data encoding=\"base64\">\n   " + base64(bytes) + "\n  </data>"),
        withGroundData(tmx, "<data>" + tiles + "</data>"),
    };
    for (const std::string& form : forms) {
        EXPECT_TRUE(readBack(form, files) == map);
    }
}

TEST(MapTmx, TileDataItCannotReadIsRefusedSayingWhy)
{
    const TmxFiles files = tmxFiles(emptyMap(), TILESET_SIZE);
    const std::string tmx = files.texts.front().text;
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
    EXPECT_EQ(mapPicture(map, TILESET_SIZE).width, (MAP_ROWS + MAP_COLS) * TILE_W / 2);
    EXPECT_EQ(mapPicture(map, TILESET_SIZE).height, (MAP_ROWS + MAP_COLS) * TILE_H / 2);
    map.at(0, 0).object = 0x21;     // a tall sprite on the top corner: 64 px above it
    map.at(1023, 0).object = 0x41;  // a large sprite on the left corner: 16 px left of it
    const MapPicture picture = mapPicture(map, TILESET_SIZE);
    EXPECT_EQ(picture.origin.x, (MAP_ROWS - 1) * TILE_W / 2 + 16);
    EXPECT_EQ(picture.origin.y, 64);
    EXPECT_EQ(picture.width, (MAP_ROWS + MAP_COLS) * TILE_W / 2 + 16);
    EXPECT_EQ(picture.height, (MAP_ROWS + MAP_COLS) * TILE_H / 2 + 64);
}

}  // namespace
}  // namespace q47

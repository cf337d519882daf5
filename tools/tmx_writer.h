// Writes a map as a Tiled map (TMX): the map file, its tilesets and the pictures their tiles use.
#pragma once

#include <string>
#include <vector>

#include "map.h"
#include "tmx_layout.h"

namespace q47 {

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

TmxFiles tmxFiles(const Map& map, PictureSize tileset);

}  // namespace q47

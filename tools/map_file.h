// Map files as the tools read and write them: the text form or a Tiled map, and a Tiled map's folder.
#pragma once

#include <SDL/SDL_video.h>

#include <string>

#include "map.h"

namespace q47 {

// Reads a map from the text of `path` ('-': standard input), in either form: a TMX's external tilesets are
// looked up beside it. Raises TextFormatError or TmxFormatError, whose message does not name the file.
Map readMapFile(const std::string& path, const std::string& text);

// Writes the map as a Tiled map into the folder `folder`, made if missing: map.tmx, its tilesets and the
// pictures of their tiles, cut from `tileset` (colour key set) with alpha 0 where the key colour was.
// Raises std::runtime_error naming the file that could not be written.
void writeTmxFolder(const Map& map, SDL_Surface* tileset, const std::string& folder);

}  // namespace q47

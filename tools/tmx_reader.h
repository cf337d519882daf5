// Reads a map back from a Tiled map (TMX), as Tiled saves it after edits.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "map.h"

namespace q47 {

// Raised for a TMX that is not a q47 map; what() says what is wrong, in one line, ready to follow the
// file's name.
class TmxFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads an external tileset named by a map's `source` attribute; throws TmxFormatError when it cannot.
using TsxReader = std::function<std::string(const std::string& source)>;

// Reads a TMX as Tiled writes it after edits: any firstgids, embedded or external tilesets, objects in
// any order. Anything that is not a q47 map of MAP_COLS by MAP_ROWS cells raises TmxFormatError.
Map readMapTmx(const std::string& text, const TsxReader& readTsx);

// Whether a map file holds a TMX (XML) rather than the text form.
bool looksLikeTmx(const std::string& text);

}  // namespace q47

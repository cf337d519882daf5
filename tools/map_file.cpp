// Map files: the text form or a TMX in, a TMX folder with its tilesets and sprite pictures out.
#include "map_file.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "ddddd.h"
#include "map_text.h"
#include "png_file.h"
#include "tmx_reader.h"
#include "tmx_writer.h"

namespace q47 {

namespace {

constexpr std::uint8_t OPAQUE = 0xFF;
constexpr std::size_t RGBA_BYTES = 4;

// A covered cell's marker: a translucent diamond the size of a ground tile, so that the hidden layer,
// shown in Tiled, marks which cells a tall or large object covers.
struct MarkerColour {
    std::uint8_t red, green, blue, alpha;
};
constexpr MarkerColour COVERED_TALL_COLOUR = {0x40, 0xA0, 0xFF, 0x80};
constexpr MarkerColour COVERED_LARGE_COLOUR = {0xFF, 0x90, 0x30, 0x80};

// A bare file name has an empty parent, so "." stands for the working folder: "map.tmx" and "-"
// give ".", "maps/a.tmx" gives "maps".
std::string folderOf(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// The tileset's `source` is taken relative to the map's folder. Inserting a streambuf that yields
// no characters sets failbit, so an empty tileset file is refused as well as an unreadable one.
std::string readTsxBeside(const std::string& mapPath, const std::string& source)
{
    const std::filesystem::path path = std::filesystem::path(folderOf(mapPath)) / source;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf())) {
        throw TmxFormatError("cannot read its tileset " + path.string());
    }
    return text.str();
}

// The sprite's pixels with alpha: 0 where the tileset has its key colour, else the tileset's own.
std::vector<std::uint8_t> cutSprite(SDL_Surface* tileset, const SDL_Rect& rect)
{
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(rect.w) * rect.h * RGBA_BYTES);
    // Without a colour key, every pixel keeps the alpha that SDL_GetRGBA reports.
    const bool keyed = (tileset->flags & SDL_SRCCOLORKEY) != 0;
    // The surface stays locked for the whole cut, since the pixels are read directly through
    // getPixel.
    SDL_LockSurface(tileset);
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        for (int x = rect.x; x < rect.x + rect.w; ++x) {
            const std::uint32_t pixel = getPixel(tileset, x, y);
            Uint8 red = 0;
            Uint8 green = 0;
            Uint8 blue = 0;
            Uint8 alpha = 0;
            SDL_GetRGBA(pixel, tileset->format, &red, &green, &blue, &alpha);
            // The comparison is on the raw pixel value rather than on the RGB, so only a pixel
            // exactly equal to the key is cleared.
            if (keyed && pixel == tileset->format->colorkey) {
                red = green = blue = alpha = 0;
            }
            pixels.insert(pixels.end(), {red, green, blue, alpha});
        }
    }
    SDL_UnlockSurface(tileset);
    return pixels;
}

std::vector<std::uint8_t> coveredMarker(const std::string& file)
{
    // Any file name that contains "tall" gets the tall colour, and every other name gets the large
    // one.
    const MarkerColour colour = file.find("tall") != std::string::npos ? COVERED_TALL_COLOUR : COVERED_LARGE_COLOUR;
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < TILE_H; ++y) {
        for (int x = 0; x < TILE_W; ++x) {
            // Inside the diamond whose corners touch the middle of each edge of the tile.
            const int across = 2 * x + 1 - TILE_W;
            const int down = 2 * (2 * y + 1 - TILE_H);
            const bool inside = std::abs(across) + std::abs(down) <= TILE_W;
            // Pixels outside the diamond keep the colour but get alpha 0.
            pixels.insert(pixels.end(),
                          {colour.red, colour.green, colour.blue, inside ? colour.alpha : std::uint8_t{0}});
        }
    }
    return pixels;
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    // Flushing before the check catches a failed buffered write here, rather than losing it in the
    // destructor.
    if (!(out << text) || !out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void writeImage(const std::filesystem::path& path, const TmxTileImage& image, SDL_Surface* tileset)
{
    std::vector<std::uint8_t> pixels;
    int width = TILE_W;
    int height = TILE_H;
    // A marker is always one ground tile in size. Any other image is cut from its rectangle, or
    // from the whole tileset when it names none.
    if (image.coveredMarker) {
        pixels = coveredMarker(image.file);
    } else {
        const SDL_Rect whole = {0, 0, static_cast<Uint16>(tileset->w), static_cast<Uint16>(tileset->h)};
        const SDL_Rect rect = image.rect.value_or(whole);
        pixels = cutSprite(tileset, rect);
        width = rect.w;
        height = rect.h;
    }
    try {
        savePngRgba(pixels, width, height, path.string());
    } catch (const std::runtime_error& failure) {
        // libpng's reason does not name the file, so the path is added to the message.
        throw std::runtime_error("cannot write " + path.string() + ": " + failure.what());
    }
}

}  // namespace

Map readMapFile(const std::string& path, const std::string& text)
{
    // The form is judged from the text, not the file name.
    if (looksLikeTmx(text)) {
        return readMapTmx(text, [&path](const std::string& source) { return readTsxBeside(path, source); });
    }
    std::istringstream in(text);
    return readMapText(in);
}

void writeTmxFolder(const Map& map, SDL_Surface* tileset, const std::string& folder)
{
    std::error_code error;
    // The folder is made before anything is written into it.
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw std::runtime_error("cannot make the folder " + folder + ": " + error.message());
    }
    // The tileset's size is passed so that tmxFiles can lay out the tiles' rectangles.
    const TmxFiles files = tmxFiles(map, {tileset->w, tileset->h});
    // The text files are written first, then one picture per tile image.
    for (const TmxTextFile& file : files.texts) {
        writeText(std::filesystem::path(folder) / file.name, file.text);
    }
    for (const TmxTileImage& image : files.images) {
        writeImage(std::filesystem::path(folder) / image.file, image, tileset);
    }
}

}  // namespace q47

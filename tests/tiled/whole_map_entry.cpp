// Test helper: q47's own drawing of a whole map in one picture, laid out as Tiled lays out an isometric
// map, so that tmxrasterizer's picture of the exported map can be compared with it pixel for pixel.
// Usage: q47-whole-map MAP_FILE TILESET.png OUT
// SDL 1.2 makes no surface 16384 pixels wide, and a whole map is wider: the picture is written in strips
// STRIP_WIDTH wide, OUT-0.ppm from the left edge, OUT-1.ppm next to it, and so on; it prints their count.
// Binary PPM, the RGB bytes as they are: the test reads the strips once, and a whole map is 140 million
// pixels, which PNG's compression took most of the helper's time to pack.
#include <SDL/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ddddd.h"
#include "map_file.h"
#include "map_view.h"
#include "png_file.h"
#include "tmx_layout.h"

namespace {

constexpr int STRIP_WIDTH = 4096;
constexpr int PICTURE_DEPTH = 32;

using SurfaceHandle = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void savePpm(SDL_Surface* surface, const std::string& path)
{
    const std::vector<std::uint8_t> pixels = q47::rgbBytes(surface);
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << surface->w << ' ' << surface->h << "\n255\n";
    file.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

void drawWholeMap(const std::string& mapPath, const std::string& tilesetPath, const std::string& out)
{
    const q47::Map map = q47::readMapFile(mapPath, readFile(mapPath));
    const SurfaceHandle tileset(q47::loadTileset(tilesetPath.c_str()), SDL_FreeSurface);
    const q47::MapPicture layout = q47::mapPicture(map, {tileset->w, tileset->h});
    int strips = 0;
    for (int left = 0; left < layout.width; left += STRIP_WIDTH, ++strips) {
        const int width = std::min(STRIP_WIDTH, layout.width - left);
        const q47::RGBAMask& mask = q47::rgbaMask();
        const SurfaceHandle strip(SDL_CreateRGBSurface(SDL_SWSURFACE, width, layout.height, PICTURE_DEPTH, mask.Rmask,
                                                       mask.Gmask, mask.Bmask, mask.Amask),
                                  SDL_FreeSurface);
        if (!strip) throw std::runtime_error(std::string("cannot create a strip: ") + SDL_GetError());
        SDL_FillRect(strip.get(), nullptr, SDL_MapRGB(strip->format, 0, 0, 0));
        q47::forEachMapBlit(map, {layout.origin.x - left, layout.origin.y}, [&](const q47::Blit& blit) {
            SDL_Rect destination = {blit.x, blit.y, 0, 0};
            SDL_Rect source = blit.source.value_or(SDL_Rect{});
            SDL_BlitSurface(tileset.get(), blit.source ? &source : nullptr, strip.get(), &destination);
        });
        savePpm(strip.get(), out + "-" + std::to_string(strips) + ".ppm");
    }
    std::printf("%d\n", strips);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: q47-whole-map MAP_FILE TILESET.png OUT\n");
        return 2;
    }
    try {
        static char dummyVideo[] = "SDL_VIDEODRIVER=dummy";
        putenv(dummyVideo);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(SDL_GetError());
        drawWholeMap(argv[1], argv[2], argv[3]);
        SDL_Quit();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "q47-whole-map: %s\n", error.what());
        return 1;
    }
}

// The TMX layout shared by the writer and the reader: which tileset holds each code, which picture each
// tile shows, and how large the whole map's picture is.
#include "tmx_layout.h"

#include <algorithm>
#include <string>

namespace q47 {

namespace {

constexpr const char* WHOLE_TILESET_IMAGE = "tileset.png";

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
        // A large structure's code always decodes.
        const Point unshifted = decodeObject(OCCUPIED_LARGE + 1)->offset;  // NOLINT(bugprone-unchecked-optional-access)
        return sprite->offset.x == unshifted.x ? LARGE_TILES : LARGE_SHIFTED;
    }
    case SpriteKind::Ground:
        break;
    }
    return std::nullopt;
}

bool isCoveredCode(std::uint8_t code) { return code == OCCUPIED_TALL || code == OCCUPIED_LARGE; }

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

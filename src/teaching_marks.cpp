// The teaching marks: drawn from the renderer's own functions and walk, so a mark cannot stray from what
// it marks.
#include "teaching_marks.h"

#include <vector>

#include "quarter_view.h"

namespace q47 {

namespace {

// The colours of the marks: none of them is in the tileset, so a mark never hides among the sprites.
struct MarkColour {
    Uint8 red;
    Uint8 green;
    Uint8 blue;
};
constexpr MarkColour FIRST_ROW_POINT = {255, 0, 0};
constexpr MarkColour FIRST_COLUMN_POINT = {0, 96, 255};
constexpr MarkColour CORNER_POINT = {255, 255, 255};
constexpr MarkColour OTHER_POINT = {255, 255, 0};
constexpr MarkColour STANDING_OUTLINE = {0, 255, 0};
constexpr MarkColour TALL_OUTLINE = {0, 255, 255};
constexpr MarkColour LARGE_OUTLINE = {255, 128, 0};
constexpr MarkColour SPRITE_CELL_POINT = {255, 255, 255};
// A point's mark is a square reaching this far on each side of it; a sprite's cell point, on its
// rectangle's edge, a little further.
constexpr int POINT_REACH = 1;
constexpr int SPRITE_POINT_REACH = 2;

void fillRectangle(SDL_Surface* surface, int x, int y, int width, int height, MarkColour colour)
{
    // Every mark lies within a sprite's reach of a cell point, which fits the 16-bit fields (see forEachBlit).
    SDL_Rect area{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(width),
                  static_cast<Uint16>(height)};
    SDL_FillRect(surface, &area, SDL_MapRGB(surface->format, colour.red, colour.green, colour.blue));
}

MarkColour pointColour(int viewRow, int column)
{
    if (viewRow == 0 && column == 0) {
        return CORNER_POINT;
    }
    if (viewRow == 0) {
        return FIRST_ROW_POINT;
    }
    return column == 0 ? FIRST_COLUMN_POINT : OTHER_POINT;
}

MarkColour outlineColour(SpriteKind kind)
{
    switch (kind) {
    case SpriteKind::Tall:
        return TALL_OUTLINE;
    case SpriteKind::Large:
        return LARGE_OUTLINE;
    case SpriteKind::Standing:
    case SpriteKind::Ground:
        break;
    }
    return STANDING_OUTLINE;
}

void outlineBlit(SDL_Surface* target, const Blit& blit, const SDL_Rect& source)
{
    const int width = source.w;
    const int height = source.h;
    const MarkColour colour = outlineColour(blit.kind);
    fillRectangle(target, blit.x, blit.y, width, 1, colour);
    fillRectangle(target, blit.x, blit.y + height - 1, width, 1, colour);
    fillRectangle(target, blit.x, blit.y, 1, height, colour);
    fillRectangle(target, blit.x + width - 1, blit.y, 1, height, colour);
}

}  // namespace

void keepOnlyRows(Map& map, RowRange rows)
{
    for (int row = 0; row < map.rows(); ++row) {
        if (row >= rows.first && row <= rows.last) {
            continue;
        }
        for (int column = 0; column < map.columns(); ++column) {
            map.at(row, column) = Cell{NONE, NONE};
        }
    }
}

void markCellPoints(SDL_Surface* target, std::int32_t frame)
{
    constexpr int side = 2 * POINT_REACH + 1;
    for (int i = 0; i < VIEW_ROWS; ++i) {
        for (int j = 0; j < MAP_COLS; ++j) {
            const Point point = cellPoint(i, j, frame, target->w, target->h);
            fillRectangle(target, point.x - POINT_REACH, point.y - POINT_REACH, side, side, pointColour(i, j));
        }
    }
}

// An object drawn as the whole tileset has its point but no frame.
void markSprites(SDL_Surface* target, const Map& map, std::int32_t frame)
{
    std::vector<Point> objectCells;
    forEachBlit(map, target->w, target->h, frame, [target, &objectCells](const Blit& blit) {
        if (blit.kind == SpriteKind::Ground) {
            return;
        }
        if (blit.source) {
            outlineBlit(target, blit, *blit.source);
        }
        objectCells.push_back(blit.cell);
    });
    constexpr int side = 2 * SPRITE_POINT_REACH + 1;
    for (const Point& point : objectCells) {
        fillRectangle(target, point.x - SPRITE_POINT_REACH, point.y - SPRITE_POINT_REACH, side, side,
                      SPRITE_CELL_POINT);
    }
}

void drawTeachingFrame(const Map& map, SDL_Surface* tileset, SDL_Surface* view, const TeachingFrame& picture)
{
    if (picture.blits) {
        drawFirstBlits(map, tileset, view, picture.frame, *picture.blits);
    } else {
        drawQuarterView(map, tileset, view, picture.frame);
    }
    // Outlines first, so that the cell points stay on top where the two meet.
    if (picture.marks.sprites) {
        markSprites(view, map, picture.frame);
    }
    if (picture.marks.points) {
        markCellPoints(view, picture.frame);
    }
}

}  // namespace q47

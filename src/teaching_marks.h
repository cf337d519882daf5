// The teaching marks and cut-down maps of the pictures that explain the renderer, shared by q47-render and
// the lesson page: cell points, sprite outlines, a map's rows kept alone, a frame after its first blits.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>
#include <optional>

#include "map.h"

namespace q47 {

// What marks are drawn over a frame.
struct Marks {
    bool points = false;
    bool sprites = false;
};

// The map rows kept, both included; every other row is drawn empty.
struct RowRange {
    int first;
    int last;
};

// What a teaching picture draws over and beside the plain frame; the defaults give the program's frame.
struct TeachingFrame {
    std::int32_t frame = 0;
    std::optional<std::int32_t> blits;  // none: the whole frame
    Marks marks;
};

// Every cell outside `rows` made empty, so that a frame draws those rows alone.
void keepOnlyRows(Map& map, RowRange rows);

// A small square on the cell point of every view cell, placed by the renderer's own cellPoint: view row 0
// red, column 0 blue, cell (0, 0) white, the rest yellow.
void markCellPoints(SDL_Surface* target, std::int32_t frame);

// The one-pixel frame of every object blit (standing green, tall cyan, large orange) and over them the
// cell point of each object's cell in white, all from the renderer's own walk.
void markSprites(SDL_Surface* target, const Map& map, std::int32_t frame);

// Draws `map` into `view` (cleared first) as the renderer does, stopped after the first blits if asked,
// with the marks over it.
void drawTeachingFrame(const Map& map, SDL_Surface* tileset, SDL_Surface* view, const TeachingFrame& picture);

}  // namespace q47

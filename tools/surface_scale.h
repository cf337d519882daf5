// Nearest-neighbour enlargement of a drawn frame, so that pixel art can be looked at larger.
#pragma once

#include <SDL/SDL.h>

namespace q47 {

constexpr int MIN_SCALE = 1;
constexpr int MAX_SCALE = 8;

// A new surface `factor` times as wide and as high as `source`, in its pixel format and palette, to scale
// into. The caller frees it; null when SDL cannot create it.
SDL_Surface* createScaledSurface(const SDL_Surface* source, int factor);

// Fills `target`, made by createScaledSurface with the same factor, so that each source pixel becomes a
// factor x factor block.
void scaleNearest(SDL_Surface* source, SDL_Surface* target, int factor);

}  // namespace q47

// The translucent text panel that lies over the map view.
#pragma once

#include <SDL/SDL.h>

namespace q47 {

constexpr Uint8 PANEL_ALPHA = 192;

// A new surface of width x height at the reference's depth, filled with the colour at alpha 192.
// Raises "failed panel" when SDL cannot create it.
SDL_Surface* createPanel(const SDL_Surface* reference, SDL_Color colour, int width, int height);

// The copy of the finished panel that the loop blits: the same pixels, run-length encoded by SDL for the
// screen at its first blit. The panel itself stays as it is. When SDL cannot make the copy, the panel
// itself is given back: it blends the same picture, only slower.
SDL_Surface* acceleratedPanelCopy(SDL_Surface* panel);

}  // namespace q47

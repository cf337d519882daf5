// The translucent text panel that lies over the map view.
#include "panel.h"

#include "ddddd.h"
#include "failure.h"

namespace q47 {

SDL_Surface* createPanel(const SDL_Surface* reference, SDL_Color colour, int width, int height)
{
    const RGBAMask& mask = rgbaMask();
    SDL_Surface* panel = SDL_CreateRGBSurface(SDL_SRCALPHA, width, height, reference->format->BitsPerPixel, mask.Rmask,
                                              mask.Gmask, mask.Bmask, mask.Amask);
    if (panel == nullptr) throw Failure("failed panel");
    SDL_FillRect(panel, nullptr, SDL_MapRGBA(panel->format, colour.r, colour.g, colour.b, PANEL_ALPHA));
    return panel;
}

// SDL's general blend converts every pixel from the panel's format to the screen's in every frame. The
// run-length copy is converted once, to the screen's format, and blends with SDL's own fast arithmetic,
// which rounds differently from the general blend by at most one level per channel. Classic SDL encodes
// the copy at SDL_SetAlpha; sdl12-compat ignores the flag there and encodes only what SDL_ConvertSurface
// is asked to encode, so both are asked.
SDL_Surface* acceleratedPanelCopy(SDL_Surface* panel)
{
    SDL_Surface* copy = SDL_ConvertSurface(panel, panel->format, panel->flags | SDL_RLEACCEL);
    if (copy == nullptr) return panel;
    SDL_SetAlpha(copy, SDL_SRCALPHA | SDL_RLEACCEL, SDL_ALPHA_OPAQUE);
    return copy;
}

}  // namespace q47

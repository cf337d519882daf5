// The map view layer: the tileset with its colour key, the off-screen view surface, and its copy to the screen.
#pragma once

#include <SDL/SDL.h>

namespace q47 {

constexpr const char* TILESET_PATH = "data/images/Torvi070930-7.png";

// Loads the tileset and makes the colour of its top-left pixel transparent; raises "failed tile".
SDL_Surface* loadTileset(const char* path);

// A picture with an alpha channel comes from SDL_image in the masks of the machine's byte order; on a
// big-endian machine they are not the view surface's, and classic SDL then blends each tile with its
// general blitter, which rounds to a level off. This gives such a picture the shared masks once (the
// picture is replaced and freed), every pixel's colour and alpha kept; any other picture is returned as it is.
SDL_Surface* withSharedMasks(SDL_Surface* picture);

// The program's tileset: loaded as loadTileset does, and also refused with "failed tile" when the picture
// is too small to hold every sprite of the atlas (a cut or replaced file), since nothing could be drawn.
SDL_Surface* loadAtlasTileset(const char* path);

// An off-screen surface of the screen's size and depth with the shared RGBA masks; raises "failed qvmap".
SDL_Surface* createViewSurface(const SDL_Surface* screen);

// A black surface of the view's size and format, for drawQuarterView to clear the view with by a copy:
// every pixel holds the value that filling the view with black writes, and SDL run-length encodes it, so
// the copy is a row of memcpy calls. Null when SDL cannot make it; the view is then cleared by a fill.
SDL_Surface* createBlankView(SDL_Surface* view);

// Copies the whole view surface to the screen at (0, 0); raises "failed blit".
void copyViewToScreen(SDL_Surface* view, SDL_Surface* screen);

}  // namespace q47

// The map view layer: the tileset with its colour key, the off-screen view surface, and its copy to the screen.
#include "map_view.h"

#include <SDL/SDL_image.h>

#include "ddddd.h"
#include "failure.h"
#include "standard_streams.h"
#include "torvi_image.h"

namespace q47 {

namespace {

// libpng prints its own line about a damaged picture before SDL_image gives up; the program's
// "failed tile" is the one line the failure shows.
SDL_Surface* loadPictureQuietly(const char* path)
{
    const MutedStandardError muted;
    return IMG_Load(path);
}

bool hasSharedMasks(const SDL_PixelFormat* format)
{
    const RGBAMask& mask = rgbaMask();
    return format->Rmask == mask.Rmask && format->Gmask == mask.Gmask && format->Bmask == mask.Bmask &&
           format->Amask == mask.Amask;
}

}  // namespace

SDL_Surface* withSharedMasks(SDL_Surface* picture)
{
    const SDL_PixelFormat* format = picture->format;
    if (format->Amask == 0 || format->BitsPerPixel != 32 || hasSharedMasks(format)) return picture;
    const RGBAMask& mask = rgbaMask();
    SDL_Surface* model = SDL_CreateRGBSurface(0, 1, 1, 32, mask.Rmask, mask.Gmask, mask.Bmask, mask.Amask);
    if (model == nullptr) return picture;
    SDL_Surface* converted = SDL_ConvertSurface(picture, model->format, picture->flags);
    SDL_FreeSurface(model);
    // Without memory for the copy, the picture is drawn as it came, a level off at worst.
    if (converted == nullptr) return picture;
    SDL_FreeSurface(picture);
    return converted;
}

SDL_Surface* loadTileset(const char* path)
{
    SDL_Surface* tileset = loadPictureQuietly(path);
    // A picture without a single pixel has no top-left pixel to take the colour key from.
    if (tileset == nullptr || tileset->w < 1 || tileset->h < 1) throw Failure("failed tile");
    tileset = withSharedMasks(tileset);
    SDL_LockSurface(tileset);
    SDL_SetColorKey(tileset, SDL_SRCCOLORKEY, getPixel(tileset, 0, 0));
    SDL_UnlockSurface(tileset);
    return tileset;
}

SDL_Surface* loadAtlasTileset(const char* path)
{
    SDL_Surface* tileset = loadTileset(path);
    if (tileset->w < TILESET_W || tileset->h < TILESET_H) throw Failure("failed tile");
    return tileset;
}

SDL_Surface* createViewSurface(const SDL_Surface* screen)
{
    const RGBAMask& mask = rgbaMask();
    SDL_Surface* view = SDL_CreateRGBSurface(0, screen->w, screen->h, screen->format->BitsPerPixel, mask.Rmask,
                                             mask.Gmask, mask.Bmask, mask.Amask);
    if (view == nullptr) throw Failure("failed qvmap");
    // The alpha mask makes SDL give the surface SDL_SRCALPHA, so every copy to the screen would blend.
    // The fill and every tile blit write alpha 255, so a plain copy shows the same picture, at less than
    // half the cost, and exactly: SDL's blend at alpha 255 still lets 1/256 of the old screen through.
    SDL_SetAlpha(view, 0, SDL_ALPHA_OPAQUE);
    return view;
}

SDL_Surface* createBlankView(SDL_Surface* view)
{
    const Uint32 black = SDL_MapRGB(view->format, 0, 0, 0);
    // The key only has to differ from black: no pixel of the blank holds it, so every pixel is copied.
    const Uint32 unused = SDL_MapRGB(view->format, 255, 255, 255);
    if (unused == black) return nullptr;
    SDL_Surface* blank = SDL_ConvertSurface(view, view->format, SDL_RLEACCEL);
    if (blank == nullptr) return nullptr;
    SDL_FillRect(blank, nullptr, black);
    // Both libraries give a copy with an alpha mask blending again: the copy must not blend. sdl12-compat
    // run-length encodes only what SDL_ConvertSurface was asked to; classic SDL does it for the key's flag.
    SDL_SetAlpha(blank, 0, SDL_ALPHA_OPAQUE);
    SDL_SetColorKey(blank, SDL_SRCCOLORKEY | SDL_RLEACCEL, unused);
    return blank;
}

// cppcheck-suppress constParameterPointer ; the view is SDL_BlitSurface's source, a pointer to non-const
void copyViewToScreen(SDL_Surface* view, SDL_Surface* screen)
{
    if (SDL_BlitSurface(view, nullptr, screen, nullptr) < 0) throw Failure("failed blit");
}

}  // namespace q47

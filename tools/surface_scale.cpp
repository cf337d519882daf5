// Nearest-neighbour enlargement: whole pixels repeated, so no colour appears that the frame does not hold.
#include "surface_scale.h"

#include <cstddef>
#include <cstring>

namespace q47 {

namespace {

// Rows are found through `pitch`, not `w * BytesPerPixel`, because SDL may pad each row. The
// `ptrdiff_t` cast keeps `y * pitch` in pointer-width arithmetic.
Uint8* rowOf(SDL_Surface* surface, int y)
{
    return static_cast<Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
}

// One source row spread into one target row: each pixel's bytes written `factor` times side by side.
void widenRow(const Uint8* from, Uint8* to, int width, int bytes, int factor)
{
    for (int x = 0; x < width; ++x) {
        for (int copy = 0; copy < factor; ++copy) {
            std::memcpy(to, from, static_cast<std::size_t>(bytes));
            to += bytes;
        }
        from += bytes;
    }
}

}  // namespace

// The new surface gets the source's bit depth and channel masks, so scaleNearest can copy pixel
// bytes unchanged. Both sides are multiplied by `factor`: a 320 x 200 source at factor 3 gives 960
// x 600.
SDL_Surface* createScaledSurface(const SDL_Surface* source, int factor)
{
    const SDL_PixelFormat* format = source->format;
    SDL_Surface* scaled =
        SDL_CreateRGBSurface(SDL_SWSURFACE, source->w * factor, source->h * factor, format->BitsPerPixel, format->Rmask,
                             format->Gmask, format->Bmask, format->Amask);
    // Only palettized formats have a palette to copy. Copying it keeps each copied index meaning
    // the same colour in the scaled surface.
    if (scaled != nullptr && format->palette != nullptr && scaled->format->palette != nullptr) {
        SDL_SetColors(scaled, format->palette->colors, 0, format->palette->ncolors);
    }
    return scaled;
}

void scaleNearest(SDL_Surface* source, SDL_Surface* target, int factor)
{
    const int bytes = source->format->BytesPerPixel;
    // This is the width of one whole target row, which equals `source->w * factor * bytes` only
    // when the target came from createScaledSurface with the same factor.
    const std::size_t rowBytes = static_cast<std::size_t>(target->w) * static_cast<std::size_t>(bytes);
    SDL_LockSurface(source);
    SDL_LockSurface(target);
    // Each source row is widened once into the top row of its block, and that row is then copied
    // into the rows below. At factor 3, source row 2 fills target row 6, which is copied to rows 7
    // and 8. At factor 1 the inner loop never runs.
    for (int y = 0; y < source->h; ++y) {
        Uint8* first = rowOf(target, y * factor);
        widenRow(rowOf(source, y), first, source->w, bytes, factor);
        for (int repeat = 1; repeat < factor; ++repeat) {
            std::memcpy(rowOf(target, y * factor + repeat), first, rowBytes);
        }
    }
    // Unlocking happens in the reverse order of locking.
    SDL_UnlockSurface(target);
    SDL_UnlockSurface(source);
}

}  // namespace q47

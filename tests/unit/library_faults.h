// Faults of an SDL 1.2 library that the unit tests meet on some machines, each named once.
#pragma once

#include <SDL/SDL.h>

namespace q47test {

// sdl12-compat numbers its releases from 1.2.50 on, above every classic SDL 1.2 (the last is 1.2.15).
constexpr int FIRST_COMPAT_PATCH = 50;

inline bool runsOnCompat() { return SDL_Linked_Version()->patch >= FIRST_COMPAT_PATCH; }

// sdl12-compat (1.2.60) swaps the fallback masks of a 16-bit surface wrongly on a big-endian machine,
// so a 16-bit surface with the program's shared masks cannot be created there (SdlLibrary shows it).
inline bool sixteenBitSharedMasksRefused() { return SDL_BYTEORDER == SDL_BIG_ENDIAN && runsOnCompat(); }

}  // namespace q47test

// The unit tests run on both SDL 1.2 libraries that Linux users have, since the surfaces they key, blit
// and blend are the library's. This makes sure a run is on the library it names: a missing sdl12-compat
// would otherwise leave the loader quietly taking the classic library.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cstdlib>
#include <string>

#include "ddddd.h"
#include "library_faults.h"

namespace {

std::string libraryOfThisRun()
{
    const char* named = std::getenv("Q47_SDL_LIBRARY");
    return named == nullptr ? "classic" : named;
}

TEST(SdlLibrary, TheRunIsOnTheLibraryItNames)
{
    const std::string library = libraryOfThisRun();
    ASSERT_TRUE(library == "classic" || library == "compat") << "Q47_SDL_LIBRARY=" << library;
    const SDL_version* linked = SDL_Linked_Version();
    ASSERT_EQ(linked->major, 1);
    ASSERT_EQ(linked->minor, 2);
    const bool compat = q47test::runsOnCompat();
    EXPECT_EQ(compat ? "compat" : "classic", library) << "linked SDL 1.2." << int{linked->patch};
}

// Where the library refuses it, the program's 16-bit surfaces fail to be made (their start-up failure
// is reported); a fixed library would show here, and the tests that leave 16 bits out there could take
// it back.
TEST(SdlLibrary, SixteenBitSurfacesWithTheSharedMasksAreRefusedOnlyWhereTheLibraryIsKnownToFail)
{
    const q47::RGBAMask& mask = q47::rgbaMask();
    SDL_Surface* surface = SDL_CreateRGBSurface(0, 4, 4, 16, mask.Rmask, mask.Gmask, mask.Bmask, mask.Amask);
    EXPECT_EQ(surface == nullptr, q47test::sixteenBitSharedMasksRefused())
        << "big-endian: " << (SDL_BYTEORDER == SDL_BIG_ENDIAN) << ", sdl12-compat: " << q47test::runsOnCompat();
    if (surface != nullptr) SDL_FreeSurface(surface);
}

}  // namespace

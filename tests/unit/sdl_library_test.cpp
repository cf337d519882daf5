// The unit tests run on each SDL 1.2 library installed, since the surfaces they key, blit and blend are
// the library's: on the system's own, and on sdl12-compat in its folder where that is another library.
// This makes sure a run is on the library it names (Q47_SDL_LIBRARY): a missing sdl12-compat would
// otherwise leave the loader quietly taking the system's library. The library is told by its version.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cstdlib>
#include <string>

#include "ddddd.h"
#include "library_faults.h"

namespace {

// The last classic SDL 1.2 release is 1.2.15.
constexpr int LAST_CLASSIC_PATCH = 15;

TEST(SdlLibrary, TheRunIsOnTheLibraryItNames)
{
    const SDL_version* linked = SDL_Linked_Version();
    ASSERT_EQ(linked->major, 1);
    ASSERT_EQ(linked->minor, 2);
    const int patch = linked->patch;
    EXPECT_TRUE(patch <= LAST_CLASSIC_PATCH || patch >= q47test::FIRST_COMPAT_PATCH)
        << "SDL 1.2." << patch << " is neither classic SDL nor sdl12-compat";
    const char* named = std::getenv("Q47_SDL_LIBRARY");
    if (named != nullptr) {  // unnamed, the run is on the system's own library, whichever it is
        EXPECT_EQ(q47test::runsOnCompat() ? "compat" : "classic", std::string(named)) << "linked SDL 1.2." << patch;
    }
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

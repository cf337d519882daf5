// The unit tests run on both SDL 1.2 libraries that Linux users have, since the surfaces they key, blit
// and blend are the library's. This makes sure a run is on the library it names: a missing sdl12-compat
// would otherwise leave the loader quietly taking the classic library.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cstdlib>
#include <string>

namespace {

// sdl12-compat numbers its releases from 1.2.50 on, above every classic SDL 1.2 (the last is 1.2.15).
constexpr int FIRST_COMPAT_PATCH = 50;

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
    const bool compat = linked->patch >= FIRST_COMPAT_PATCH;
    EXPECT_EQ(compat ? "compat" : "classic", library) << "linked SDL 1.2." << int{linked->patch};
}

}  // namespace

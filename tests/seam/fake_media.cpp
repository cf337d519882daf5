// Recording stand-ins for the media library calls of the shell, with scripted results.
#include "fake_media.h"

#include <SDL/SDL_image.h>
#include <SDL/SDL_mixer.h>
#include <SDL/SDL_net.h>
#include <SDL/SDL_ttf.h>

#include <algorithm>
#include <cstring>

namespace fake {

namespace {

// Set only by reset(), and media() dereferences it with no check, so reset() must run before any
// faked call.
Media* current = nullptr;
// The array that SDL_GetKeyState hands out. It is rewritten at each call, so a pointer the caller
// keeps always shows the keys of the latest call.
Uint8 keyState[SDLK_LAST];
bool pollingStarted = false;  // a pass begins at its first poll after the previous pass
// Index of the next scripted event within the current pass. It goes back to 0 when the first poll
// of a new pass opens it.
std::size_t eventCursor = 0;

// Builds a zeroed surface and format whose pitch is the width times whole bytes per pixel, with
// (bits + 7) / 8 giving 1 for 8 bits and 4 for 32. For 320x240 at 32 bits the pitch is 1280 and
// the buffer holds 307204 bytes, four more than the rows need. Media owns all three parts, so the
// pointer stays valid until the next reset().
SDL_Surface* makeSurface(const std::string& name, int w, int h, int bitsPerPixel, Uint32 flags)
{
    Media& m = media();
    auto format = std::make_unique<SDL_PixelFormat>();
    std::memset(format.get(), 0, sizeof(SDL_PixelFormat));
    format->BitsPerPixel = static_cast<Uint8>(bitsPerPixel);
    format->BytesPerPixel = static_cast<Uint8>((bitsPerPixel + 7) / 8);
    auto surface = std::make_unique<SDL_Surface>();
    std::memset(surface.get(), 0, sizeof(SDL_Surface));
    surface->flags = flags;
    surface->w = w;
    surface->h = h;
    surface->pitch = static_cast<Uint16>(w * format->BytesPerPixel);
    auto bytes = std::make_unique<Uint8[]>(static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(h) + 4);
    surface->pixels = bytes.get();
    surface->format = format.get();
    SDL_Surface* result = surface.get();
    // The name is keyed by address, so later calls can record which surface they were given.
    m.names[result] = name;
    m.surfaces.push_back(std::move(surface));
    m.formats.push_back(std::move(format));
    m.pixels.push_back(std::move(bytes));
    return result;
}

// A null pointer reads "null", and a surface these fakes did not make reads "?".
std::string nameOf(const SDL_Surface* surface)
{
    if (surface == nullptr) return "null";
    auto found = media().names.find(surface);
    return found == media().names.end() ? "?" : found->second;
}

}  // namespace

Media& media() { return *current; }

// Deleting the old Media frees every surface it made, so pointers kept from an earlier test
// dangle. Pass counting, the event cursor and the key array start again from zero.
void reset()
{
    static Media* owned = nullptr;
    delete owned;
    owned = new Media();
    current = owned;
    std::memset(keyState, 0, sizeof keyState);
    pollingStarted = false;
    eventCursor = 0;
}

// Drops only entries that equal `call` as a whole string and keeps the order of the rest, so
// "SDL_UpperBlit tileset>view" drops sprite blits but not "tileset>view at ..." if one were
// recorded.
std::vector<std::string> callsWithout(const std::string& call)
{
    std::vector<std::string> kept;
    std::copy_if(media().calls.begin(), media().calls.end(), std::back_inserter(kept),
                 [&](const std::string& c) { return c != call; });
    return kept;
}

}  // namespace fake

using fake::media;

// ---- SDL
int SDL_Init(Uint32 flags)
{
    media().calls.push_back("SDL_Init " + std::to_string(flags));
    return media().sdlInitResult;
}
void SDL_Quit() { media().calls.emplace_back("SDL_Quit"); }
void SDL_WM_SetCaption(const char* title, const char* icon)
{
    media().calls.push_back(std::string("SDL_WM_SetCaption ") + title + (icon == nullptr ? " null" : " icon"));
}
// SDL's own signature: neither the icon nor the mask is a pointer to const there.
// cppcheck-suppress [constParameter, constParameterPointer]
void SDL_WM_SetIcon(SDL_Surface* icon, Uint8* mask)  // NOLINT(readability-non-const-parameter)
{
    media().calls.push_back("SDL_WM_SetIcon " + fake::nameOf(icon) + (mask == nullptr ? " null" : " mask"));
}
// The screen is always 32 bits with flags 0, whatever bpp and flags were asked for; only the
// record keeps them.
SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    media().calls.push_back("SDL_SetVideoMode " + std::to_string(width) + "x" + std::to_string(height) + " " +
                            std::to_string(bpp) + " " + std::to_string(flags));
    if (media().videoModeFails) return nullptr;
    return fake::makeSurface("screen", width, height, 32, 0);
}
SDL_Surface* SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 /*Rmask*/, Uint32 /*Gmask*/,
                                  Uint32 /*Bmask*/, Uint32 /*Amask*/)
{
    // Counts the creations recorded before this one, so the first surface is named "view" and
    // every later one "panel".
    const std::size_t made = std::count_if(media().calls.begin(), media().calls.end(), [](const std::string& c) {
        return c.rfind("SDL_CreateRGBSurface", 0) == 0;
    });
    media().calls.push_back("SDL_CreateRGBSurface " + std::to_string(flags) + " " + std::to_string(width) + "x" +
                            std::to_string(height) + " " + std::to_string(depth));
    // With surfaceCreationsBeforeFailure N, the call made when N surfaces already exist fails.
    // With 1, the view is made and the panel fails. The failing call is still recorded.
    if (media().surfaceCreationsBeforeFailure >= 0 && made >= std::size_t(media().surfaceCreationsBeforeFailure))
        return nullptr;
    return fake::makeSurface(made == 0 ? "view" : "panel", width, height, depth, flags);
}
// The copy takes the source's name with "-copy"; the call names the target format "own" when it is the
// source's own format.
// cppcheck-suppress constParameterPointer ; SDL's own signature, with pointers to non-const
SDL_Surface* SDL_ConvertSurface(SDL_Surface* src, SDL_PixelFormat* fmt, Uint32 flags)
{
    const std::string name = fake::nameOf(src);
    // "own" is chosen by pointer identity with the source's format, not by comparing format
    // contents.
    media().calls.push_back("SDL_ConvertSurface " + name + (fmt == src->format ? " own " : " other ") +
                            std::to_string(flags));
    if (media().surfaceCopyFails) return nullptr;
    return fake::makeSurface(name + "-copy", src->w, src->h, fmt->BitsPerPixel, flags);
}
// Recorded only: the fakes keep their surfaces until the test ends.
// cppcheck-suppress constParameterPointer ; SDL's own signature, with pointers to non-const
void SDL_FreeSurface(SDL_Surface* surface) { media().calls.push_back("SDL_FreeSurface " + fake::nameOf(surface)); }
// cppcheck-suppress constParameterPointer ; SDL's own signature, with pointers to non-const
int SDL_LockSurface(SDL_Surface* surface)
{
    media().calls.push_back("SDL_LockSurface " + fake::nameOf(surface));
    return 0;
}
// cppcheck-suppress constParameterPointer ; SDL's own signature, with pointers to non-const
void SDL_UnlockSurface(SDL_Surface* surface) { media().calls.push_back("SDL_UnlockSurface " + fake::nameOf(surface)); }
// cppcheck-suppress constParameterPointer ; SDL's own signature, with pointers to non-const
int SDL_SetColorKey(SDL_Surface* surface, Uint32 flag, Uint32 key)
{
    media().calls.push_back("SDL_SetColorKey " + fake::nameOf(surface) + " " + std::to_string(flag) + " " +
                            std::to_string(key));
    return 0;
}
int SDL_SetAlpha(SDL_Surface* surface, Uint32 flag, Uint8 alpha)
{
    media().calls.push_back("SDL_SetAlpha " + fake::nameOf(surface) + " " + std::to_string(flag) + " " +
                            std::to_string(alpha));
    // Only the SDL_SRCALPHA bit of `flag` reaches the surface, and other flag bits stay as they
    // were. A flag of 81920 sets SRCALPHA, while its RLEACCEL bit is dropped. The alpha goes into
    // the format, where a later copy can read it.
    surface->flags = (surface->flags & ~Uint32{SDL_SRCALPHA}) | (flag & SDL_SRCALPHA);
    surface->format->alpha = alpha;
    return 0;
}
// Distinct colours give distinct values, as on any real true-colour surface.
Uint32 SDL_MapRGB(const SDL_PixelFormat* /*format*/, Uint8 r, Uint8 g, Uint8 b)
{
    // Packs as 0xRRGGBB and records nothing. White, 255,255,255, maps to 16777215, the colour key
    // the tests expect on the view's blank.
    return Uint32{r} << 16 | Uint32{g} << 8 | Uint32{b};
}
Uint32 SDL_MapRGBA(const SDL_PixelFormat* /*format*/, Uint8 r, Uint8 g, Uint8 b, Uint8 a)
{
    // Records the four components but always returns 0, whatever the colour.
    media().calls.push_back("SDL_MapRGBA " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) +
                            " " + std::to_string(a));
    return 0;
}
// cppcheck-suppress constParameterPointer ; SDL's own signature, with pointers to non-const
int SDL_FillRect(SDL_Surface* dst, SDL_Rect* /*dstrect*/, Uint32 /*color*/)
{
    media().calls.push_back("SDL_FillRect " + fake::nameOf(dst));
    return 0;
}
// cppcheck-suppress constParameterPointer ; SDL's own signature, with pointers to non-const
int SDL_UpperBlit(SDL_Surface* src, SDL_Rect* /*srcrect*/, SDL_Surface* dst, SDL_Rect* dstrect)
{
    std::string call = "SDL_UpperBlit " + fake::nameOf(src) + ">" + fake::nameOf(dst);
    // Tileset blits carry no position, so sprite blits read alike and callsWithout can drop them
    // all. Every other blit with a destination rectangle records where it lands.
    if (fake::nameOf(src) != "tileset" && dstrect != nullptr)
        call += " at " + std::to_string(dstrect->x) + "," + std::to_string(dstrect->y);
    media().calls.push_back(call);
    if (src == nullptr) return -1;
    // Fails only the view's copy, and only in the scripted pass. With the default -1 no pass
    // matches, because passes counts up from 0.
    if (fake::nameOf(src) == "view" && media().passes == media().viewCopyFailsAtPass) return -1;
    return 0;
}
// cppcheck-suppress constParameterPointer ; SDL's own signature, with pointers to non-const
int SDL_Flip(SDL_Surface* screen)
{
    media().calls.push_back("SDL_Flip " + fake::nameOf(screen));
    return 0;
}
void SDL_Delay(Uint32 ms)
{
    media().calls.push_back("SDL_Delay " + std::to_string(ms));
    // A delay ends a pass, so the next poll opens a new one. With the default maxPasses of 50, the
    // delay of pass 50 throws RunawayLoop, so a loop that never quits ends the test instead of
    // hanging.
    fake::pollingStarted = false;
    if (media().passes >= media().maxPasses) throw fake::RunawayLoop{};
}
int SDL_PollEvent(SDL_Event* event)
{
    fake::Media& m = media();
    // The first poll after a delay, or after reset(), opens the next pass, and counting it here is
    // what makes passes start from 1.
    if (!fake::pollingStarted) {
        fake::pollingStarted = true;
        ++m.passes;
        fake::eventCursor = 0;
    }
    m.calls.emplace_back("SDL_PollEvent");
    const auto pass = static_cast<std::size_t>(m.passes - 1);
    // A pass with no script, or with its script drained, reports an empty queue. Each event is
    // zeroed first, so only its type is set.
    if (pass < m.eventsPerPass.size() && fake::eventCursor < m.eventsPerPass[pass].size()) {
        std::memset(event, 0, sizeof *event);
        event->type = m.eventsPerPass[pass][fake::eventCursor++];
        return 1;
    }
    return 0;
}
Uint8* SDL_GetKeyState(int* numkeys)
{
    fake::Media& m = media();
    m.calls.emplace_back("SDL_GetKeyState");
    std::memset(fake::keyState, 0, sizeof fake::keyState);
    // Before any poll, passes is 0, so the index wraps to the largest size_t and no key is held.
    const auto pass = static_cast<std::size_t>(m.passes - 1);
    if (pass < m.keysHeldPerPass.size())
        for (SDLKey key : m.keysHeldPerPass[pass]) fake::keyState[key] = 1;
    if (numkeys != nullptr) *numkeys = SDLK_LAST;
    return fake::keyState;
}

// ---- SDL_image
SDL_Surface* IMG_Load(const char* file)
{
    media().calls.push_back(std::string("IMG_Load ") + file);
    // Any path containing "icon" gives a 32x32 8-bit "icon", and every other path a 256x560 8-bit
    // "tileset".
    const bool icon = std::strstr(file, "icon") != nullptr;
    SDL_Surface* picture =
        icon ? fake::makeSurface("icon", 32, 32, 8, 0) : fake::makeSurface("tileset", 256, 560, 8, 0);
    static_cast<Uint8*>(picture->pixels)[0] = icon ? 5 : 9;  // the top-left pixel, the colour key
    return picture;
}

// ---- SDL_ttf
int TTF_Init()
{
    media().calls.emplace_back("TTF_Init");
    return media().ttfInitResult;
}
void TTF_Quit() { media().calls.emplace_back("TTF_Quit"); }
TTF_Font* TTF_OpenFont(const char* file, int size)
{
    media().calls.push_back(std::string("TTF_OpenFont ") + file + " " + std::to_string(size));
    // The static char's address serves only as a non-null handle. Every opened font shares it, and
    // the fakes never read through it.
    static char font;
    return media().fontFails ? nullptr : reinterpret_cast<TTF_Font*>(&font);
}
void TTF_CloseFont(TTF_Font* /*font*/) { media().calls.emplace_back("TTF_CloseFont"); }
SDL_Surface* TTF_RenderUTF8_Blended(TTF_Font* /*font*/, const char* text, SDL_Color fg)
{
    media().calls.push_back(std::string("TTF_RenderUTF8_Blended ") + text + " " + std::to_string(fg.r) + "," +
                            std::to_string(fg.g) + "," + std::to_string(fg.b));
    // Each rendered line is a fresh 200x16 surface named "text", whatever the length of its text.
    return fake::makeSurface("text", 200, 16, 32, 0);
}

// ---- SDL_mixer
int Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunksize)
{
    media().calls.push_back("Mix_OpenAudio " + std::to_string(frequency) + " " + std::to_string(format) + " " +
                            std::to_string(channels) + " " + std::to_string(chunksize));
    return media().openAudioResult;
}
void Mix_CloseAudio() { media().calls.emplace_back("Mix_CloseAudio"); }
int Mix_HaltMusic()
{
    media().calls.emplace_back("Mix_HaltMusic");
    return 0;
}
Mix_Music* Mix_LoadMUS(const char* file)
{
    media().calls.push_back(std::string("Mix_LoadMUS ") + file);
    // Loading music never fails, and every call returns the same handle.
    static char music;
    return reinterpret_cast<Mix_Music*>(&music);
}
int Mix_PlayMusic(Mix_Music* /*music*/, int loops)
{
    media().calls.push_back("Mix_PlayMusic " + std::to_string(loops));
    return media().playMusicResult;
}

// ---- SDL_net
int SDLNet_Init()
{
    media().calls.emplace_back("SDLNet_Init");
    return media().netInitResult;
}
void SDLNet_Quit() { media().calls.emplace_back("SDLNet_Quit"); }

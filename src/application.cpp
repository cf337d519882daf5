// The application shell: the start-up sequence, the main loop and the composition of each frame.
#include "application.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <SDL/SDL_ttf.h>

#include <memory>

#include "ddddd.h"
#include "failure.h"
#include "map.h"
#include "map_generator.h"
#include "map_view.h"
#include "panel.h"
#include "quarter_view.h"
#include "standard_streams.h"

namespace q47 {

namespace {

constexpr int LOOP_FOREVER = -1;
constexpr SDL_Color WHITE{255, 255, 255, 0};
constexpr SDL_Color BLACK{0, 0, 0, 0};
constexpr Sint16 TEXT_X = 8;
constexpr Sint16 TEXT_LINE_1_Y = 8;
constexpr Sint16 TEXT_LINE_2_Y = 32;

// The font and the rendered text lines are needed only while the panel is made; they go as soon as it is.
using FontHandle = std::unique_ptr<TTF_Font, void (*)(TTF_Font*)>;
using SurfaceHandle = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

// Everything the loop draws with; made once at start and kept, never freed, until the process ends.
struct Scene {
    SDL_Surface* screen;
    SDL_Surface* tileset;
    SDL_Surface* view;
    SDL_Surface* blankView;  // clears the view each frame; null clears it by a fill
    SDL_Surface* panel;
};

// A damaged music file ends in "failed bgm" alone: whatever a decoding library says about it is kept quiet.
Mix_Music* loadMusicQuietly()
{
    const MutedStandardError muted;
    return Mix_LoadMUS(MUSIC_PATH);
}

void startMusic()
{
    Mix_Music* music = loadMusicQuietly();
    // A music that did not load reaches the play request as null, which fails it too.
    if (Mix_PlayMusic(music, LOOP_FOREVER) < 0) throw Failure("failed bgm");
}

void blitText(TTF_Font* font, const char* text, SDL_Surface* panel, Sint16 y)
{
    const SurfaceHandle line(TTF_RenderUTF8_Blended(font, text, BLACK), SDL_FreeSurface);
    SDL_Rect at{TEXT_X, y, 0, 0};
    SDL_BlitSurface(line.get(), nullptr, panel, &at);  // a line that did not render is simply missing
}

// Reads every pending event; tells whether one of them asked the program to quit.
bool drainEvents()
{
    bool quit = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) quit = true;
    }
    return quit;
}

bool altF4Held()
{
    const Uint8* held = SDL_GetKeyState(nullptr);
    return (held[SDLK_LALT] || held[SDLK_RALT]) && held[SDLK_F4];
}

void presentFrame(const Scene& scene, const Map& map, std::int32_t frame)
{
    drawQuarterView(map, scene.tileset, scene.view, scene.blankView, frame);
    copyViewToScreen(scene.view, scene.screen);
    blitPanel(scene.panel, scene.screen);
    SDL_Flip(scene.screen);
}

}  // namespace

// The panel covers the lower half of the screen but a 16-pixel margin, with the two text lines on it.
SDL_Surface* createTextPanel(const SDL_Surface* screen, const char* fontPath)
{
    const FontHandle font(TTF_OpenFont(fontPath, FONT_POINT_SIZE), TTF_CloseFont);
    SDL_Surface* panel = createPanel(screen, WHITE, screen->w - 2 * PANEL_MARGIN, screen->h / 2 - 2 * PANEL_MARGIN);
    if (font) {  // without a font the panel goes on blank
        blitText(font.get(), TEXT_LINE_1, panel, TEXT_LINE_1_Y);
        blitText(font.get(), TEXT_LINE_2, panel, TEXT_LINE_2_Y);
    }
    return panel;
}

// cppcheck-suppress constParameterPointer ; the panel is SDL_BlitSurface's source, a pointer to non-const
void blitPanel(SDL_Surface* panel, SDL_Surface* screen)
{
    SDL_Rect at{PANEL_MARGIN, static_cast<Sint16>(screen->h / 2 + PANEL_MARGIN), 0, 0};
    SDL_BlitSurface(panel, nullptr, screen, &at);
}

bool waitForNextPass()
{
    SDL_Delay(FRAME_WAIT_MS);
    return false;
}

// NOLINTNEXTLINE(bugprone-exception-escape): not the process's entry; its failures leave for the entry's report.
int main(RandomSource& random, const Pacing& pacing)
{
    // Start-up.
    initMedia();
    setCaptionAndIcon(CAPTION, ICON_PATH, 0, 0);
    Scene scene{};
    scene.screen = setVideoMode(SCREEN_W, SCREEN_H);
    if (scene.screen == nullptr) throw Failure("failed video");
    startMusic();
    scene.tileset = loadAtlasTileset(TILESET_PATH);
    scene.view = createViewSurface(scene.screen);
    scene.blankView = createBlankView(scene.view);
    const Map map = generateMap(MAP_COLS, MAP_ROWS, random);
    scene.panel = acceleratedPanelCopy(createTextPanel(scene.screen, FONT_PATH));

    // The quit flag is looked at only here, so the pass that sets it still shows its frame.
    std::int32_t frame = pacing.firstFrame;
    bool quit = false;
    while (!quit) {
        if (drainEvents()) quit = true;
        if (altF4Held()) quit = true;
        presentFrame(scene, map, frame);
        if (pacing.endPass()) quit = true;
        frame = pacing.frameAfter(frame);
    }

    quitMedia();
    return 0;
}

}  // namespace q47

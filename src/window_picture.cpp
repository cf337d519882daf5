// A frame as the tools and the lesson page picture it, away from any window; as the window shows it, with
// the same surfaces and the same blits as the program's own composition of a frame.
#include "window_picture.h"

#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <stdexcept>

#include "application.h"
#include "ddddd.h"
#include "map_view.h"
#include "panel.h"

namespace q47 {
namespace {

constexpr int SCREEN_DEPTH = 32;

// The window's surface as the program gets it on a 24-bit display: 32 bits a pixel, no alpha.
SDL_Surface* createScreen(int width, int height)
{
    SDL_Surface* screen =
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, SCREEN_DEPTH, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    if (screen == nullptr) {
        throw std::runtime_error(std::string("cannot create the screen surface: ") + SDL_GetError());
    }
    return screen;
}

SDL_Surface* createViewAlone(int width, int height)
{
    const RGBAMask& mask = rgbaMask();
    SDL_Surface* view = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, SCREEN_DEPTH, mask.Rmask, mask.Gmask,
                                             mask.Bmask, mask.Amask);
    if (view == nullptr) {
        throw std::runtime_error(std::string("cannot create the target surface: ") + SDL_GetError());
    }
    return view;
}

SDL_Surface* createPanelFor(const SDL_Surface* screen, const std::string& fontPath)
{
    if (TTF_Init() < 0) {
        throw std::runtime_error(std::string("TTF init failed: ") + TTF_GetError());
    }
    TTF_Font* font = TTF_OpenFont(fontPath.c_str(), FONT_POINT_SIZE);
    if (font == nullptr) {
        throw std::runtime_error("font " + fontPath + " does not load (" + TTF_GetError() + ")");
    }
    TTF_CloseFont(font);
    try {
        return createTextPanel(screen, fontPath.c_str());
    } catch (const std::exception& failure) {
        throw std::runtime_error(std::string("cannot create the panel (") + failure.what() + ": " + SDL_GetError() +
                                 ")");
    }
}

SDL_Surface* createViewFor(const SDL_Surface* screen)
{
    try {
        return createViewSurface(screen);
    } catch (const std::exception& failure) {
        throw std::runtime_error(std::string("cannot create the view surface (") + failure.what() + ")");
    }
}

}  // namespace

WindowPicture::WindowPicture(int width, int height)
    : screen_(nullptr, SDL_FreeSurface),
      view_(createViewAlone(width, height), SDL_FreeSurface),
      panel_(nullptr, SDL_FreeSurface)
{
}

WindowPicture::WindowPicture(int width, int height, const std::string& fontPath)
    : screen_(createScreen(width, height), SDL_FreeSurface),
      view_(createViewFor(screen_.get()), SDL_FreeSurface),
      panel_(createPanelFor(screen_.get(), fontPath), SDL_FreeSurface)
{
    // The copy whose blend rounds as the window's does; the panel it was made from goes, unless SDL could
    // not copy it and it is the copy itself.
    SDL_Surface* copy = acceleratedPanelCopy(panel_.get());
    if (copy != panel_.get()) {
        panel_.reset(copy);
    }
}

void WindowPicture::compose()
{
    if (!screen_) {
        return;
    }
    try {
        copyViewToScreen(view_.get(), screen_.get());
    } catch (const std::exception& failure) {
        throw std::runtime_error(std::string("cannot copy the view to the screen (") + failure.what() + ")");
    }
    blitPanel(panel_.get(), screen_.get());
}

}  // namespace q47

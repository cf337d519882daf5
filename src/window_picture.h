// A frame as the tools and the lesson page picture it, away from any window: the view alone, or as the
// window shows it, the view copied to a screen of the window's format and the program's text panel laid
// over it.
#pragma once

#include <memory>
#include <string>

struct SDL_Surface;

namespace q47 {

class WindowPicture {
public:
    // The view alone, width x height, 32 bits a pixel in the shared RGBA masks. Throws std::runtime_error
    // when SDL cannot make it.
    WindowPicture(int width, int height);

    // A screen of width x height, its view surface, and the panel copy that the program's loop blits, its
    // text in the font at `fontPath`. Starts SDL_ttf, which stays started. Throws std::runtime_error naming
    // what could not be made; a font that does not open is such a failure here, where the program would
    // go on with a blank panel.
    WindowPicture(int width, int height, const std::string& fontPath);

    // Where the map is drawn before compose().
    SDL_Surface* view() const { return view_.get(); }

    // The picture: the view alone, or the screen, after compose().
    SDL_Surface* shown() const { return screen_ ? screen_.get() : view_.get(); }

    // With the panel, copies the view to the screen and lays the panel over it, as each frame of the program
    // is composed; the view alone is already the picture.
    void compose();

private:
    using SurfaceHandle = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;
    SurfaceHandle screen_;
    SurfaceHandle view_;
    SurfaceHandle panel_;
};

}  // namespace q47

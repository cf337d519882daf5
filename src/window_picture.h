// A frame as the window shows it, drawn away from any window: the view copied to a screen of the window's
// format and the program's text panel laid over it, for the tools and the lesson page that picture it.
#pragma once

#include <memory>
#include <string>

struct SDL_Surface;

namespace q47 {

class WindowPicture {
public:
    // A screen of width x height, its view surface, and the panel copy that the program's loop blits, its
    // text in the font at `fontPath`. Starts SDL_ttf, which stays started. Throws std::runtime_error naming
    // what could not be made; a font that does not open is such a failure here, where the program would
    // go on with a blank panel.
    WindowPicture(int width, int height, const std::string& fontPath);

    // Where the map is drawn before compose().
    SDL_Surface* view() const { return view_.get(); }

    // The frame as the window shows it, after compose().
    SDL_Surface* screen() const { return screen_.get(); }

    // Copies the view to the screen and lays the panel over it, as each frame of the program is composed.
    void compose();

private:
    using SurfaceHandle = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;
    SurfaceHandle screen_;
    SurfaceHandle view_;
    SurfaceHandle panel_;
};

}  // namespace q47

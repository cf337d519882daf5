// The application shell: the start-up sequence, the main loop and the composition of each frame.
#pragma once

#include <cstdint>
#include <functional>

#include "random_source.h"

struct SDL_Surface;

namespace q47 {

constexpr int SCREEN_W = 320;
constexpr int SCREEN_H = 240;
constexpr const char* CAPTION = "q47";
constexpr const char* ICON_PATH = "data/images/icon.bmp";
constexpr const char* MUSIC_PATH = "data/sounds/Vostel_sarabando_mi.ogg";
constexpr const char* FONT_PATH = "data/fonts/lumo2_8/lumofont.ttf";
constexpr int FONT_POINT_SIZE = 16;
constexpr const char* TEXT_LINE_1 = "クォータービューのテスト";
constexpr const char* TEXT_LINE_2 = "(これは単なるデモです)";
constexpr int FRAME_WAIT_MS = 10;
constexpr int PANEL_MARGIN = 16;  // between the panel and the screen's sides, middle and bottom

// The frame after `frame`; after the largest value it wraps to the smallest, as two's complement does.
constexpr std::int32_t nextFrame(std::int32_t frame)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(frame) + 1u);
}

// The panel of the frame's upper layer, as start-up makes it: white at the panel's alpha over the lower half
// of the screen but a 16-pixel margin, with the two text lines in the font at `fontPath` (none without it).
SDL_Surface* createTextPanel(const SDL_Surface* screen, const char* fontPath);

// Lays the panel over the screen where every frame has it.
void blitPanel(SDL_Surface* panel, SDL_Surface* screen);

// The program's end of a pass: waits 10 ms and leaves the end to the user.
bool waitForNextPass();

// How the loop goes from one pass to the next. The program's own pacing starts at frame 0, waits 10 ms
// after each frame, counts one frame on and leaves the end to the user; the test programs bring theirs
// (a long run that ends by itself without the wait, a still picture that shows one frame without end).
struct Pacing {
    std::int32_t firstFrame = 0;
    std::function<bool()> endPass = waitForNextPass;  // after each frame is shown; true ends the loop
    std::function<std::int32_t(std::int32_t)> frameAfter = nextFrame;
};

// Runs the demo until the window is closed or Alt+F4 is pressed, or the pacing ends it, then shuts the
// media libraries down and returns 0. Every failure leaves as a q47::Failure, with the libraries still
// started.
// NOLINTNEXTLINE(bugprone-exception-escape): not the process's entry; its failures leave for the entry's report.
int main(RandomSource& random, const Pacing& pacing = Pacing{});

}  // namespace q47

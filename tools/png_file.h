// Writes a frame as a PNG file through libpng.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace q47 {

// The surface's pixels as 8-bit RGB, row after row with no padding: each pixel's colour as SDL_GetRGB
// gives it. The bytes savePng writes.
std::vector<std::uint8_t> rgbBytes(SDL_Surface* surface);

// Writes the surface as an 8-bit RGB PNG: each pixel's colour as SDL_GetRGB gives it. Where every channel
// has 8 bits (the tool's frames) these are the colours SDL_SaveBMP writes, so both files of one frame hold
// the same pixels. Alpha is left out, as in the BMP.
// Throws std::runtime_error with libpng's reason when the file cannot be written.
void savePng(SDL_Surface* surface, const std::string& path);

// Writes 8-bit RGBA pixels, row after row with no padding, as a PNG with its alpha channel.
// Throws std::runtime_error with libpng's reason when the file cannot be written.
void savePngRgba(const std::vector<std::uint8_t>& pixels, int width, int height, const std::string& path);

}  // namespace q47

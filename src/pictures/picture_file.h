// Saving a picture as a PNG file (libpng), for the s key: what the window
// shows, or in the terminal the picture itself, from its SDL surface.
//
// The file goes into the current directory, named after the local time:
// "noisebox-YYYYMMDD-HHMMSS.png", or with "-2", "-3" ... before ".png" when
// that name is taken; an existing file is never overwritten.
//
// Main thread only: it reads the surface, which the main thread draws.
#pragma once

#include <SDL.h>

#include <string>

// The surface's pixels as red, green, blue bytes, rows top to bottom; false
// when the surface cannot be locked to read them.
bool SurfaceRgb(SDL_Surface* surface, std::string& rgb);

// Writes the picture; `name` is the file's name (or the last one tried), and
// on failure `reason` says why.
bool SaveWindowPicture(SDL_Surface* screen, std::string& name, std::string& reason);

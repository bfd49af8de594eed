// Bitmap font: draws, measures and centres one line of text on an SDL surface,
// with glyphs cut out of one font image whose top row holds marker runs.
//
// Every operation has a form ending in 2 that takes a font record and a plain
// form that uses the process-wide current font, InternalFont (installed by
// InitFont). Main thread only: InternalFont has no lock.
// Messages go to standard output.
#pragma once

#include <SDL.h>

struct Font_FontRecord {
    SDL_Surface* surface;   // the font image; not owned, must outlive the record's use
    int markerEdges[512];   // start and end column of each marker run in row 0
    int height;             // the font image's height
};

extern Font_FontRecord InternalFont;

Uint32 Font_GetPixel(SDL_Surface* surface, Sint32 x, Sint32 y);

void InitFont2(Font_FontRecord* font);
void InitFont(SDL_Surface* fontSurface);

void PutString2(SDL_Surface* destination, Font_FontRecord* font, int x, int y, const char* text);
void PutString(SDL_Surface* destination, int x, int y, const char* text);

int Font_TextWidth2(Font_FontRecord* font, const char* text);
int Font_TextWidth(const char* text);

void XCenteredString2(SDL_Surface* destination, Font_FontRecord* font, int y, const char* text);
void XCenteredString(SDL_Surface* destination, int y, const char* text);

void Font_Input2(SDL_Surface* destination, Font_FontRecord* font, int x, int y, int pixelWidth, char* text);
void Font_Input(SDL_Surface* destination, int x, int y, int pixelWidth, char* text);

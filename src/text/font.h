// Bitmap font: draws, measures and centres one line of text on an SDL surface,
// with glyphs cut out of one font image whose top row holds marker runs.
//
// Every operation has a form ending in 2 that takes a font record and a plain
// form that uses the process-wide current font, InternalFont (installed by
// InitFont). Main thread only: InternalFont has no lock.
// Its messages are the table's (messages.h), said on standard output.
//
// Texts are NUL-terminated bytes, one character per byte, and may hold any
// byte. Codes 33 up to 31 + (marker runs found) have glyphs; a space moves the
// pen by the first glyph's advance. Every other byte (control bytes, 127,
// bytes from 128 up, codes past the last glyph) is drawn as a placeholder: a
// solid yellow block outlined in black, 7 pixels wide and as tall as a capital
// with its outline, that moves the pen by 7 pixels. As the last visible
// character of a text it is followed by a space's advance in the measured width.
#pragma once

#include <SDL.h>

struct Font_FontRecord {
    SDL_Surface* surface;   // the font image; not owned, must outlive the record's use
    int markerEdges[512];   // start and end column of each marker run in row 0
    int height;             // the font image's height
    int markerEdgeCount;    // how many entries of markerEdges InitFont2 wrote; only those are read
};

extern Font_FontRecord InternalFont;

Uint32 Font_GetPixel(SDL_Surface* surface, Sint32 x, Sint32 y);

// Builds the glyph table from the font image; false, without a word and with
// the record unchanged, when there is no record or no image: the caller then
// cannot draw text and says so itself.
bool InitFont2(Font_FontRecord* font);
bool InitFont(SDL_Surface* fontSurface);

void PutString2(SDL_Surface* destination, Font_FontRecord* font, int x, int y, const char* text);
void PutString(SDL_Surface* destination, int x, int y, const char* text);

int Font_TextWidth2(Font_FontRecord* font, const char* text);
int Font_TextWidth(const char* text);

void XCenteredString2(SDL_Surface* destination, Font_FontRecord* font, int y, const char* text);
void XCenteredString(SDL_Surface* destination, int y, const char* text);

// Where PutString2 takes the glyph of byte c from the font image (source) and
// the x at which it blits it with the pen at `pen`. False for bytes without a
// glyph (space and placeholder bytes).
bool Font_GlyphPlacement(const Font_FontRecord* font, unsigned char c, int pen, SDL_Rect* source,
                         int* destinationX);

// Line entry: edits `text` in place from key presses until Return, keeping its
// measured width within pixelWidth. `text` must have room for
// max(strlen(text), pixelWidth) + 2 bytes: every character is at least one
// pixel wide, so the text never grows past that.
void Font_Input2(SDL_Surface* destination, Font_FontRecord* font, int x, int y, int pixelWidth, char* text);
void Font_Input(SDL_Surface* destination, int x, int y, int pixelWidth, char* text);

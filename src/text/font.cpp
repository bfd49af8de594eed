// Bitmap font: the glyph table built from the font image's marker row, and
// measuring, drawing, centring and line entry on top of it.
#include "font.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "messages.h"

Font_FontRecord InternalFont;  // static storage: zero-filled, no surface, until InitFont

namespace {

constexpr int kTableSize = 512;
constexpr int kFirstGlyphCode = 33;
constexpr unsigned char kSpace = 32;
constexpr int kBackspace = 8;
constexpr int kReturn = 13;

// Bytes without a glyph: a box as wide as most glyphs and as tall as a
// capital with its outline (image rows 3 to 13 of the built-in font).
constexpr int kPlaceholderAdvance = 7;
constexpr int kPlaceholderTop = 2;       // image row 3 lands 2 rows below y, as row 1 lands on y
constexpr int kPlaceholderRowsLeft = 4;  // image rows 0, 1, 2 and the bottom row stay clear
// A font with fewer than two marker runs has no first glyph to take the
// space's advance from.
constexpr int kFallbackSpaceAdvance = 3;

// SDL keeps rectangle positions in 16 bits; a glyph placed outside that range
// lies off every surface, and passing it on would wrap around onto the surface.
constexpr long long kMinPosition = INT16_MIN;
constexpr long long kMaxPosition = INT16_MAX;

int writtenEdges(const Font_FontRecord& font) {
    return std::clamp(font.markerEdgeCount, 0, kTableSize);
}

// Index of the entry E[k] for the glyph of c, or -1 when c has none. The glyph
// needs E[k] to E[k+3]: the runs before and after it.
int glyphIndex(const Font_FontRecord& font, unsigned char c) {
    if (c < kFirstGlyphCode) return -1;
    const int k = 2 * (c - kFirstGlyphCode);
    return k + 3 < writtenEdges(font) ? k : -1;
}

int spaceAdvance(const Font_FontRecord& font) {
    const int* edges = font.markerEdges;
    return writtenEdges(font) >= 3 ? edges[2] - edges[1] : kFallbackSpaceAdvance;
}

// How far the pen moves past c.
int advance(const Font_FontRecord& font, unsigned char c) {
    if (c == kSpace) return spaceAdvance(font);
    const int k = glyphIndex(font, c);
    if (k < 0) return kPlaceholderAdvance;
    return font.markerEdges[k + 2] - font.markerEdges[k + 1];
}

// The width's last term when c is the last character that is not a space:
// the marker run after its glyph, or a space's advance after a placeholder.
int trailingGap(const Font_FontRecord& font, unsigned char c) {
    const int k = glyphIndex(font, c);
    if (k < 0) return spaceAdvance(font);
    return font.markerEdges[k + 3] - font.markerEdges[k + 2];
}

bool fitsPosition(long long value) { return value >= kMinPosition && value <= kMaxPosition; }

Uint32 readPixel(SDL_Surface* surface, const Uint8* pixel) {
    switch (surface->format->BytesPerPixel) {
    case 1:
        return *pixel;
    case 2: {
        Uint16 value;
        std::memcpy(&value, pixel, sizeof value);
        return value;
    }
    case 3: {
        const SDL_PixelFormat* format = surface->format;
        return SDL_MapRGB(surface->format, pixel[format->Rshift / 8], pixel[format->Gshift / 8],
                          pixel[format->Bshift / 8]);
    }
    case 4: {
        Uint32 value;
        std::memcpy(&value, pixel, sizeof value);
        return value;
    }
    default:
        return 0xFFFFFFFF;
    }
}

void drawGlyph(SDL_Surface* destination, const Font_FontRecord& font, unsigned char c, long long pen, int y) {
    SDL_Rect source;
    int destinationX = 0;
    if (!fitsPosition(pen) || !Font_GlyphPlacement(&font, c, static_cast<int>(pen), &source, &destinationX))
        return;
    if (!fitsPosition(destinationX)) return;
    SDL_Rect target = {static_cast<Sint16>(destinationX), static_cast<Sint16>(y), source.w, source.h};
    SDL_UpperBlit(font.surface, &source, destination, &target);  // a failed blit only loses this glyph
}

void fillBox(SDL_Surface* destination, long long x, int y, int width, int height, Uint32 colour) {
    if (width <= 0 || height <= 0 || !fitsPosition(x) || !fitsPosition(y)) return;
    SDL_Rect box = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(width),
                    static_cast<Uint16>(height)};
    SDL_FillRect(destination, &box, colour);
}

// A solid yellow block outlined in black, in the glyphs' own colours: no
// glyph of the font is a filled rectangle, so it cannot be mistaken for one.
// It fills its whole advance like the glyph boxes do.
void drawPlaceholder(SDL_Surface* destination, const Font_FontRecord& font, long long pen, int y) {
    const int height = font.height - kPlaceholderRowsLeft;
    if (height < 3) return;  // too short a font to show a block
    const int top = y + kPlaceholderTop;
    fillBox(destination, pen, top, kPlaceholderAdvance, height, SDL_MapRGB(destination->format, 0, 0, 0));
    fillBox(destination, pen + 1, top + 1, kPlaceholderAdvance - 2, height - 2,
            SDL_MapRGB(destination->format, 255, 255, 0));
}

void drawCharacter(SDL_Surface* destination, const Font_FontRecord& font, unsigned char c, long long pen, int y) {
    if (c == kSpace) return;
    if (glyphIndex(font, c) >= 0)
        drawGlyph(destination, font, c, pen, y);
    else
        drawPlaceholder(destination, font, pen, y);
}

// The bottom-left pixel's value is the transparent colour. An image with an
// alpha channel is transparent through its alpha already, and gets no colour
// key: classic SDL 1.2 ignores the key on such a surface, but SDL 1.2 over
// SDL2 (sdl12-compat) compares keys without the alpha bits, so a key of
// transparent black would also cut out the glyphs' opaque black outline.
// Without SDL_RLEACCEL, so the (read-only) pixels are left as they are.
void setTransparentColour(SDL_Surface* surface) {
    if (surface->format->Amask != 0) return;
    SDL_SetColorKey(surface, SDL_SRCCOLORKEY, Font_GetPixel(surface, 0, surface->h - 1));
}

}  // namespace

Uint32 Font_GetPixel(SDL_Surface* surface, Sint32 x, Sint32 y) {
    if (surface == nullptr) return 0;
    if (x < 0) {
        Say(Message::FontReadLeftOfImage);
        return 0;
    }
    if (x >= surface->w) {
        Say(Message::FontReadRightOfImage);
        return 0;
    }
    // y is not reported, but a pixel outside the rows would lie outside the
    // surface's memory.
    if (y < 0 || y >= surface->h || surface->pixels == nullptr) return 0;
    const Uint8* row = static_cast<const Uint8*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
    return readPixel(surface, row + static_cast<size_t>(x) * surface->format->BytesPerPixel);
}

bool InitFont2(Font_FontRecord* font) {
    if (font == nullptr || font->surface == nullptr) return false;
    SDL_Surface* surface = font->surface;
    const Uint32 marker = SDL_MapRGB(surface->format, 255, 0, 255);
    int written = 0;
    // Runs past the table's 256 are not recorded; their glyphs are placeholders.
    for (int x = 0; x < surface->w && written + 2 <= kTableSize; ++x) {
        if (Font_GetPixel(surface, x, 0) != marker) continue;
        font->markerEdges[written++] = x;
        // A run that reaches the last column ends there; the ++x of the outer
        // loop steps over the column that ended any other run.
        while (x < surface->w - 1 && Font_GetPixel(surface, x, 0) == marker) ++x;
        font->markerEdges[written++] = x;
    }
    font->markerEdgeCount = written;
    font->height = surface->h;
    setTransparentColour(surface);
    return true;
}

bool InitFont(SDL_Surface* fontSurface) {
    InternalFont.surface = fontSurface;
    return InitFont2(&InternalFont);
}

bool Font_GlyphPlacement(const Font_FontRecord* font, unsigned char c, int pen, SDL_Rect* source,
                         int* destinationX) {
    if (font == nullptr) return false;
    const int k = glyphIndex(*font, c);
    if (k < 0) return false;
    const int* edges = font->markerEdges;
    // From the middle of the run before the glyph to the middle of the run
    // after it, without the marker row.
    const int left = (edges[k] + edges[k + 1]) / 2;
    *source = {static_cast<Sint16>(left), 1, static_cast<Uint16>((edges[k + 2] + edges[k + 3]) / 2 - left),
               static_cast<Uint16>(std::max(font->height - 1, 0))};
    // Shifted left by half the run before the glyph, so that the box starts at
    // the pen; computed in single precision and truncated toward zero.
    const float shifted = static_cast<float>(pen) - static_cast<float>(edges[k + 1] - edges[k]) * 0.5f;
    *destinationX = static_cast<int>(shifted);
    return true;
}

void PutString2(SDL_Surface* destination, Font_FontRecord* font, int x, int y, const char* text) {
    if (destination == nullptr || font == nullptr || text == nullptr || !fitsPosition(y)) return;
    long long pen = x;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        if (pen > kMaxPosition) break;  // the rest lies right of any surface
        drawCharacter(destination, *font, *c, pen, y);
        pen += advance(*font, *c);
    }
}

void PutString(SDL_Surface* destination, int x, int y, const char* text) {
    PutString2(destination, &InternalFont, x, y, text);
}

int Font_TextWidth2(Font_FontRecord* font, const char* text) {
    if (font == nullptr) return 0;
    long long width = 0;
    int lastTerm = spaceAdvance(*font);
    if (text != nullptr) {
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
            width += advance(*font, *c);
            if (*c != kSpace) lastTerm = trailingGap(*font, *c);
        }
    }
    return static_cast<int>(std::min<long long>(width + lastTerm, INT_MAX));
}

int Font_TextWidth(const char* text) { return Font_TextWidth2(&InternalFont, text); }

void XCenteredString2(SDL_Surface* destination, Font_FontRecord* font, int y, const char* text) {
    if (destination == nullptr || font == nullptr) return;
    const int x = destination->w / 2 - Font_TextWidth2(font, text) / 2;
    PutString2(destination, font, x, y, text);
}

void XCenteredString(SDL_Surface* destination, int y, const char* text) {
    XCenteredString2(destination, &InternalFont, y, text);
}

namespace {

bool fitsSize(long long value) { return value > 0 && value <= UINT16_MAX; }

// Only the screen can be updated; SDL_UpdateRect also wants the rectangle
// inside the surface.
void updateArea(SDL_Surface* destination, const SDL_Rect& area) {
    if (destination != SDL_GetVideoSurface()) return;
    const int left = std::max<int>(area.x, 0);
    const int top = std::max<int>(area.y, 0);
    const int right = std::min<int>(area.x + area.w, destination->w);
    const int bottom = std::min<int>(area.y + area.h, destination->h);
    if (right > left && bottom > top) SDL_UpdateRect(destination, left, top, right - left, bottom - top);
}

// The line's area: from half the run before the first glyph (where its blit
// starts) over the allowed width and the font's height.
bool lineArea(const Font_FontRecord& font, int x, int y, int pixelWidth, const char* text, SDL_Rect* area) {
    long long left = x;
    const int k = glyphIndex(font, static_cast<unsigned char>(text[0]));
    if (k >= 0) left -= (font.markerEdges[k + 1] - font.markerEdges[k]) / 2;
    if (!fitsPosition(left) || !fitsPosition(y) || !fitsSize(pixelWidth) || !fitsSize(font.height)) return false;
    *area = {static_cast<Sint16>(left), static_cast<Sint16>(y), static_cast<Uint16>(pixelWidth),
             static_cast<Uint16>(font.height)};
    return true;
}

SDL_Surface* saveArea(SDL_Surface* destination, const SDL_Rect& area) {
    const SDL_PixelFormat* format = destination->format;
    SDL_Surface* saved = SDL_CreateRGBSurface(destination->flags, area.w, area.h, format->BitsPerPixel,
                                              format->Rmask, format->Gmask, format->Bmask, 0);
    if (saved == nullptr) return nullptr;
    SDL_Rect from = area;
    SDL_UpperBlit(destination, &from, saved, nullptr);
    return saved;
}

struct LineEntry {
    SDL_Surface* destination;
    Font_FontRecord* font;
    int x, y, pixelWidth;
    char* text;
    size_t length;
    size_t capacity;  // bytes, the terminating NUL included
    SDL_Rect area;
    SDL_Surface* saved;

    void redraw() {
        SDL_Rect to = area;
        SDL_UpperBlit(saved, nullptr, destination, &to);
        PutString2(destination, font, x, y, text);
        updateArea(destination, area);
    }

    void removeLast() {
        if (length > 0) text[--length] = 0;
    }

    void append(char c) {
        if (c == 0 || length + 1 >= capacity) return;
        text[length++] = c;
        text[length] = 0;
    }

    // One key press: Backspace removes, anything else appends the low byte
    // of its Unicode value, and what makes the text too wide is taken back.
    void handleKey(Uint16 unicode) {
        if (unicode == kBackspace)
            removeLast();
        else
            append(static_cast<char>(unicode & 0xff));
        if (Font_TextWidth2(font, text) > pixelWidth) removeLast();
        redraw();
    }
};

}  // namespace

// Return ends the entry without entering the text: appending it first (and
// taking it off again afterwards) would cost the text its last real character
// whenever the Return itself did not fit, and would leave a placeholder on
// the screen. When waiting for events fails the text stays as it was last
// drawn.
void Font_Input2(SDL_Surface* destination, Font_FontRecord* font, int x, int y, int pixelWidth, char* text) {
    if (destination == nullptr || font == nullptr || text == nullptr) return;
    LineEntry entry{destination, font, x, y, pixelWidth, text, std::strlen(text), 0, {}, nullptr};
    entry.capacity = std::max<size_t>(entry.length, static_cast<size_t>(std::max(pixelWidth, 0))) + 2;
    if (!lineArea(*font, x, y, pixelWidth, text, &entry.area)) return;
    entry.saved = saveArea(destination, entry.area);
    if (entry.saved == nullptr) return;

    PutString2(destination, font, x, y, text);
    updateArea(destination, entry.area);
    SDL_EnableUNICODE(1);
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
        if (event.type != SDL_KEYDOWN) continue;
        if (event.key.keysym.unicode == kReturn) break;
        entry.handleKey(event.key.keysym.unicode);
    }
    SDL_FreeSurface(entry.saved);
}

void Font_Input(SDL_Surface* destination, int x, int y, int pixelWidth, char* text) {
    Font_Input2(destination, &InternalFont, x, y, pixelWidth, text);
}

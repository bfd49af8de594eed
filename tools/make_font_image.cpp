// Build-time generator for the built-in font image. Reads the glyph drawings
// (glyphs.txt: ink only), adds the one-pixel black outline around the ink and
// the magenta marker runs in row 0 between the glyph boxes, and writes a C++
// source that defines FONT_pixel_data as constant bytes. Runs on the build
// machine only; the program never reads a font file.
//
// Usage: make_font_image GLYPHS_TXT OUTPUT_CPP
#include "font_image.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kFirstCode = 33;
constexpr int kLastCode = 126;
constexpr int kGridRows = kFontImageHeight - 1;  // image rows 1 to 14
constexpr int kFirstInkRow = 3;                   // its outline then starts at row 2; row 1 stays empty

struct Rgba {
    unsigned char red, green, blue, alpha;
};
constexpr Rgba kBackground{0, 0, 0, 0};
constexpr Rgba kOutline{0, 0, 0, 255};
constexpr Rgba kInk{255, 255, 0, 255};
constexpr Rgba kMarker{255, 0, 255, 255};

bool operator==(const Rgba& a, const Rgba& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

struct Glyph {
    int code = 0;
    int firstColumn = 0;
    int sourceLine = 0;              // where its header stands, for messages
    std::vector<std::string> rows;   // kGridRows strings of '#' and '.'

    int width() const { return rows.empty() ? 0 : static_cast<int>(rows[0].size()); }
    int lastColumn() const { return firstColumn + width() - 1; }
    bool inkAt(int row, int column) const { return rows[row][column] == '#'; }
};

struct GeneratorError {
    std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw GeneratorError{message}; }

std::string glyphName(const Glyph& glyph) {
    return "glyph " + std::to_string(glyph.code) + " (line " + std::to_string(glyph.sourceLine) + ")";
}

Glyph parseHeader(const std::string& line, int lineNumber) {
    Glyph glyph;
    glyph.sourceLine = lineNumber;
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword >> glyph.code >> glyph.firstColumn))
        fail("line " + std::to_string(lineNumber) + ": expected \"glyph CODE COLUMN\"");
    return glyph;
}

std::vector<Glyph> readGlyphs(const char* path) {
    std::ifstream in(path);
    if (!in) fail(std::string("cannot read ") + path);
    std::vector<Glyph> glyphs;
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        if (line.empty() || line[0] == ';') continue;
        if (line.rfind("glyph", 0) == 0) {
            glyphs.push_back(parseHeader(line, lineNumber));
        } else if (glyphs.empty()) {
            fail("line " + std::to_string(lineNumber) + ": drawing before the first glyph header");
        } else {
            glyphs.back().rows.push_back(line);
        }
    }
    return glyphs;
}

void checkDrawing(const Glyph& glyph) {
    if (static_cast<int>(glyph.rows.size()) != kGridRows)
        fail(glyphName(glyph) + ": needs " + std::to_string(kGridRows) + " rows, has " +
             std::to_string(glyph.rows.size()));
    for (const std::string& row : glyph.rows) {
        if (row.empty() || row.size() != glyph.rows[0].size())
            fail(glyphName(glyph) + ": rows differ in width");
        if (row.find_first_not_of(".#") != std::string::npos)
            fail(glyphName(glyph) + ": only '#' and '.' may be used");
    }
}

// The outline surrounds every ink pixel on all eight sides, so ink must keep
// one pixel away from the box's sides and from row 1; only the image's bottom
// edge may cut it off.
void checkOutlineFits(const Glyph& glyph) {
    for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < glyph.width(); ++column) {
            if (!glyph.inkAt(row, column)) continue;
            if (column == 0 || column == glyph.width() - 1)
                fail(glyphName(glyph) + ": ink in the box's first or last column leaves no room for the outline");
            if (row + 1 < kFirstInkRow)
                fail(glyphName(glyph) + ": ink in row " + std::to_string(row + 1) + " puts the outline into row 1");
        }
    }
}

// Boxes in code order, each separated from the next by at least one marker
// column, with a marker run before the first and after the last.
void checkLayout(const std::vector<Glyph>& glyphs) {
    if (static_cast<int>(glyphs.size()) != kLastCode - kFirstCode + 1)
        fail("expected " + std::to_string(kLastCode - kFirstCode + 1) + " glyphs, found " +
             std::to_string(glyphs.size()));
    int previousEnd = -1;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& glyph = glyphs[i];
        if (glyph.code != kFirstCode + static_cast<int>(i))
            fail(glyphName(glyph) + ": expected code " + std::to_string(kFirstCode + i));
        checkDrawing(glyph);
        checkOutlineFits(glyph);
        if (glyph.firstColumn <= previousEnd + 1)
            fail(glyphName(glyph) + ": box must start after a marker run");
        previousEnd = glyph.lastColumn();
    }
    if (previousEnd >= kFontImageWidth - 1)
        fail("the last box must end before the image's last column");
}

class Image {
public:
    Image() : pixels_(kFontImageWidth * kFontImageHeight, kBackground) {}

    Rgba& at(int x, int y) { return pixels_[y * kFontImageWidth + x]; }

    // Row 0: marker wherever no box lies below.
    void drawMarkerRow(const std::vector<Glyph>& glyphs) {
        for (int x = 0; x < kFontImageWidth; ++x) at(x, 0) = kMarker;
        for (const Glyph& glyph : glyphs)
            for (int x = glyph.firstColumn; x <= glyph.lastColumn(); ++x) at(x, 0) = kBackground;
    }

    void drawGlyph(const Glyph& glyph) {
        for (int row = 0; row < kGridRows; ++row)
            for (int column = 0; column < glyph.width(); ++column)
                if (glyph.inkAt(row, column)) drawInkPixel(glyph.firstColumn + column, row + 1);
    }

    void write(std::ostream& out) const;

private:
    // Ink replaces whatever lies there; the outline only fills background, so
    // it never covers ink drawn earlier. checkOutlineFits keeps x +- 1 and
    // y - 1 inside the glyph's box.
    void drawInkPixel(int x, int y) {
        at(x, y) = kInk;
        for (int dy = -1; dy <= 1; ++dy) {
            if (y + dy >= kFontImageHeight) continue;
            for (int dx = -1; dx <= 1; ++dx) {
                Rgba& neighbour = at(x + dx, y + dy);
                if (neighbour == kBackground) neighbour = kOutline;
            }
        }
    }

    std::vector<Rgba> pixels_;
};

void Image::write(std::ostream& out) const {
    out << "// Generated by make_font_image from glyphs.txt: edit the glyphs there.\n"
        << "#include \"font_image.h\"\n\n"
        << "const unsigned char FONT_pixel_data[kFontImageWidth * kFontImageHeight * 4] = {\n";
    constexpr int kPixelsPerLine = 8;
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        const Rgba& p = pixels_[i];
        out << int(p.red) << ',' << int(p.green) << ',' << int(p.blue) << ',' << int(p.alpha) << ',';
        out << ((i + 1) % kPixelsPerLine == 0 ? "\n" : " ");
    }
    out << "\n};\n";
}

void generate(const char* glyphsPath, const std::string& outputPath) {
    std::vector<Glyph> glyphs = readGlyphs(glyphsPath);
    checkLayout(glyphs);
    Image image;
    image.drawMarkerRow(glyphs);
    for (const Glyph& glyph : glyphs) image.drawGlyph(glyph);

    // Written under another name first, so that a failed run leaves no
    // half-written source that the build would take as up to date.
    const std::string temporaryPath = outputPath + ".tmp";
    {
        std::ofstream out(temporaryPath);
        image.write(out);
        if (!out) fail("cannot write " + temporaryPath);
    }
    if (std::rename(temporaryPath.c_str(), outputPath.c_str()) != 0) fail("cannot write " + outputPath);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s GLYPHS_TXT OUTPUT_CPP\n", argv[0]);
        return 2;
    }
    try {
        generate(argv[1], argv[2]);
    } catch (const GeneratorError& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.message.c_str());
        return 1;
    }
    return 0;
}

#include "terminal_presentation.h"

#include "key_table.h"
#include "map_band.h"
#include "map_sampler.h"

#include <algorithm>
#include <cstring>

namespace {

// Between a key's name and its words, and around the list.
constexpr int kNameGap = 2;
constexpr int kMargin = 1;
// The most cells drawn, far beyond any terminal a screen holds: a terminal
// that says it is larger is drawn in its top left, and what is kept for it
// stays a few megabytes.
constexpr int kMostColumns = 1000;
constexpr int kMostRows = 500;

// What the strip shows at the left: the path, after the pause marker while paused.
std::string StripLeft(const DataVideo& video) {
    return std::string(video.Paused() ? kPausedMarker : "") + video.getFilename();
}

// The keys that act here, one a line as the help panel has them: each key's
// name, padded, and its few words; the window's own keys are left out.
std::vector<std::string> KeyLines() {
    std::vector<PanelLine> shown;
    for (int n = 0; n < kPanelLineCount; ++n) {
        const PanelLine line = PanelLineAt(n);
        if (!ChangesTheWindow(line.action)) shown.push_back(line);
    }
    size_t nameWidth = 0;
    for (const PanelLine& line : shown) nameWidth = std::max(nameWidth, std::strlen(line.name));
    std::vector<std::string> lines;
    for (const PanelLine& line : shown) {
        std::string text = std::string(kMargin, ' ') + line.name;
        text.append(nameWidth + kNameGap - std::strlen(line.name), ' ');
        lines.push_back(text + line.text + std::string(kMargin, ' '));
    }
    return lines;
}

// The keys over the top left of the picture's rows, on a panel of the
// terminal's own colours as wide as the longest line, cut at the edges.
void PutKeysOverPicture(TerminalCell* cells, int columns, int rows) {
    static const std::vector<std::string> lines = KeyLines();
    size_t width = 0;
    for (const std::string& line : lines) width = std::max(width, line.size());
    const int panelColumns = std::min(columns, int(width));
    const TerminalCell blank{kTerminalDefaultColour, kTerminalDefaultColour, U' '};
    for (int row = 0; row < rows && row < int(lines.size()) + 2 * kMargin; ++row) {
        TerminalCell* line = cells + size_t(row) * size_t(columns);
        std::fill(line, line + panelColumns, blank);
        const int index = row - kMargin;
        if (index >= 0 && index < int(lines.size())) PutTextInRow(ShownText(lines[size_t(index)]), line, 0, panelColumns);
    }
}

// The band's marker: one cell, where play is heard.
constexpr int kMarkerCells = 1;

uint32_t Rgb(unsigned red, unsigned green, unsigned blue) { return red << 16 | green << 8 | blue; }

// A cell of the band in one colour, both its pixels.
TerminalCell BandCell(uint32_t rgb) { return TerminalCell{rgb, rgb, kUpperHalfBlock}; }

// The map band across `columns` cells, as the window draws it a pixel a
// column: each column in the entropy ramp's colour of its level, grey until
// it is measured at this width, and the marker white.
std::vector<TerminalCell> MapBandCells(const DataVideo& video, int columns) {
    const MapSampler& map = video.Map();
    const bool measuredForThisWidth = map.Columns() == columns;
    const int marker = std::clamp(MapColumnOf(video.MapPlace(), video.MapFileSize(), columns), 0,
                                  std::max(0, columns - kMarkerCells));
    std::vector<TerminalCell> band(static_cast<size_t>(columns));
    for (int column = 0; column < columns; ++column) {
        const int level = measuredForThisWidth ? map.Level(column) : -1;
        uint32_t rgb = Rgb(kMapUnmeasuredGrey, kMapUnmeasuredGrey, kMapUnmeasuredGrey);
        if (column >= marker && column < marker + kMarkerCells) {
            rgb = Rgb(255, 255, 255);
        } else if (level >= 0) {
            const RampColour colour = EntropyRampColour(static_cast<unsigned char>(level));
            rgb = Rgb(colour.red, colour.green, colour.blue);
        }
        band[size_t(column)] = BandCell(rgb);
    }
    return band;
}

}  // namespace

void TerminalPresentation::SetColours(TerminalColours colours) {
    const int columns = painter_.Columns(), rows = painter_.Rows();
    painter_ = TerminalPainter(colours);
    painter_.Resize(columns, rows);
    drawn_ = false;
}

void TerminalPresentation::Resize(int columns, int rows) {
    painter_.Resize(std::min(columns, kMostColumns), std::min(rows, kMostRows));
    picture_.assign(size_t(painter_.Columns()) * size_t(std::max(painter_.Rows() - 1, 0)), TerminalCell{});
    cells_.assign(size_t(painter_.Columns()) * size_t(painter_.Rows()), TerminalCell{});
    pictureChanged_ = true;
    drawn_ = false;
}

void TerminalPresentation::Forget() {
    painter_.Forget();
    drawn_ = false;
}

void TerminalPresentation::PictureTaken() {
    pictureTaken_ = true;
    pictureChanged_ = true;
    drawn_ = false;
}

void TerminalPresentation::Draw(const DataVideo& video, std::string_view right, std::string& out) {
    const std::string left = StripLeft(video);
    const bool keysShown = video.HelpShown();
    // The band lies over the picture's rows, which the last row (the strip) is not.
    std::vector<TerminalCell> band;
    if (video.MapShown() && painter_.Rows() > 1) band = MapBandCells(video, painter_.Columns());
    if (drawn_ && left == stripLeft_ && right == stripRight_ && keysShown == keysShown_ && band == band_) return;
    stripLeft_ = left;
    stripRight_ = right;
    keysShown_ = keysShown;
    band_ = std::move(band);
    Compose(video);
    painter_.Paint(cells_, out);
    drawn_ = true;
}

void TerminalPresentation::Compose(const DataVideo& video) {
    const int columns = painter_.Columns(), rows = painter_.Rows();
    if (columns < 1 || rows < 1) return;
    const int pictureRows = rows - 1;
    if (pictureChanged_ && pictureRows > 0) {
        if (pictureTaken_) {
            ScalePictureToCells(video.Pixels(), video.Width(), video.Height(), columns, pictureRows, picture_.data());
        } else {
            std::fill(picture_.begin(), picture_.end(), TerminalCell{0, 0, kUpperHalfBlock});
        }
    }
    pictureChanged_ = false;
    std::copy(picture_.begin(), picture_.end(), cells_.begin());
    const int bandRows = band_.empty() ? 0 : 1;
    std::copy(band_.begin(), band_.end(), cells_.begin());
    if (keysShown_)
        PutKeysOverPicture(&cells_[size_t(bandRows) * size_t(columns)], columns, pictureRows - bandRows);
    PutStripInRow(stripLeft_, stripRight_, &cells_[size_t(pictureRows) * size_t(columns)], columns);
}

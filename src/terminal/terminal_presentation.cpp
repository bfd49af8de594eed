#include "terminal_presentation.h"

#include "key_table.h"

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

// The map band's cells: each column's colour in both its pixels.
std::vector<TerminalCell> MapBandCells(const std::vector<uint32_t>& colours) {
    std::vector<TerminalCell> band;
    band.reserve(colours.size());
    for (uint32_t rgb : colours) band.push_back(TerminalCell{rgb, rgb, kUpperHalfBlock});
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

void TerminalPresentation::Draw(const TerminalScene& scene, std::string& out) {
    const std::string_view left = scene.stripLeft, right = scene.stripRight;
    // The band lies over the picture's rows, which the last row (the strip) is not.
    std::vector<TerminalCell> band;
    if (painter_.Rows() > 1 && scene.band.size() == size_t(painter_.Columns()) && !scene.band.empty())
        band = MapBandCells(scene.band);
    if (drawn_ && left == stripLeft_ && right == stripRight_ && scene.keysShown == keysShown_ && band == band_) return;
    stripLeft_ = left;
    stripRight_ = right;
    keysShown_ = scene.keysShown;
    band_ = std::move(band);
    Compose(scene);
    painter_.Paint(cells_, out);
    drawn_ = true;
}

void TerminalPresentation::Compose(const TerminalScene& scene) {
    const int columns = painter_.Columns(), rows = painter_.Rows();
    if (columns < 1 || rows < 1) return;
    const int pictureRows = rows - 1;
    if (pictureChanged_ && pictureRows > 0) {
        if (pictureTaken_) {
            ScalePictureToCells(scene.pixels, scene.width, scene.height, columns, pictureRows, picture_.data());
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

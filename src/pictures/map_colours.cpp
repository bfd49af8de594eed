/*
 * Turns the sampler's measured levels into the map band's 0xRRGGBB colours: each column gets the
 * entropy ramp's colour of its level, or grey while it is unmeasured or was measured at another
 * width, and the marker's columns are painted white over them.
 */
#include "map_colours.h"

#include "picture_style.h"

#include <algorithm>

namespace {

uint32_t Rgb(unsigned red, unsigned green, unsigned blue) { return red << 16 | green << 8 | blue; }

}  // namespace

int MapMarkerColumn(uint64_t place, uint64_t fileSize, int columns, int markerColumns) {
    const int column = MapColumnOf(place, fileSize, columns);
    // The clamp keeps the whole marker in the band. With 100 columns and a 3-column marker, a
    // place in column 99 gives 97. When the band is narrower than the marker, the upper bound is
    // negative and max gives 0.
    return std::max(0, std::min(column, columns - markerColumns));
}

uint32_t MapColumnColour(const MapSampler& map, int column, int columns) {
    const int level = map.Columns() == columns ? map.Level(column) : -1;
    if (level < 0) return Rgb(kMapUnmeasuredGrey, kMapUnmeasuredGrey, kMapUnmeasuredGrey);
    const RampColour colour = EntropyRampColour(static_cast<unsigned char>(level));
    return Rgb(colour.red, colour.green, colour.blue);
}

std::vector<uint32_t> MapBandColours(const MapSampler& map, uint64_t fileSize, uint64_t place, int columns,
                                     int markerColumns) {
    std::vector<uint32_t> colours(size_t(std::max(columns, 0)));
    const int marker = MapMarkerColumn(place, fileSize, columns, markerColumns);
    for (int column = 0; column < columns; ++column) {
        const bool onMarker = column >= marker && column < marker + markerColumns;
        colours[size_t(column)] = onMarker ? kMapMarkerColour : MapColumnColour(map, column, columns);
    }
    return colours;
}

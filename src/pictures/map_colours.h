// The map band's colours: the file being played, whole, one column an equal
// share of it (map_sampler.h measures them), each column in the entropy
// style's colour of its measured level, dark grey until it is measured at
// the band's width, and a white marker where play is heard. The window draws
// them a pixel a column (map_band.h), the terminal a cell a column.
//
// Pure functions over the sampler's results, with no SDL: main thread, as
// the sampler's members are.
#pragma once

#include "map_sampler.h"

#include <cstdint>
#include <vector>

// The colour of a column not yet measured: grey, this on each channel.
constexpr uint8_t kMapUnmeasuredGrey = 64;
// The marker's colour, 0xRRGGBB.
constexpr uint32_t kMapMarkerColour = 0xFFFFFF;

// The first column of a marker `markerColumns` wide that stands on byte
// `place` of a file of `fileSize` bytes, in a band `columns` wide: the
// column that holds the byte, moved left at the right edge so that the
// whole marker stays in the band (column 0 when the band is narrower).
int MapMarkerColumn(uint64_t place, uint64_t fileSize, int columns, int markerColumns);
// The colour (0xRRGGBB) of `column` of a band `columns` wide, the marker
// aside: the entropy ramp's colour of its level once `map` has measured it
// at that width, else grey.
uint32_t MapColumnColour(const MapSampler& map, int column, int columns);
// Every column's colour, the marker's `markerColumns` white.
std::vector<uint32_t> MapBandColours(const MapSampler& map, uint64_t fileSize, uint64_t place, int columns,
                                     int markerColumns);

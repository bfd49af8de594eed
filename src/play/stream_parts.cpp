#include "stream_parts.h"

#include <algorithm>
#include <limits>

FilePlace PlaceInFile(const std::deque<StreamPart>& parts, uint64_t first, uint64_t upTo) {
    FilePlace place;
    size_t index = 0;
    for (size_t i = 0; i < parts.size() && parts[i].streamStart <= first; ++i) {
        place.part = &parts[i];
        index = i;
    }
    if (!place.part) return place;
    place.offset = place.part->fileOffset + (first - place.part->streamStart);
    // The part of the same opening that holds `upTo`: the last one to begin
    // at or before it, else the byte's own.
    size_t at = index;
    for (size_t i = index + 1; i < parts.size() && parts[i].opening == place.part->opening; ++i)
        if (parts[i].streamStart <= upTo) at = i;
    const StreamPart& part = parts[at];
    const uint64_t end = at + 1 < parts.size() ? parts[at + 1].streamStart : std::numeric_limits<uint64_t>::max();
    const uint64_t within = std::min(upTo, end);
    place.reached = part.fileOffset + (within > part.streamStart ? within - part.streamStart : 0);
    return place;
}

void ForgetPartsBefore(std::deque<StreamPart>& parts, uint64_t place) {
    while (parts.size() >= 2 && parts[1].streamStart <= place) parts.pop_front();
}

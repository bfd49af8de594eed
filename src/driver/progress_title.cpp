#include "progress_title.h"

#include "messages.h"
#include "picture_layout.h"
#include "picture_style.h"
#include "play_limits.h"

#include <algorithm>
#include <cstdio>

std::string SizeText(uint64_t bytes) {
    static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB"};
    char text[32];
    if (bytes < 1000) {
        std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(bytes),
                      bytes == 1 ? "byte" : "bytes");
        return text;
    }
    double value = double(bytes) / 1000;
    size_t unit = 0;
    // Rounded to one decimal, 999.95 kB shows as 1.0 MB rather than 1000.0 kB.
    while (value >= 999.95 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        value /= 1000;
        ++unit;
    }
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

namespace {

std::string FilesText(size_t files) { return Counted(files, "file", "files"); }

std::string ChannelsText(int channels) {
    if (channels == 1) return "mono";
    if (channels == 2) return "stereo";
    return std::to_string(channels) + " channels";
}

}  // namespace

std::string WalkingText(size_t filesFound) { return "walking: " + FilesText(filesFound) + " found"; }

std::string HearingText(const HearingShown& hearing) {
    std::string text;
    if (std::string(hearing.format) != kDefaultFormatName || hearing.channels != kDefaultChannels ||
        hearing.rate != kDefaultRate)
        text = std::string(hearing.format) + " " + ChannelsText(hearing.channels) + " " +
               std::to_string(hearing.rate) + " Hz";
    std::string volume;
    if (hearing.muted) volume = "muted";
    else if (hearing.volumePercent != kDefaultVolume) volume = "vol " + std::to_string(hearing.volumePercent) + "%";
    if (!volume.empty()) text += (text.empty() ? "" : " - ") + volume;
    return text;
}

namespace {

std::string OffsetText(uint64_t offset) {
    char text[48];
    std::snprintf(text, sizeof text, "at 0x%llx (%llu)", static_cast<unsigned long long>(offset),
                  static_cast<unsigned long long>(offset));
    return text;
}

std::string FileText(const FileProgress& file) {
    if (!file.size) return SizeText(file.bytes) + " played " + OffsetText(file.offset);
    const uint64_t size = *file.size;
    const unsigned percent = size == 0 ? 100 : unsigned(std::min(file.bytes, size) * 100 / size);
    return std::to_string(percent) + "% of " + SizeText(size) + " " + OffsetText(file.offset);
}

}  // namespace

std::string RowWidthText(const RowsShownText& rows) {
    if (!rows.set) return "";
    const std::string text = "width " + std::to_string(rows.pixels);
    if (rows.found) return text + " auto";
    if (rows.asked > rows.pixels) return text + " (" + std::to_string(rows.asked) + " asked)";
    return text;
}

std::string ProgressTitle(const FileProgress& file, size_t filesFound, bool walking, const std::string& hearing,
                          const std::string& style, const std::string& layout, const std::string& rows) {
    return kTitleName + FileText(file) + " - " + FilesText(filesFound) + (walking ? ", walking" : "") +
           (hearing.empty() ? "" : " - " + hearing) + (style.empty() || style == kPictureStyleRows[0].name ? "" : " - " + style) +
           (layout.empty() || layout == kPictureLayoutRows[0].name ? "" : " - " + layout) + (rows.empty() ? "" : " - " + rows);
}

/*
 * Turns the player's state into the window title: the current file's name, its progress and
 * offset, the count of files found, and the hearing, style, layout, row-width and window parts,
 * each left out when empty or at its default. File names pass through ValidUtf8, so any bytes
 * become valid UTF-8, with one U+FFFD for each broken sequence. TitleProgress undoes
 * ProgressTitle's prefix and gives back the text after the name.
 */
#include "progress_title.h"

#include "messages.h"
#include "picture_layout.h"
#include "picture_style.h"
#include "play_limits.h"

#include <algorithm>
#include <cstdio>

// Below 1000 the exact count is given; above, decimal units with one decimal: 1234567 bytes is
// 1234.567 kB, divided once to "1.2 MB". Past PB the value keeps growing, up to about 18446.7 PB.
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

// Format, channels and rate are shown together, only when any one differs from its default; muted
// outranks the percent. All defaults give "", which ProgressTitle leaves out; volume 50 alone
// gives "vol 50%".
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

// Hex and decimal together: 255 gives "at 0xff (255)".
std::string OffsetText(uint64_t offset) {
    char text[48];
    std::snprintf(text, sizeof text, "at 0x%llx (%llu)", static_cast<unsigned long long>(offset),
                  static_cast<unsigned long long>(offset));
    return text;
}

// Without a known size, bytes played stand in for a percent. The percent clamps at 100 through
// min, and an empty file counts as 100% so nothing is divided by zero: 300 of 1200 bytes gives
// "25% of 1.2 kB".
std::string FileText(const FileProgress& file) {
    if (!file.size) return SizeText(file.bytes) + " played " + OffsetText(file.offset);
    const uint64_t size = *file.size;
    const unsigned percent = size == 0 ? 100 : unsigned(std::min(file.bytes, size) * 100 / size);
    return std::to_string(percent) + "% of " + SizeText(size) + " " + OffsetText(file.offset);
}

}  // namespace

// Empty unless the window came out smaller than asked in either dimension: 400x240 for 480x240
// gives "window 400x240 (480x240 asked)".
std::string WindowSizeText(const WindowShown& window) {
    if (window.width >= window.askedWidth && window.height >= window.askedHeight) return "";
    return "window " + std::to_string(window.width) + "x" + std::to_string(window.height) + " (" +
           std::to_string(window.askedWidth) + "x" + std::to_string(window.askedHeight) + " asked)";
}

// "auto" marks a width that was found; an asked width larger than the pixels used is shown beside
// it.
std::string RowWidthText(const RowsShownText& rows) {
    if (!rows.set) return "";
    const std::string text = "width " + std::to_string(rows.pixels);
    if (rows.found) return text + " auto";
    if (rows.asked > rows.pixels) return text + " (" + std::to_string(rows.asked) + " asked)";
    return text;
}

std::string ProgressTitle(const FileProgress& file, size_t filesFound, bool walking, const std::string& hearing,
                          const std::string& style, const std::string& layout, const std::string& rows,
                          const std::string& window) {
    // Style and layout are dropped when they name the first row of their tables.
    return kTitleName + (file.name.empty() ? "" : file.name + kNameSeparator) + FileText(file) + " - " +
           FilesText(filesFound) + (walking ? ", walking" : "") + (hearing.empty() ? "" : " - " + hearing) +
           (style.empty() || style == kPictureStyleRows[0].name ? "" : " - " + style) +
           (layout.empty() || layout == kPictureLayoutRows[0].name ? "" : " - " + layout) + (rows.empty() ? "" : " - " + rows) +
           (window.empty() ? "" : " - " + window);
}

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The bytes a sequence beginning with `lead` takes after it, and the range
// its second byte must lie in (which rules out too long forms, surrogates
// and code points past U+10FFFF); `more` 0: no sequence begins so.
struct Lead {
    int more;
    unsigned char low, high;
};

Lead LeadOf(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
    if (lead == 0xE0) return {2, 0xA0, 0xBF};
    if (lead == 0xED) return {2, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
    if (lead == 0xF0) return {3, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
    if (lead == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

// The length of the valid sequence at `at`, or 0, with `taken` the bytes
// its longest valid beginning takes (at least one): those become one U+FFFD.
size_t ValidSequence(std::string_view bytes, size_t at, size_t& taken) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const Lead lead = LeadOf(byte(at));
    taken = 1;
    if (lead.more == 0 || at + 1 >= bytes.size() || byte(at + 1) < lead.low || byte(at + 1) > lead.high) return 0;
    for (size_t next = at + 2; next <= at + size_t(lead.more); ++next) {
        taken = next - at;
        if (next >= bytes.size() || (byte(next) & 0xC0) != 0x80) return 0;
    }
    return size_t(lead.more) + 1;
}

}  // namespace

std::string ValidUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            text += bytes[at++];
            continue;
        }
        size_t taken = 0;
        const size_t length = ValidSequence(bytes, at, taken);
        if (length > 0) {
            text.append(bytes.substr(at, length));
            at += length;
        } else {
            text += kReplacement;
            at += taken;
        }
    }
    return text;
}

// A path ending in '/' gives an empty name, which ProgressTitle leaves out along with its
// separator.
std::string TitleFileName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return ValidUtf8(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The progress never holds an em dash: the last one ends the name, which may.
std::string TitleProgress(const std::string& title) {
    // A title not beginning with kTitleName comes back whole, as does the rest when it holds no
    // separator.
    if (title.rfind(kTitleName, 0) != 0) return title;
    const std::string rest = title.substr(kTitleName.size());
    const size_t separator = rest.rfind(kNameSeparator);
    return separator == std::string::npos ? rest : rest.substr(separator + kNameSeparator.size());
}

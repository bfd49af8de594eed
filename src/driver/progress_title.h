// The window title that tells how play is going: "Noisebox", the file the
// picture on screen shows (the one its first byte belongs to, whose path the
// strip shows): its name, in UTF-8 whatever its bytes (the window system
// takes titles in UTF-8; the strip's font shows the path's bytes as they
// are), set apart by em dashes, since names often hold " - "; how far play
// has read into it (percent, and the file's size
// in decimal units; for a stream, which has no size, how much of it has
// played: "1.2 MB played") and where in it the picture begins, in hex and
// decimal ("at 0x1f400 (128000)"); how many files the walk has found so
// far, with "walking" while it goes on, then how the bytes are heard when it
// is not the default: the format, channels and rate ("U8 mono 22050 Hz"),
// and the volume ("vol 40%", "muted"); and last the picture style when it is
// not the plain rgbx, the layout when it is not rows, and the rows' width
// when it is set ("width 303", "width 303 auto" when found in the file,
// "width 464 (500 asked)" when the window is too narrow for the width
// asked), and the window's size when the screen is too small for the size
// asked ("window 1920x1080 (7680x4320 asked)"). For example
// "Noisebox — café.bin — 38% of 4.2 MB at 0x119400 (1152000) - 3 files - U8 mono 22050 Hz - vol 40% - class".
// Before the first file plays, the title tells the walk alone.
//
// Pure functions; the main loop sets the title at most once a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What every title begins with, before what it tells; what sets the file's
// name apart from the rest.
inline const std::string kTitleName = "Noisebox \u2014 ";
inline const std::string kNameSeparator = " \u2014 ";

// Any bytes as UTF-8: each sequence that is not UTF-8 (a byte that begins
// none, a sequence cut short, too long a form, a surrogate, past U+10FFFF)
// becomes one U+FFFD for each of its longest parts that could begin a
// character, as Unicode advises; valid UTF-8 stays as it is.
std::string ValidUtf8(std::string_view bytes);
// The file's name as the title shows it: the last part of its path, as
// ValidUtf8 makes it.
std::string TitleFileName(std::string_view path);
// What the title tells after "Noisebox" and the file's name: its progress.
std::string TitleProgress(const std::string& title);

// "512 bytes", "12.3 kB", "4.2 MB", "1.1 GB": one decimal from a kilobyte on.
std::string SizeText(uint64_t bytes);

// How the bytes are heard, as the title tells it; empty for the default
// format at full volume.
struct HearingShown {
    const char* format;  // a sample format's name
    int channels;
    int rate;
    int volumePercent;
    bool muted;
};
std::string HearingText(const HearingShown& hearing);

// The file the picture on screen begins in: how far play has read into it
// and its size, or for a stream how much of it has played and no size; and
// where in it the picture's first byte lies. Places count from where play
// of the file began.
struct FileProgress {
    uint64_t bytes = 0;
    std::optional<uint64_t> size;
    uint64_t offset = 0;
    std::string name;  // TitleFileName's; none: the title goes without
};

// The rows' width as the title tells it; empty when the rows are as wide as
// the window.
struct RowsShownText {
    bool set = false;    // the pictures are drawn in rows of a set width
    bool found = false;  // the width found in the file (--width auto, w)
    int pixels = 0;      // the rows drawn
    int asked = 0;       // the width asked for, when not found
};
std::string RowWidthText(const RowsShownText& rows);

// The window's size as the title tells it: empty unless the screen cut down
// the size asked.
struct WindowShown {
    int width = 0, height = 0;
    int askedWidth = 0, askedHeight = 0;
};
std::string WindowSizeText(const WindowShown& window);

// `hearing` is HearingText's, or empty; `style` a picture style's name,
// `layout` a picture layout's, `rows` RowWidthText's and `window`
// WindowSizeText's.
std::string ProgressTitle(const FileProgress& file, size_t filesFound, bool walking, const std::string& hearing = "",
                          const std::string& style = "", const std::string& layout = "",
                          const std::string& rows = "", const std::string& window = "");

// What the strip shows before the first file plays: "walking: 1234 files found".
std::string WalkingText(size_t filesFound);

// The window title's text: sizes in decimal units and the progress line, with
// the name of the file of the picture on screen, in UTF-8 whatever its bytes,
// and the place of the picture in it.
#include "progress_title.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressTitle, SizesReadAsPeopleWriteThem) {
    struct Row {
        uint64_t bytes;
        const char* text;
    };
    const Row rows[] = {
        {0, "0 bytes"},          {1, "1 byte"},         {999, "999 bytes"},      {1000, "1.0 kB"},
        {1049, "1.0 kB"},        {1050, "1.1 kB"},      {999949, "999.9 kB"},    {999950, "1.0 MB"},
        {4200000, "4.2 MB"},     {5292000, "5.3 MB"},   {1100000000, "1.1 GB"},  {uint64_t(3) << 50, "3.4 PB"},
    };
    for (const Row& row : rows) EXPECT_EQ(SizeText(row.bytes), row.text) << row.bytes << " bytes";
}

// Each part of the title in its place: the file the picture on screen
// begins in (how far play has read into it and its size, or for a stream,
// which has no size, how much of it has played; and where the picture
// begins, in hex and decimal), the files found and the walk, then what
// differs from the defaults: how the bytes are heard, the picture style
// (the plain rgbx goes without saying), the layout (rows too) and the rows'
// width.
TEST(ProgressTitle, TellsEachPartInItsPlace) {
    const FileProgress empty{0, 0, 0, ""};
    const FileProgress third{1596000, 4200000, 1152000, ""};
    struct Row {
        FileProgress file;
        size_t files;
        bool walking;
        const char* hearing;
        const char* style;
        const char* layout;
        const char* rows;
        const char* text;
    };
    const Row rows[] = {
        {third, 1234, true, "", "", "", "", "Noisebox \u2014 38% of 4.2 MB at 0x119400 (1152000) - 1234 files, walking"},
        {{4200000, 4200000, 3739200, ""}, 3, false, "", "", "", "",
         "Noisebox \u2014 100% of 4.2 MB at 0x390e40 (3739200) - 3 files"},
        {empty, 1, false, "", "", "", "", "Noisebox \u2014 100% of 0 bytes at 0x0 (0) - 1 file"},
        {{0, 4200000, 0, ""}, 3, false, "", "", "", "", "Noisebox \u2014 0% of 4.2 MB at 0x0 (0) - 3 files"},
        {{1, 1, 0, ""}, 2, false, "", "", "", "", "Noisebox \u2014 100% of 1 byte at 0x0 (0) - 2 files"},
        {{200000, 200000, 0, ""}, 1, false, "", "", "", "", "Noisebox \u2014 100% of 200.0 kB at 0x0 (0) - 1 file"},
        // A picture of the last 1,900 bytes of a file, going on into the next.
        {{126800, 126800, 124900, ""}, 3, false, "", "", "", "",
         "Noisebox \u2014 100% of 126.8 kB at 0x1e7e4 (124900) - 3 files"},
        {{uint64_t(5) << 40, uint64_t(8) << 40, (uint64_t(5) << 40) - 460800, ""}, 1, false, "", "", "", "",
         "Noisebox \u2014 62% of 8.8 TB at 0x4fffff8f800 (5497557678080) - 1 file"},
        {third, 3, true, "U8 mono 22050 Hz - vol 40%", "", "", "",
         "Noisebox \u2014 38% of 4.2 MB at 0x119400 (1152000) - 3 files, walking - U8 mono 22050 Hz - vol 40%"},
        // Streams.
        {{0, std::nullopt, 0, ""}, 1, false, "", "", "", "", "Noisebox \u2014 0 bytes played at 0x0 (0) - 1 file"},
        {{1000, std::nullopt, 0, ""}, 1, false, "", "", "", "", "Noisebox \u2014 1.0 kB played at 0x0 (0) - 1 file"},
        {{5292000, std::nullopt, 4831200, ""}, 3, true, "vol 40%", "", "", "",
         "Noisebox \u2014 5.3 MB played at 0x49b7e0 (4831200) - 3 files, walking - vol 40%"},
        {{1000, std::nullopt, 0, ""}, 1, false, "", "gray", "hilbert", "",
         "Noisebox \u2014 1.0 kB played at 0x0 (0) - 1 file - gray - hilbert"},
        // Styles, layouts and widths.
        {third, 1234, true, "", "class", "", "",
         "Noisebox \u2014 38% of 4.2 MB at 0x119400 (1152000) - 1234 files, walking - class"},
        {empty, 1, false, "", "gray", "", "", "Noisebox \u2014 100% of 0 bytes at 0x0 (0) - 1 file - gray"},
        {empty, 1, false, "vol 40%", "gray", "", "", "Noisebox \u2014 100% of 0 bytes at 0x0 (0) - 1 file - vol 40% - gray"},
        {empty, 1, false, "", "rgbx", "rows", "", "Noisebox \u2014 100% of 0 bytes at 0x0 (0) - 1 file"},
        {empty, 1, false, "", "rgbx", "hilbert", "", "Noisebox \u2014 100% of 0 bytes at 0x0 (0) - 1 file - hilbert"},
        {empty, 1, false, "U8 mono 22050 Hz", "class", "hilbert", "",
         "Noisebox \u2014 100% of 0 bytes at 0x0 (0) - 1 file - U8 mono 22050 Hz - class - hilbert"},
        {empty, 1, false, "vol 40%", "gray", "rows", "width 303 auto",
         "Noisebox \u2014 100% of 0 bytes at 0x0 (0) - 1 file - vol 40% - gray - width 303 auto"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ProgressTitle(row.file, row.files, row.walking, row.hearing, row.style, row.layout, row.rows),
                  row.text);
    }
}

// The rows' width, when set: as asked, as found in the file, or narrower
// than asked where the window has no room for it.
TEST(ProgressTitle, TellsTheRowsWidthWhenItIsSet) {
    struct Row {
        RowsShownText rows;
        const char* expected;
    };
    const Row rows[] = {
        {{false, false, 480, 0}, ""},
        {{true, false, 303, 303}, "width 303"},
        {{true, true, 303, 0}, "width 303 auto"},
        {{true, true, 480, 0}, "width 480 auto"},
        {{true, false, 464, 500}, "width 464 (500 asked)"},
        {{true, false, 1, 1}, "width 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(RowWidthText(row.rows), row.expected);
    }
}

// The file's name comes first, set apart by em dashes (a name may hold
// " - ", and even an em dash); the window's size last, when the screen cut
// down the size asked.
TEST(ProgressTitle, NamesTheFileFirstAndTheWindowCutDownLast) {
    FileProgress file{1596000, 4200000, 1152000, "caf\u00e9.bin"};
    EXPECT_EQ(ProgressTitle(file, 3, false),
              "Noisebox \u2014 caf\u00e9.bin \u2014 38% of 4.2 MB at 0x119400 (1152000) - 3 files");
    const std::string window = WindowSizeText({1920, 1080, 7680, 4320});
    EXPECT_EQ(window, "window 1920x1080 (7680x4320 asked)");
    EXPECT_EQ(ProgressTitle(file, 3, false, "vol 40%", "gray", "rows", "", window),
              "Noisebox \u2014 caf\u00e9.bin \u2014 38% of 4.2 MB at 0x119400 (1152000) - 3 files - vol 40% - gray - "
              "window 1920x1080 (7680x4320 asked)");
    struct Row {
        WindowShown window;
        const char* text;
    };
    const Row rows[] = {
        {{480, 240, 480, 240}, ""},
        {{1920, 240, 2000, 240}, "window 1920x240 (2000x240 asked)"},
        {{480, 1080, 480, 1200}, "window 480x1080 (480x1200 asked)"},
    };
    for (const Row& row : rows) EXPECT_EQ(WindowSizeText(row.window), row.text);

    // What follows the name, whatever the name holds.
    for (const char* name : {"a - b.mp3", "x \u2014 y", "standard input"}) {
        SCOPED_TRACE(name);
        file.name = name;
        EXPECT_EQ(TitleProgress(ProgressTitle(file, 3, false)), "38% of 4.2 MB at 0x119400 (1152000) - 3 files");
    }
    EXPECT_EQ(TitleProgress("Noisebox \u2014 walking: 3 files found"), "walking: 3 files found");
}

// A name is shown in UTF-8 whatever its bytes: valid UTF-8 as it is, each
// longest part of a sequence that is not UTF-8 as one U+FFFD (the rows
// after the first are the Unicode standard's own examples of that practice).
TEST(ProgressTitle, ANameThatIsNotUtf8ShowsAReplacementCharacterForEachBadSequence) {
    struct Row {
        const char* what;
        std::string bytes;
        std::string shown;
    };
    const std::string r = "\uFFFD";
    const Row rows[] = {
        {"ASCII", "notes.txt", "notes.txt"},
        {"two, three and four bytes", "caf\u00e9 \u2014 \U0001F3B5.bin", "caf\u00e9 \u2014 \U0001F3B5.bin"},
        {"Latin-1", "caf\xe9.bin", "caf" + r + ".bin"},
        {"cut short, a stray continuation, a lone lead",
         "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + r + r + r + "b" + r + "c" + r + r + "d"},
        {"too long a form: C0 and C1 begin nothing", "\xC0\xAF", r + r},
        {"too long a form of three bytes", "\xE0\x80\xAF", r + r + r},
        {"a surrogate", "\xED\xA0\x80", r + r + r},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"F5 and FF begin nothing", "\xF5\xFF", r + r},
        {"the last of each length", "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\u07FF\uFFFF\U0010FFFF"},
        {"a sequence cut short by the end", "ab\xF0\x9F\x8E", "ab" + r},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ValidUtf8(row.bytes), row.shown);
    }
    EXPECT_EQ(TitleFileName("/music/caf\xe9/caf\xe9.bin"), "caf" + r + ".bin");
    EXPECT_EQ(TitleFileName("plain"), "plain");
    EXPECT_EQ(TitleFileName("standard input"), "standard input");
}


TEST(ProgressTitle, TellsTheWalkBeforeTheFirstFile) {
    EXPECT_EQ(WalkingText(0), "walking: 0 files found");
    EXPECT_EQ(WalkingText(1), "walking: 1 file found");
    EXPECT_EQ(WalkingText(1234), "walking: 1234 files found");
}

// The sound is told only where it differs from the default: the format with
// its channels and rate when any of them does, the volume below 100.
TEST(ProgressTitle, TellsHowTheBytesAreHeardWhenNotTheDefault) {
    struct Row {
        HearingShown hearing;
        const char* text;
    };
    const Row rows[] = {
        {{"S16_BE", 2, 44100, 100, false}, ""},
        {{"U8", 1, 22050, 100, false}, "U8 mono 22050 Hz"},
        {{"S16_BE", 1, 44100, 100, false}, "S16_BE mono 44100 Hz"},
        {{"S16_BE", 2, 48000, 100, false}, "S16_BE stereo 48000 Hz"},
        {{"FLOAT_BE", 6, 44100, 100, false}, "FLOAT_BE 6 channels 44100 Hz"},
        {{"S16_BE", 2, 44100, 40, false}, "vol 40%"},
        {{"S16_BE", 2, 44100, 0, false}, "vol 0%"},
        {{"S16_BE", 2, 44100, 40, true}, "muted"},
        {{"MU_LAW", 2, 8000, 90, false}, "MU_LAW stereo 8000 Hz - vol 90%"},
        {{"A_LAW", 2, 44100, 100, true}, "A_LAW stereo 44100 Hz - muted"},
    };
    for (const Row& row : rows) EXPECT_EQ(HearingText(row.hearing), row.text) << row.text;
}

}  // namespace

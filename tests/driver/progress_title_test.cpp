// The window title's text: sizes in decimal units and the progress line, with
// the place of the picture on screen in its file.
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
    const FileProgress empty{0, 0, 0};
    const FileProgress third{1596000, 4200000, 1152000};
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
        {third, 1234, true, "", "", "", "", "Noisebox - 38% of 4.2 MB at 0x119400 (1152000) - 1234 files, walking"},
        {{4200000, 4200000, 3739200}, 3, false, "", "", "", "",
         "Noisebox - 100% of 4.2 MB at 0x390e40 (3739200) - 3 files"},
        {empty, 1, false, "", "", "", "", "Noisebox - 100% of 0 bytes at 0x0 (0) - 1 file"},
        {{0, 4200000, 0}, 3, false, "", "", "", "", "Noisebox - 0% of 4.2 MB at 0x0 (0) - 3 files"},
        {{1, 1, 0}, 2, false, "", "", "", "", "Noisebox - 100% of 1 byte at 0x0 (0) - 2 files"},
        {{200000, 200000, 0}, 1, false, "", "", "", "", "Noisebox - 100% of 200.0 kB at 0x0 (0) - 1 file"},
        // A picture of the last 1,900 bytes of a file, going on into the next.
        {{126800, 126800, 124900}, 3, false, "", "", "", "",
         "Noisebox - 100% of 126.8 kB at 0x1e7e4 (124900) - 3 files"},
        {{uint64_t(5) << 40, uint64_t(8) << 40, (uint64_t(5) << 40) - 460800}, 1, false, "", "", "", "",
         "Noisebox - 62% of 8.8 TB at 0x4fffff8f800 (5497557678080) - 1 file"},
        {third, 3, true, "U8 mono 22050 Hz - vol 40%", "", "", "",
         "Noisebox - 38% of 4.2 MB at 0x119400 (1152000) - 3 files, walking - U8 mono 22050 Hz - vol 40%"},
        // Streams.
        {{0, std::nullopt, 0}, 1, false, "", "", "", "", "Noisebox - 0 bytes played at 0x0 (0) - 1 file"},
        {{1000, std::nullopt, 0}, 1, false, "", "", "", "", "Noisebox - 1.0 kB played at 0x0 (0) - 1 file"},
        {{5292000, std::nullopt, 4831200}, 3, true, "vol 40%", "", "", "",
         "Noisebox - 5.3 MB played at 0x49b7e0 (4831200) - 3 files, walking - vol 40%"},
        {{1000, std::nullopt, 0}, 1, false, "", "gray", "hilbert", "",
         "Noisebox - 1.0 kB played at 0x0 (0) - 1 file - gray - hilbert"},
        // Styles, layouts and widths.
        {third, 1234, true, "", "class", "", "",
         "Noisebox - 38% of 4.2 MB at 0x119400 (1152000) - 1234 files, walking - class"},
        {empty, 1, false, "", "gray", "", "", "Noisebox - 100% of 0 bytes at 0x0 (0) - 1 file - gray"},
        {empty, 1, false, "vol 40%", "gray", "", "", "Noisebox - 100% of 0 bytes at 0x0 (0) - 1 file - vol 40% - gray"},
        {empty, 1, false, "", "rgbx", "rows", "", "Noisebox - 100% of 0 bytes at 0x0 (0) - 1 file"},
        {empty, 1, false, "", "rgbx", "hilbert", "", "Noisebox - 100% of 0 bytes at 0x0 (0) - 1 file - hilbert"},
        {empty, 1, false, "U8 mono 22050 Hz", "class", "hilbert", "",
         "Noisebox - 100% of 0 bytes at 0x0 (0) - 1 file - U8 mono 22050 Hz - class - hilbert"},
        {empty, 1, false, "vol 40%", "gray", "rows", "width 303 auto",
         "Noisebox - 100% of 0 bytes at 0x0 (0) - 1 file - vol 40% - gray - width 303 auto"},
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

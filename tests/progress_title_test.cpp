// The window title's text: sizes in decimal units and the progress line.
#include "progress_title.h"

#include <gtest/gtest.h>

namespace {

// Each row pins a rounding edge. 1049 stays 1.0 kB while 1050 becomes 1.1 kB, and 999950 rounds up
// into 1.0 MB rather than 1000.0 kB. 3 << 50 bytes, about 3.38e15, reads 3.4 PB, so units step by
// 1000, not 1024.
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

TEST(ProgressTitle, TellsHowFarIntoTheFileAndHowManyFilesWereFound) {
    EXPECT_EQ(ProgressTitle(1596000, 4200000, 1234, true, "rgbx"), "Noisebox - 38% of 4.2 MB - 1234 files, walking");
    EXPECT_EQ(ProgressTitle(4200000, 4200000, 3, false, "rgbx"), "Noisebox - 100% of 4.2 MB - 3 files");
    // Zero of zero bytes reads 100%, so the percentage cannot be a plain division by the size.
    EXPECT_EQ(ProgressTitle(0, 0, 1, false, "rgbx"), "Noisebox - 100% of 0 bytes - 1 file")
        << "an empty file is all played";
    // 41 of 4,200,000 bytes is about 0.001%, which shows as 0%.
    EXPECT_EQ(ProgressTitle(41, 4200000, 3, false, "rgbx"), "Noisebox - 0% of 4.2 MB - 3 files");
}

// The plain rgbx style goes without saying; every other one ends the title.
TEST(ProgressTitle, NamesThePictureStyleUnlessItIsRgbx) {
    EXPECT_EQ(ProgressTitle(1596000, 4200000, 1234, true, "class"),
              "Noisebox - 38% of 4.2 MB - 1234 files, walking - class");
    EXPECT_EQ(ProgressTitle(4200000, 4200000, 3, false, "entropy"), "Noisebox - 100% of 4.2 MB - 3 files - entropy");
    EXPECT_EQ(ProgressTitle(0, 0, 1, false, "gray"), "Noisebox - 100% of 0 bytes - 1 file - gray");
    EXPECT_EQ(ProgressTitle(0, 0, 1, false, ""), "Noisebox - 100% of 0 bytes - 1 file");
}

TEST(ProgressTitle, TellsTheWalkBeforeTheFirstFile) {
    // Zero files takes the plural; only one file takes the singular.
    EXPECT_EQ(WalkingText(0), "walking: 0 files found");
    EXPECT_EQ(WalkingText(1), "walking: 1 file found");
    EXPECT_EQ(WalkingText(1234), "walking: 1234 files found");
}

}  // namespace

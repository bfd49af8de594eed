// What a writer's refusal to open must leave, the same for every writer: a
// reason, nothing open, nothing made, and a writer that takes nothing after.
// Main test thread.
#pragma once

#include "temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace writers_testing {

// Opens `fileName` with `format` in a new folder that holds only an empty
// folder named `decoy` (a name of the writer's kind, such as "in.wav"): the
// open fails with a reason, and nothing is made in either folder. Then
// `takes` gives the refused writer something to do (sound to take, a file to
// finish), which it must refuse too.
template <typename Writer, typename Format>
void checkRefusal(const std::string& fileName, const Format& format, const std::string& decoy,
                  const std::function<bool(Writer&)>& takes) {
    testing_support::TempDir dir;
    mkdir((dir / decoy).c_str(), 0755);
    Writer writer;
    std::string reason;
    EXPECT_FALSE(writer.Open(dir / fileName, format, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(testing_support::folderEntries(dir.path()), std::vector<std::string>{decoy});
    EXPECT_TRUE(testing_support::folderEntries(dir / decoy).empty());
    EXPECT_FALSE(takes(writer)) << "a refused writer did what it was asked";
}

}  // namespace writers_testing

// The volume the keys set: steps of 10 within 0 and 100, and a mute that
// comes back to the level before it.
#include "volume_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kMuted = -1;

// Presses `keys` ('9' down, '0' up, 'm' mute) from `start`; after each press
// the volume heard is the row's next value, or it is muted.
TEST(VolumeControl, StepsStayWithinTheRangeAndUnmutingReturnsToTheLevelBefore) {
    struct Row {
        const char* name;
        int start;
        std::string keys;
        std::vector<int> heard;
    };
    const Row rows[] = {
        {"down to silence and no further", 30, "9999", {20, 10, 0, 0}},
        {"up to full and no further", 75, "000", {85, 95, 100}},
        {"mute and unmute", 40, "mm", {kMuted, 40}},
        {"a step while muted unmutes one step away", 40, "m0m9", {kMuted, 50, kMuted, 40}},
        {"muted at silence", 0, "m0", {kMuted, 10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VolumeControl volume(row.start);
        ASSERT_EQ(row.keys.size(), row.heard.size());
        for (size_t i = 0; i < row.keys.size(); ++i) {
            if (row.keys[i] == '9') volume.Quieter();
            if (row.keys[i] == '0') volume.Louder();
            if (row.keys[i] == 'm') volume.ToggleMute();
            SCOPED_TRACE("after press " + std::to_string(i) + " (" + row.keys[i] + ")");
            EXPECT_EQ(volume.Muted(), row.heard[i] == kMuted);
            EXPECT_EQ(volume.Heard(), row.heard[i] == kMuted ? 0 : row.heard[i]);
        }
    }
}

}  // namespace

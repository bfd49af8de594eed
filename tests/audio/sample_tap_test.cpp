// The tap that copies the device's buffers for a recording: buffers come back
// whole and in order, across the ring's end; a full ring loses the buffer and
// says so; a closed recording's leftovers never reach the next; the player
// keeps in it exactly what it hands the device, underrun silence included and
// the pause's silence left out; buffers held back and frames forgotten are
// left out of what is taken; and a producer and a consumer on two threads
// pass a rising count through it intact (run under ThreadSanitizer too).
#include "data_audio.h"
#include "sample_tap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A buffer of `bytes` bytes, each the next of a count starting at `first`.
std::string counted(size_t bytes, unsigned first) {
    std::string buffer(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) buffer[i] = char(first + i);
    return buffer;
}

// A buffer of frames of 4 bytes, the first numbered `firstFrame`.
void keep(SampleTap& tap, DeviceSample sample, const std::string& bytes, uint64_t firstFrame = 0) {
    tap.Keep(sample, bytes.data(), unsigned(bytes.size()), firstFrame, uint32_t(bytes.size() / 4));
}

// Every buffer the tap gives until it has none, as its type and bytes.
std::vector<std::pair<DeviceSample, std::string>> takeAll(SampleTap& tap,
                                                          uint64_t upToFrame = std::numeric_limits<uint64_t>::max()) {
    std::vector<std::pair<DeviceSample, std::string>> taken;
    char room[2048];
    SampleTap::Buffer buffer;
    while (tap.Take(room, sizeof room, buffer, upToFrame))
        taken.emplace_back(buffer.sample, std::string(room, buffer.bytes));
    return taken;
}

// Header of 24 bytes a buffer: a ring of 130 bytes holds two buffers of 32
// bytes (112), not three, and the third pair wraps round its end.
TEST(SampleTap, BuffersComeBackWholeAndInOrderAcrossTheRingsEnd) {
    SampleTap tap;
    ASSERT_TRUE(tap.Reserve(130));
    keep(tap, DeviceSample::Int16, counted(32, 0));
    EXPECT_TRUE(takeAll(tap).empty()) << "a buffer was kept while no recording was open";

    tap.Open();
    const std::string a = counted(32, 1), b = counted(32, 50), c = counted(32, 100), d = counted(20, 150);
    keep(tap, DeviceSample::Int16, a);
    keep(tap, DeviceSample::Float32, b);
    using Taken = std::vector<std::pair<DeviceSample, std::string>>;
    EXPECT_EQ(takeAll(tap), (Taken{{DeviceSample::Int16, a}, {DeviceSample::Float32, b}}));
    keep(tap, DeviceSample::Float32, c);  // from byte 112: its header and samples wrap
    keep(tap, DeviceSample::Int16, d);
    EXPECT_EQ(takeAll(tap), (Taken{{DeviceSample::Float32, c}, {DeviceSample::Int16, d}}));
    EXPECT_FALSE(tap.LostSome());
}

TEST(SampleTap, AFullRingLosesTheBufferAndTheRecordingSaysSo) {
    SampleTap tap;
    ASSERT_TRUE(tap.Reserve(130));
    tap.Open();
    const std::string a = counted(32, 1), b = counted(32, 50), c = counted(32, 100);
    keep(tap, DeviceSample::Int16, a);
    keep(tap, DeviceSample::Int16, b);
    keep(tap, DeviceSample::Int16, c);  // 56 more bytes do not fit in the 18 left
    EXPECT_TRUE(tap.LostSome());
    using Taken = std::vector<std::pair<DeviceSample, std::string>>;
    EXPECT_EQ(takeAll(tap), (Taken{{DeviceSample::Int16, a}, {DeviceSample::Int16, b}}));
    keep(tap, DeviceSample::Int16, c);  // room again
    EXPECT_EQ(takeAll(tap), (Taken{{DeviceSample::Int16, c}}));
    EXPECT_TRUE(tap.LostSome()) << "the recording is still missing a buffer";
    tap.Close();
    tap.Open();
    EXPECT_FALSE(tap.LostSome()) << "a new recording has lost nothing";
}

// What a recording kept and nobody took before it closed can still be taken;
// once the next one opens, it is passed over.
TEST(SampleTap, ARecordingsLeftoversNeverReachTheNext) {
    SampleTap tap;
    ASSERT_TRUE(tap.Reserve(1000));
    tap.Open();
    const std::string first = counted(32, 1), second = counted(32, 2), third = counted(32, 3);
    keep(tap, DeviceSample::Int16, first);
    tap.Close();
    keep(tap, DeviceSample::Int16, second);
    using Taken = std::vector<std::pair<DeviceSample, std::string>>;
    EXPECT_EQ(takeAll(tap), (Taken{{DeviceSample::Int16, first}}));
    keep(tap, DeviceSample::Int16, second);
    tap.Open();
    tap.Close();
    tap.Open();
    // Made by a device thread that read the first session just before it closed.
    keep(tap, DeviceSample::Int16, third);
    EXPECT_EQ(takeAll(tap), (Taken{{DeviceSample::Int16, third}}));
}

// Four buffers of eight frames (0-7, 8-15, 16-23, 24-31): Take gives only
// those that end by the frame it is given, and leaves out the frames
// forgotten, a buffer's first ones kept where a range begins within it.
// Ranges end where a buffer begins, as a halted device's do.
TEST(SampleTap, BuffersHeldBackAndFramesForgottenAreLeftOut) {
    struct Row {
        const char* name;
        uint64_t upToFrame;
        std::vector<std::pair<uint64_t, uint64_t>> forgotten;
        bool recordingOpen;  // when Forget is called
        std::string taken;   // the frames' first bytes, in order
    };
    // Frame f's four bytes are 4f .. 4f+3.
    auto frames = [](uint64_t from, uint64_t to) { return counted(size_t(to - from) * 4, unsigned(from * 4)); };
    const Row rows[] = {
        {"all", 32, {}, true, frames(0, 32)},
        {"held back up to frame 20", 20, {}, true, frames(0, 16)},
        {"held back up to frame 24", 24, {}, true, frames(0, 24)},
        {"forgotten from within the second buffer", 32, {{12, 24}}, true, frames(0, 12) + frames(24, 32)},
        {"forgotten whole buffers", 32, {{8, 24}}, true, frames(0, 8) + frames(24, 32)},
        {"forgotten to the end", 32, {{30, 32}}, true, frames(0, 30)},
        {"two ranges", 32, {{4, 8}, {20, 24}}, true, frames(0, 4) + frames(8, 20) + frames(24, 32)},
        {"forgotten before any buffer", 32, {{0, 0}}, true, frames(0, 32)},
        {"forgotten while no recording was open", 32, {{12, 24}}, false, frames(0, 32)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SampleTap tap;
        ASSERT_TRUE(tap.Reserve(1000));
        if (!row.recordingOpen) {
            for (const auto& [from, to] : row.forgotten) tap.Forget(from, to);
        }
        tap.Open();
        for (uint64_t first = 0; first < 32; first += 8) keep(tap, DeviceSample::Int16, frames(first, first + 8), first);
        if (row.recordingOpen) {
            for (const auto& [from, to] : row.forgotten) tap.Forget(from, to);
        }
        std::string taken;
        for (const auto& [sample, buffer] : takeAll(tap, row.upToFrame)) taken += buffer;
        EXPECT_TRUE(taken == row.taken) << taken.size() << " bytes taken, " << row.taken.size() << " wanted";
    }
}

// The player, with the device's part played by hand: the tap holds every
// buffer the device was handed, sound and underrun silence alike, in order,
// and none of the buffers played while paused.
TEST(SampleTap, ThePlayerKeepsWhatItHandsTheDeviceButThePausesSilence) {
    DataAudio audio;  // S16_BE stereo: 256 bytes a device buffer
    ASSERT_TRUE(audio.Tap().Reserve(SampleTap::BytesFor(44100, 2, DataAudio::kFramesPerBuffer, 1)));
    audio.Tap().Open();
    std::string handed;  // what the device got, but for the pause
    char output[256 * 3];
    auto play = [&](bool counts) {
        pa_callback(nullptr, output, 3 * 64, nullptr, 0, &audio);
        if (counts) handed.append(output, sizeof output);
    };
    const std::string bytes = counted(256 * 4, 7);
    ASSERT_EQ(audio.FifoWrite(bytes.data(), unsigned(bytes.size())), int32_t(bytes.size()));
    play(true);          // three buffers of sound
    audio.SetPaused(true);
    play(false);         // the pause's silence
    audio.SetPaused(false);
    play(true);          // the last buffer of sound, then two of underrun silence
    audio.SetVolume(50);
    ASSERT_EQ(audio.FifoWrite(bytes.data(), 256), 256);
    play(true);
    std::string kept;
    for (const auto& [sample, buffer] : takeAll(audio.Tap())) {
        EXPECT_EQ(sample, DeviceSample::Int16);
        kept += buffer;
    }
    EXPECT_EQ(kept.size(), handed.size());
    EXPECT_TRUE(kept == handed) << "the tap does not hold what the device was handed";
    EXPECT_EQ(handed.find(std::string(256, '\0')), 4 * 256u) << "the test did not cover an underrun";
}

// One thread keeps buffers of uneven lengths holding a rising count while
// another takes them as fast as it can: each buffer comes back whole, in
// order, and unless the tap says it lost some, none is missing. A small ring
// is sure to fill; a larger one, which wraps many times, seldom does.
TEST(SampleTapStress, ARisingCountPassesBetweenTwoThreadsIntact) {
    constexpr uint32_t kBuffers = 50000;
    for (size_t ringBytes : {size_t(4096), size_t(1) << 20}) {
        SCOPED_TRACE("a ring of " + std::to_string(ringBytes) + " bytes");
        SampleTap tap;
        ASSERT_TRUE(tap.Reserve(ringBytes));
        tap.Open();
        std::atomic<bool> done{false};
        uint32_t producedValues = 0;  // the producer's, read once it has ended
        std::thread producer([&] {
            std::vector<uint32_t> values(64);
            uint32_t next = 0;
            for (uint32_t i = 0; i < kBuffers; ++i) {
                values.resize(1 + i % 64);
                for (uint32_t& value : values) value = next++;
                const DeviceSample sample = i % 3 ? DeviceSample::Int16 : DeviceSample::Float32;
                tap.Keep(sample, values.data(), unsigned(values.size() * 4), next - values.size(),
                         uint32_t(values.size()));
                if (i % 16 == 0) std::this_thread::yield();
            }
            producedValues = next;
            done = true;
        });
        uint32_t expected = 0, buffers = 0;
        bool inOrder = true, whole = true, gapless = true;
        uint32_t values[64];
        SampleTap::Buffer buffer;
        for (;;) {
            const bool finished = done.load();
            if (!tap.Take(values, sizeof values, buffer)) {
                if (finished) break;
                continue;
            }
            ++buffers;
            const uint32_t count = buffer.bytes / 4;
            if (values[0] < expected) inOrder = false;
            if (values[0] != expected) gapless = false;
            for (uint32_t i = 1; i < count; ++i) whole = whole && values[i] == values[0] + i;
            expected = values[count - 1] + 1;
        }
        producer.join();
        // Buffers lost at the very end leave no gap between those taken.
        if (expected != producedValues) gapless = false;
        EXPECT_TRUE(inOrder);
        EXPECT_TRUE(whole);
        EXPECT_EQ(gapless, !tap.LostSome());
        if (!tap.LostSome()) {
            EXPECT_EQ(buffers, kBuffers);
        }
        std::printf("ring of %zu bytes: %u of %u buffers passed%s\n", ringBytes, buffers, kBuffers,
                    tap.LostSome() ? ", some lost to a full ring" : "");
    }
}

}  // namespace

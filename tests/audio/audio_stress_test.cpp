// The audio queue shared by two threads: the main thread tops it up with a
// rising byte counter exactly as the program does, while a second thread plays
// the device's part by calling the callback. Every byte must come out once, in
// order, on the sample grid. Runs under ThreadSanitizer too.
#include "capture_check.h"
#include "data_audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(AudioQueueStress, ProducerAndDeviceThreadKeepTheStreamIntact) {
    DataAudio audio;
    constexpr size_t kTotal = 4 * 1024 * 1024;
    std::atomic<bool> producerDone{false};
    std::string heard;
    heard.reserve(kTotal + 256);

    std::thread device([&] {
        std::string buffer(256, '\0');
        while (heard.size() < kTotal) {
            if (producerDone && audio.UsedSpace() == 0) break;
            pa_callback(nullptr, buffer.data(), 64, nullptr, 0, &audio);
            // Silence is only ever a whole buffer, given while too little is queued.
            if (buffer != std::string(256, '\0')) heard += testing_support::toRecordingOrder(buffer);
        }
    });

    // No assertion may leave this scope while the device thread runs: a
    // joinable thread destroyed on the way out would terminate the program
    // instead of reporting. A refused write ends the feeding and is reported
    // once the thread has been joined.
    unsigned char chunk[128];
    size_t written = 0;
    int32_t refused = 0;
    while (written < kTotal && refused == 0) {
        while (audio.FreeSpace() > 127 && written < kTotal) {
            for (unsigned char& b : chunk) b = static_cast<unsigned char>(1 + written++ % 251);
            const int32_t result = audio.FifoWrite(chunk, 128);
            if (result != 128) {
                refused = result;
                break;
            }
        }
        std::this_thread::yield();
    }
    producerDone = true;
    device.join();

    ASSERT_EQ(refused, 0) << "a write of 128 bytes was refused with " << kTotal - written << " bytes to go";
    ASSERT_EQ(heard.size(), kTotal);
    for (size_t i = 0; i < kTotal; ++i)
        ASSERT_EQ(static_cast<unsigned char>(heard[i]), 1 + i % 251) << "at byte " << i;
}

}  // namespace

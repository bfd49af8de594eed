// The audio queue shared by two threads: the main thread tops it up with a
// rising byte counter exactly as the program does, while a second thread plays
// the device's part by calling the callback. Every byte must come out once, in
// order, on the sample grid. Runs under ThreadSanitizer too.
#include "capture_check.h"
#include "data_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// The device's part: plays until `total` bytes were heard, or the producer
// is done and the queue empty; returns what was heard, silence left out.
std::string PlayAsTheDevice(DataAudio& audio, size_t total, const std::atomic<bool>& producerDone) {
    std::string heard;
    heard.reserve(total + 256);
    std::string buffer(256, '\0');
    while (heard.size() < total) {
        if (producerDone && audio.UsedSpace() == 0) break;
        pa_callback(nullptr, buffer.data(), 64, nullptr, 0, &audio);
        // Silence is only ever a whole buffer, given while too little is queued.
        if (buffer != std::string(256, '\0')) heard += testing_support::toRecordingOrder(buffer);
    }
    return heard;
}

// The writes of 128 bytes test the lock around each call; those of up to the
// whole room (the reading's pieces, up to 128,000 bytes, of every length) a
// write copied in pieces while the device thread reads between them.
TEST(AudioQueueStress, ProducerAndDeviceThreadKeepTheStreamIntact) {
    struct Row {
        const char* name;
        unsigned int largestWrite;
    };
    for (const Row& row : {Row{"writes of 128 bytes", 128}, Row{"writes of up to the whole room", 128000}}) {
        SCOPED_TRACE(row.name);
        DataAudio audio;
        constexpr size_t kTotal = 4 * 1024 * 1024;
        std::atomic<bool> producerDone{false};
        std::string heard;
        std::thread device([&] { heard = PlayAsTheDevice(audio, kTotal, producerDone); });

        // No assertion may leave this scope while the device thread runs: a
        // joinable thread destroyed on the way out would terminate the program
        // instead of reporting. A refused write ends the feeding and is reported
        // once the thread has been joined.
        std::vector<unsigned char> chunk(row.largestWrite);
        size_t written = 0;
        int32_t refused = 0;
        uint32_t random = 12345;
        while (written < kTotal && refused == 0) {
            for (unsigned int room; (room = audio.FreeSpace()) > 127 && written < kTotal;) {
                random = random * 1664525u + 1013904223u;
                const unsigned int length = unsigned(std::min<size_t>(
                    {row.largestWrite, room, kTotal - written, row.largestWrite == 128 ? 128 : 1 + random % room}));
                for (unsigned int i = 0; i < length; ++i) chunk[i] = static_cast<unsigned char>(1 + written++ % 251);
                const int32_t result = audio.FifoWrite(chunk.data(), length);
                if (result != int32_t(length)) {
                    refused = result;
                    break;
                }
            }
            std::this_thread::yield();
        }
        producerDone = true;
        device.join();

        ASSERT_EQ(refused, 0) << "a write was refused with " << kTotal - written << " bytes to go";
        ASSERT_EQ(heard.size(), kTotal);
        for (size_t i = 0; i < kTotal; ++i)
            ASSERT_EQ(static_cast<unsigned char>(heard[i]), 1 + i % 251) << "at byte " << i;
    }
}

}  // namespace

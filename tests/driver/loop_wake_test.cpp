// The main loop's sleep: when it next has work, from what it knows at the end
// of a cycle (a table of states, the expected times worked out from the byte
// rates by hand), and the wait itself: a signal wherever it lands, a
// readable input, and a deadline end it.
#include "loop_wait.h"
#include "loop_wake.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Steady play at the default format: 176,400 bytes a second into a full
// queue of 128,000 bytes, the next picture far off, the sound's next look
// and the title's next second not yet due.
LoopState SteadyPlay() {
    LoopState state;
    state.now = 100000;
    state.queuedBytes = 128000;
    state.queueLimitBytes = 128000;
    state.bytesPerSecond = 176400;
    state.bytesForNextPicture = 400000;
    state.nextPictureAt = state.now;
    state.nextSoundLookAt = state.now + 500;
    state.nextTitleAt = state.now + 1000;
    return state;
}

TEST(LoopWake, WakesForTheEarliestThingToDo) {
    struct Row {
        const char* name;
        std::function<void(LoopState&)> change;
        int expectedMs;
    };
    const Row rows[] = {
        // 64,000 bytes at 176.4 bytes a millisecond: 362.8 ms.
        {"a full queue is topped up once it is down to half", [](LoopState&) {}, 363},
        {"a queue still over half after a top-up", [](LoopState& s) { s.queuedBytes = 100000; }, 205},
        {"a queue under half is topped up at once", [](LoopState& s) { s.queuedBytes = 60000; }, 0},
        // 10,000 bytes: 56.7 ms; with 5,000 of room already, 28.3 ms.
        {"the bytes that finish the next picture, once there is room for them",
         [](LoopState& s) { s.bytesForNextPicture = 10000; }, 57},
        {"the same with some room already",
         [](LoopState& s) {
             s.bytesForNextPicture = 10000;
             s.queuedBytes = 123000;
         },
         29},
        {"a whole picture waits for its turn",
         [](LoopState& s) {
             s.pictureWaiting = true;
             s.nextPictureAt = s.now + 40;
         },
         40},
        // A picture is shown no sooner than its turn: its bytes, or a
        // top-up while it waits, are read then, not each time the device
        // takes a buffer (1,000 bytes: 5.7 ms).
        {"the bytes of a small picture, at its turn",
         [](LoopState& s) {
             s.bytesForNextPicture = 1000;
             s.nextPictureAt = s.now + 40;
         },
         40},
        {"the bytes of a small picture whose turn has come",
         [](LoopState& s) {
             s.bytesForNextPicture = 1000;
             s.nextPictureAt = s.now - 5;
         },
         6},
        {"a whole picture waits for its turn, the queue full",
         [](LoopState& s) {
             s.pictureWaiting = true;
             s.bytesForNextPicture = 0;
             s.nextPictureAt = s.now + 40;
         },
         40},
        {"a whole picture whose turn has come", [](LoopState& s) { s.pictureWaiting = true; s.nextPictureAt = s.now - 5; },
         0},
        {"the sound output's next look", [](LoopState& s) { s.nextSoundLookAt = s.now + 100; }, 100},
        {"the title due now waits for the top-up that comes anyway", [](LoopState& s) { s.nextTitleAt = s.now; }, 363},
        {"the title does not wait longer than its slack",
         [](LoopState& s) {
             s.nextTitleAt = s.now;
             s.queuedBytes = 127000;
             s.bytesPerSecond = 100000;
             s.queueLimitBytes = 127000;
         },
         400},
        {"between files, the walk is looked at on the short cycle", [](LoopState& s) { s.waitingForWalk = true; }, 60},
        // The stream's descriptor wakes the loop for its bytes: a queue under
        // half is no work then, only its end (17,640 bytes: 100 ms).
        {"a stream with nothing yet: when the queue will have played out",
         [](LoopState& s) {
             s.waitingForData = true;
             s.queuedBytes = 17640;
             s.bytesForNextPicture = 10000;
         },
         100},
        {"a stream with nothing yet and the queue empty: the sound's next look",
         [](LoopState& s) {
             s.waitingForData = true;
             s.queuedBytes = 0;
         },
         500},
        {"a change of sample type is followed on the short cycle", [](LoopState& s) { s.sampleTypeChanging = true; },
         60},
        // After a change to a format of fewer bytes a frame the queue holds
        // more than its limit: 150,000 - 32,000 bytes at 88.2 a millisecond.
        {"a queue over its limit",
         [](LoopState& s) {
             s.queuedBytes = 150000;
             s.queueLimitBytes = 64000;
             s.bytesPerSecond = 88200;
             s.nextSoundLookAt = s.now + 5000;
             s.nextTitleAt = s.now + 5000;
         },
         1338},
        {"the list's end: when the queue will have emptied",
         [](LoopState& s) {
             s.reading = false;
             s.queuedBytes = 17640;
         },
         100},
        {"the list's end: the queue has emptied, without a device",
         [](LoopState& s) {
             s.reading = false;
             s.queuedBytes = 0;
         },
         0},
        {"the list's end: the queue has emptied and the last picture is still to come",
         [](LoopState& s) {
             s.reading = false;
             s.queuedBytes = 0;
             s.picturesLeft = true;
             s.partialPictureWaiting = true;
             s.partialPictureAt = s.now + 25;
         },
         25},
        {"the bytes have stopped coming: the partial picture's time",
         [](LoopState& s) {
             s.waitingForData = true;
             s.queuedBytes = 100000;
             s.partialPictureWaiting = true;
             s.partialPictureAt = s.now + 200;
         },
         200},
        {"kept open after the end: only a key gives it work",
         [](LoopState& s) {
             s.reading = false;
             s.queuedBytes = 0;
             s.ended = true;
         },
         -1},
        {"kept open after the end while the walk goes on: the title's next second",
         [](LoopState& s) {
             s.reading = false;
             s.queuedBytes = 0;
             s.ended = true;
             s.walking = true;
         },
         1400},
        {"kept open after the end, a picture a key made waits for its turn",
         [](LoopState& s) {
             s.reading = false;
             s.queuedBytes = 0;
             s.ended = true;
             s.pictureWaiting = true;
             s.nextPictureAt = s.now + 30;
         },
         30},
        {"the list's end: the device plays what it holds",
         [](LoopState& s) {
             s.reading = false;
             s.queuedBytes = 0;
             s.playingOut = true;
         },
         10},
        {"paused: only a key gives it work", [](LoopState& s) { s.paused = true; }, -1},
        {"paused while the walk goes on: the title's next second",
         [](LoopState& s) {
             s.paused = true;
             s.walking = true;
         },
         1400},
        {"paused during a change of sample type",
         [](LoopState& s) {
             s.paused = true;
             s.sampleTypeChanging = true;
         },
         60},
        {"the clock's count wraps around",
         [](LoopState& s) {
             s.now = 0xFFFFFF00u;
             s.nextPictureAt = s.now;
             s.nextSoundLookAt = s.now + 100;
             s.nextTitleAt = s.now + 1000;
         },
         100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopState state = SteadyPlay();
        row.change(state);
        EXPECT_EQ(MsUntilWork(state), row.expectedMs);
    }
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void WakeOnSignal(int) { WakeFromSignal(); }

// The main thread blocks the signal, as it does not choose which thread of
// the process a signal reaches; another thread takes it and the wait ends.
TEST(LoopWait, AStopSignalWakesItOnWhicheverThreadItLands) {
    ASSERT_TRUE(PrepareSignalWakeUp());
    struct sigaction action {};
    action.sa_handler = WakeOnSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    sigset_t usr1, before;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &before), 0);
    std::thread other([&usr1] {
        pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
        // Real time is the subject: the signal comes while the wait goes on.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        raise(SIGUSR1);
    });
    // Long enough that only the signal can end it within the bound below.
    const auto start = Clock::now();
    EXPECT_FALSE(WaitForInput(8000, nullptr, 0));
    EXPECT_LT(msSince(start), 4000);
    other.join();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGUSR1, &previous, nullptr);

    // The wake-up was taken out of the pipe: the next wait sleeps its time.
    const auto next = Clock::now();
    EXPECT_FALSE(WaitForInput(50, nullptr, 0));
    EXPECT_GE(msSince(next), 45);
}

TEST(LoopWait, AWakeUpBeforeTheWaitEndsItAtOnceAndOnlyOnce) {
    ASSERT_TRUE(PrepareSignalWakeUp());
    WakeFromSignal();
    WakeFromSignal();
    const auto start = Clock::now();
    EXPECT_FALSE(WaitForInput(8000, nullptr, 0));
    EXPECT_LT(msSince(start), 4000);
    const auto next = Clock::now();
    WaitForInput(50, nullptr, 0);
    EXPECT_GE(msSince(next), 45);
}

// A readable input ends the wait and keeps its bytes for its reader; inputs
// of -1 are left out.
TEST(LoopWait, AReadableInputEndsItAndKeepsItsBytes) {
    ASSERT_TRUE(PrepareSignalWakeUp());
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
    const int inputs[] = {-1, ends[0]};
    const auto quiet = Clock::now();
    EXPECT_FALSE(WaitForInput(50, inputs, 2));
    EXPECT_GE(msSince(quiet), 45);

    ASSERT_EQ(write(ends[1], "k", 1), 1);
    const auto start = Clock::now();
    EXPECT_TRUE(WaitForInput(8000, inputs, 2));
    EXPECT_LT(msSince(start), 4000);
    char byte = 0;
    EXPECT_EQ(read(ends[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'k');
    close(ends[0]);
    close(ends[1]);
}

}  // namespace

// Say and the lines held for a terminal while the process ends: a thread
// that the program leaves running at its end (the scanner) may say a line
// after the static objects have been destroyed, and that line must still be
// held, not written into a destroyed queue.
#include "child.h"
#include "messages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using testing_support::ChildResult;
using testing_support::runInChild;

namespace {

constexpr int kHeldBoth = 0, kLost = 3;

// Registered before the held lines are first used, so it runs after they
// would have been destroyed, as the scanner's last lines may.
void sayWhileExiting() {
    Say(Message::SoundBack);
    size_t count = 0;
    const std::string last = LastHeldLine(count);
    _exit(count == 2 && last == "Sound output back" ? kHeldBoth : kLost);
}

TEST(HeldLines, ALineSaidAfterStaticDestructionIsStillHeld) {
    ChildResult result = runInChild([] {
        if (atexit(sayWhileExiting) != 0) return 2;
        // Standard error on a terminal, for its lines to be held.
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return 2;
        const int side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
        if (side < 0 || dup2(side, STDERR_FILENO) < 0) return 2;
        HoldTerminalLines();
        Say(Message::SoundBack);
        exit(4);  // runs the static destructors, then sayWhileExiting
    });
    ASSERT_NE(result.status, 2) << "no terminal could be made for standard error";
    EXPECT_EQ(result.status, kHeldBoth) << result.err;
}

}  // namespace

// The program's XSync, linked into this test as into the program, on a
// private Xvfb: a discarding sync keeps the key events waiting, in their
// order, and drops the rest; a sync that keeps events keeps them all. The
// round trip is the X library's own XSync, found behind the override; should
// that not be found, the GetInputFocus request that stands in for it does the
// same. Whether the override takes effect in the program (SDL calling it) is
// shown by program_test's ProgramKeys.FastArrowsAllActBecauseTheXSyncOverrideTakesEffect.
// GoogleTest before Xlib, whose macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>

#include <vector>

#include "x11_key_events.h"
#include "x_display.h"

#include <X11/Xlib.h>

using namespace testing_support;

namespace {

// One connection with a window of its own, to which the test sends events:
// sent with an empty mask, they go to the window's own client, this one.
class XSyncOverride : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        display = XOpenDisplay(server.display().c_str());
        ASSERT_NE(display, nullptr);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        XSync(display, True);  // nothing of the window's making is left waiting
    }
    void TearDown() override {
        UseXSyncRoundTrip(SyncRoundTrip::LibraryXSync);
        if (display) XCloseDisplay(display);
    }

    void send(int type, unsigned int keycode = 0) {
        XEvent event{};
        event.type = type;
        event.xany.window = window;
        if (type == KeyPress || type == KeyRelease) {
            event.xkey.keycode = keycode;
            event.xkey.root = DefaultRootWindow(display);
        } else {
            event.xclient.message_type = XInternAtom(display, "NOISEBOX_TEST", False);
            event.xclient.format = 32;
        }
        ASSERT_NE(XSendEvent(display, window, False, 0, &event), 0);
    }

    // Key presses and releases interleaved with other events, all sent and,
    // once the sync has made its round trip, in the queue or dropped.
    void sendMixedEvents() {
        send(ClientMessage);
        send(KeyPress, 38);
        send(ClientMessage);
        send(KeyRelease, 38);
        send(KeyPress, 114);
        send(ClientMessage);
    }

    struct Seen {
        int type;
        unsigned int keycode;
        bool operator==(const Seen& other) const { return type == other.type && keycode == other.keycode; }
    };
    std::vector<Seen> queued() {
        std::vector<Seen> events;
        XEvent event;
        while (XCheckIfEvent(display, &event, [](Display*, XEvent*, XPointer) -> Bool { return True; }, nullptr))
            events.push_back({event.type, event.type == ClientMessage ? 0u : event.xkey.keycode});
        return events;
    }

    XServer server;
    Display* display = nullptr;
    Window window = 0;
};

}  // namespace

TEST_F(XSyncOverride, FindsTheLibrarysOwnXSync) {
    EXPECT_EQ(XSyncRoundTrip(), SyncRoundTrip::LibraryXSync)
        << "the X library's XSync was not found behind the override";
}

TEST_F(XSyncOverride, ADiscardingSyncKeepsOnlyTheKeyEventsInTheirOrder) {
    for (SyncRoundTrip roundTrip : {SyncRoundTrip::LibraryXSync, SyncRoundTrip::InputFocusRequest}) {
        SCOPED_TRACE(roundTrip == SyncRoundTrip::LibraryXSync ? "the library's XSync" : "GetInputFocus");
        UseXSyncRoundTrip(roundTrip);
        sendMixedEvents();
        XSync(display, True);
        const std::vector<Seen> expected = {{KeyPress, 38}, {KeyRelease, 38}, {KeyPress, 114}};
        EXPECT_EQ(queued(), expected);

        sendMixedEvents();
        XSync(display, False);
        EXPECT_EQ(queued().size(), 6u) << "a sync that keeps events dropped some";
    }
}

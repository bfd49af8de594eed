// What the main loop sleeps on in a real window (a private Xvfb, keys sent
// with xdotool): the X connection's descriptor shows events the server has
// sent, and WindowEventsWaiting shows those the descriptor no longer does,
// read already into the X library's queue or into SDL's. On SDL 1.2 over
// SDL2 there is no descriptor, and SDL's queue is still seen.
// GoogleTest comes before the X headers, whose macros (None, Bool) its
// templates would otherwise meet.
#include <gtest/gtest.h>

#include "data_video.h"
#include "window_events.h"
#include "x_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <cstdlib>

using namespace testing_support;

namespace {

bool readable(int descriptor, int timeoutMs) {
    pollfd watched{descriptor, POLLIN, 0};
    return poll(&watched, 1, timeoutMs) == 1;
}

bool classicSdl() { return SDL_Linked_Version()->patch < 50; }

// Every event SDL has: none waits afterwards.
void takeAllSdlEvents() {
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) == 1) {
    }
}

TEST(WindowEvents, EventsAreSeenOnTheDescriptorOrWhereverTheyWereReadTo) {
    XServer x;
    ASSERT_TRUE(x.ok());
    for (const std::string& entry : x.clientEnv()) {
        const size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    DataVideo video;
    ASSERT_TRUE(video.Init(480, 240, 32));
    const WindowId window = x.findWindow("Noisebox");
    ASSERT_NE(window, 0u);
    SDL_PumpEvents();
    takeAllSdlEvents();
    const int descriptor = WindowEventDescriptor();
    if (!classicSdl()) {
        EXPECT_EQ(descriptor, -1) << "SDL 1.2 over SDL2 gives no descriptor to watch";
    } else {
        ASSERT_GE(descriptor, 0);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_EQ(SDL_GetWMInfo(&info), 1);
        Display* display = info.info.x11.display;
        XSync(display, False);  // what the window's mapping sent is read now
        SDL_PumpEvents();
        takeAllSdlEvents();
        ASSERT_FALSE(WindowEventsWaiting());
        ASSERT_FALSE(readable(descriptor, 0));

        ASSERT_TRUE(x.sendKeys(window, {"n"}));
        EXPECT_TRUE(readable(descriptor, 5000)) << "the key's events never reached the descriptor";
        // A round trip, as drawing makes, reads them into the X library's queue.
        XSync(display, False);
        EXPECT_FALSE(readable(descriptor, 0));
        EXPECT_TRUE(WindowEventsWaiting()) << "events read into the X library's queue went unseen";
    }
    if (descriptor < 0) {
        ASSERT_TRUE(x.sendKeys(window, {"n"}));
        SDL_Delay(500);
    }
    SDL_PumpEvents();
    EXPECT_TRUE(WindowEventsWaiting()) << "events in SDL's queue went unseen";
    takeAllSdlEvents();
    EXPECT_FALSE(WindowEventsWaiting());
    video.Quit();
    SDL_Quit();
}

}  // namespace

// The display's part of the program on its own, for the real-window test:
// opens the window as the program does (480 x 240 x 32, a frame surface over
// the pixel buffer cleared to black), queues one known frame, sets a path and
// shows them, then runs the event and presentation loop until q.
//
// Usage: display_window_client PATH SEED
// The byte stream is makeStream(kStreamBytes, SEED), the same bytes the test
// computes; its first 460,800 bytes are the first frame. On SIGUSR1 the client
// queues one more frame of the current size, taken where the last one ended.
// Exit status 0 after q; 2 when the window or the frame surface could not be made.
#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include "data_video.h"
#include "display_test_support.h"
#include "frame_surface.h"
#include "presentation.h"

namespace {

// The first frame and one more of the largest size.
constexpr size_t kStreamBytes = 460800 + 1920000;

volatile std::sig_atomic_t nextFrameWanted = 0;

void onNextFrameWanted(int) { nextFrameWanted = 1; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const char* path = argv[1];
    const uint32_t seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));

    DataVideo video;
    video.Init(480, 240, 32);
    if (!video.Screen()) return 2;
    SDL_Surface* frameSurface = CreateFrameSurface(video.Pixels(), video.Width(), video.Height(), video.Depth());
    if (!frameSurface) return 2;
    SDL_FillRect(frameSurface, nullptr, 0);

    const std::vector<unsigned char> stream = display_testing::makeStream(kStreamBytes, seed);
    size_t queuedBytes = 0;
    auto queueFrame = [&] {
        if (queuedBytes + video.FrameBytes() > stream.size()) return;
        video.FifoWrite(stream.data() + queuedBytes, video.FrameBytes());
        queuedBytes += video.FrameBytes();
    };
    std::signal(SIGUSR1, onNextFrameWanted);
    queueFrame();
    video.setFilename(path);
    UpdateVideo(&video, frameSurface);

    // Like the program's loop, with a shorter pause so that keys act quickly.
    // What the keys ask of play is left alone: there is no play here.
    KeyRequests requests;
    while (!video.shouldQuit()) {
        if (nextFrameWanted) {
            nextFrameWanted = 0;
            queueFrame();
        }
        DoEvents(&video, frameSurface, requests);
        FollowAskedSize(&video, frameSurface, SDL_GetTicks());
        UpdateVideo(&video, frameSurface);
        SDL_Delay(10);
    }
    SDL_FreeSurface(frameSurface);
    return 0;
}

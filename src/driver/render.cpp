#include "render.h"

#include "frame_surface.h"
#include "messages.h"
#include "presentation.h"
#include "video_file_writer.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The live loop's cycle, in which it shows at most one picture.
constexpr double kCycleSeconds = 0.06;
constexpr auto kProgressInterval = std::chrono::seconds(1);
// While the walk has yet to list the next file, the render looks again this often.
constexpr auto kWalkWait = std::chrono::milliseconds(2);
// While a stream has nothing to give, the render looks whether it was stopped this often.
constexpr int kStreamWaitMs = 100;

// The render's clock, in the sound card's place: it takes whole device
// buffers from the audio queue through the card's own call, and hands their
// samples to the file. It never plays underrun silence: it plays only while
// the queue holds a whole buffer, or, once the list has ended, what is left
// (padded with silence to a whole buffer, as the card hears it).
class RenderClock {
public:
    RenderClock(DataAudio& audio, uint64_t mostFramesAtOnce)
        : audio_(audio), samples_(mostFramesAtOnce * uint64_t(audio.channels) * kLargestDeviceSampleBytes) {}

    // Plays up to `frames` frames, at most the count given at construction;
    // false, with the reason, when the file does not take them.
    bool Play(uint64_t frames, VideoFileWriter& writer, std::string& reason);
    // Sound frames handed to the file so far: the render's time.
    uint64_t Frames() const { return frames_; }

private:
    bool BufferQueued();

    DataAudio& audio_;
    std::vector<unsigned char> samples_;  // one cycle's samples
    uint64_t frames_ = 0;
};

bool RenderClock::BufferQueued() {
    const unsigned int bufferBytes = audio_.framesPerBuffer * (audio_.BytesPerSecond() / uint32_t(audio_.sampleRate));
    const unsigned int queued = audio_.UsedSpace();
    return queued >= bufferBytes || (audio_.Finishing() && queued > 0);
}

bool RenderClock::Play(uint64_t frames, VideoFileWriter& writer, std::string& reason) {
    const size_t frameBytes = size_t(audio_.channels) * DeviceSampleBytes(audio_.Format().device);
    uint64_t played = 0;
    while (played < frames && BufferQueued()) {
        const uint64_t step = std::min<uint64_t>(audio_.framesPerBuffer, frames - played);
        audio_.FillOutput(samples_.data() + played * frameBytes, step);
        played += step;
    }
    frames_ += played;
    return played == 0 || writer.AddSound(samples_.data(), played, reason);
}

// Once a second, how far the render has got.
struct Progress {
    Clock::time_point nextAt = Clock::now() + kProgressInterval;
    size_t shownLength = 0;  // of the text now on the terminal's line
};

struct RenderRun {
    RenderRun(Player& player, const PlayOptions& options, const volatile std::sig_atomic_t& stopRequested)
        : p(player),
          options(options),
          stopRequested(stopRequested),
          cycleFrames(CycleFrames(player.audio)),
          endFrames(EndFrames(options.seconds, player.audio.sampleRate)),
          clock(player.audio, cycleFrames) {}

    // The live loop's cycle in whole device buffers, so that every cycle
    // but the last takes whole buffers.
    static uint64_t CycleFrames(const DataAudio& audio) {
        const double buffers = std::round(kCycleSeconds * audio.sampleRate / audio.framesPerBuffer);
        return uint64_t(std::max(1.0, buffers)) * audio.framesPerBuffer;
    }

    static uint64_t EndFrames(double seconds, int rate) {
        if (seconds <= 0) return 0;
        return uint64_t(std::max(1LL, std::llround(seconds * rate)));
    }

    Player& p;
    const PlayOptions& options;
    const volatile std::sig_atomic_t& stopRequested;
    const uint64_t cycleFrames;
    const uint64_t endFrames;  // 0: at the end of the list
    VideoFileWriter writer;
    RenderClock clock;
    // The off-screen surface the window's pictures are drawn into, and its pixels.
    std::vector<unsigned char> screenPixels;
    SDL_Surface* screen = nullptr;
    size_t pictures = 0;
    char stripBefore[kStripTextBytes] = {};
    Progress progress;
};

bool OpenFile(RenderRun& run) {
    const DataAudio& audio = run.p.audio;
    const VideoFormat format{run.options.width, run.options.height,
                             {audio.sampleRate, audio.channels, audio.Format().device}};
    std::string reason;
    if (run.writer.Open(run.options.render, format, reason)) return true;
    Say(Message::RenderFailed, {run.options.render, reason});
    return false;
}

// The window's size, without a window: the display record draws into an
// off-screen surface of that size whose pixels are laid out as the file
// takes them (red, green, blue, one ignored byte), black to begin with, as a
// new window is.
void SetUpScreen(RenderRun& run) {
    DataVideo& video = run.p.video;
    video.ReInit(run.options.width, run.options.height);
    run.screenPixels.assign(size_t(video.width) * size_t(video.height) * kPixelBytes, 0);
    run.screen = CreateFrameSurface(run.screenPixels.data(), video.width, video.height, 32);
    video.screen = run.screen;
    run.p.frameSurface = CreateFrameSurface(video.pixels, video.width, video.height, 32);
    if (run.p.frameSurface) SDL_FillRect(run.p.frameSurface, nullptr, 0);
}

void TearDownScreen(RenderRun& run) {
    run.p.video.screen = nullptr;
    SDL_FreeSurface(run.screen);
    SDL_FreeSurface(run.p.frameSurface);
    run.screen = run.p.frameSurface = nullptr;
}

// The first file, as a live run picks it: each listed path that does not
// open is told. Waits for the walk, and ends with Turn::End when stopped.
Turn FindFirstFile(RenderRun& run) {
    for (;;) {
        const Turn turn = OpenNextFile(run.p, Report::EachFailure);
        if (turn != Turn::NotYet) return turn;
        if (run.stopRequested) return Turn::End;
        std::this_thread::sleep_for(kWalkWait);
    }
}

// Until the stream being read has something, or a while has passed.
void WaitForData(int fd) {
    pollfd watched{fd, POLLIN, 0};
    poll(&watched, 1, kStreamWaitMs);
}

// Reads as the live loop does. Where the reading has caught up with the walk
// and less than a cycle of sound is queued, it waits for the walk rather
// than let the clock play silence. A stream that has nothing yet (a slow
// pipe) is waited for until the queue is full, so that every cycle starts
// with what the same bytes from a file would have queued: the render does
// not depend on how fast they came.
void Feed(RenderRun& run) {
    Player& p = run.p;
    const uint64_t cycleBytes = run.cycleFrames * (p.audio.BytesPerSecond() / uint32_t(p.audio.sampleRate));
    while (p.reading && !run.stopRequested) {
        if (!TopUp(p)) {
            StopReading(p);
            return;
        }
        if (p.waitingForData) {
            WaitForData(p.fd);
            continue;
        }
        if (p.fd >= 0 || p.audio.UsedSpace() >= cycleBytes) return;
        std::this_thread::sleep_for(kWalkWait);
    }
}

// What the live loop would show in this cycle, drawn by the same code; a
// new picture in the file when the picture or the strip has changed.
bool Show(RenderRun& run, std::string& reason) {
    DataVideo& video = run.p.video;
    const unsigned int queuedBefore = video.UsedSpace();
    std::memcpy(run.stripBefore, video.shownStrip, sizeof run.stripBefore);
    UpdateVideo(&video, run.p.frameSurface);
    const bool pictureTaken = video.UsedSpace() < queuedBefore;
    if (!pictureTaken && std::strcmp(run.stripBefore, video.shownStrip) == 0) return true;
    ++run.pictures;
    return run.writer.AddPicture(run.screenPixels.data(), video.width * int(kPixelBytes), int64_t(run.clock.Frames()),
                                 reason);
}

uint64_t FramesThisCycle(const RenderRun& run) {
    if (run.endFrames == 0) return run.cycleFrames;
    return std::min(run.cycleFrames, run.endFrames - run.clock.Frames());
}

bool Finished(RenderRun& run) {
    if (run.endFrames > 0 && run.clock.Frames() >= run.endFrames) return true;
    return !run.p.reading && run.p.audio.UsedSpace() == 0;
}

// One cycle: reading, pictures, then the sound the device would play until
// the next cycle.
bool Cycle(RenderRun& run, std::string& reason) {
    Feed(run);
    run.p.recorder.KeepUp();
    return Show(run, reason) && run.clock.Play(FramesThisCycle(run), run.writer, reason);
}

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

Message ProgressMessage(const RenderRun& run) {
    return run.endFrames > 0 ? Message::RenderProgress : Message::RenderProgressToTheEnd;
}

void TellProgress(RenderRun& run) {
    Progress& progress = run.progress;
    const Clock::time_point now = Clock::now();
    if (now < progress.nextAt) return;
    progress.nextAt = now + kProgressInterval;
    const uint64_t frames = run.clock.Frames();
    size_t& shown = progress.shownLength;
    if (run.endFrames > 0) {
        const std::string percent = std::to_string(frames * 100 / run.endFrames);
        shown = SayInPlace(Message::RenderProgress, {run.options.render, percent, SecondsText(run.options.seconds)},
                           shown);
        return;
    }
    const std::string seconds = std::to_string(frames / uint64_t(run.p.audio.sampleRate));
    shown = SayInPlace(Message::RenderProgressToTheEnd,
                       {run.options.render, seconds, std::to_string(run.p.filesOpened)}, shown);
}

void ClearProgress(RenderRun& run) {
    ClearInPlace(ProgressMessage(run), run.progress.shownLength);
    run.progress.shownLength = 0;
}

// Nothing is left under the file's name: the writer's temporary goes.
int Fail(RenderRun& run, const std::string& reason) {
    ClearProgress(run);
    run.writer.Abandon();
    Say(Message::RenderFailed, {run.options.render, reason});
    return 1;
}

int Finish(RenderRun& run) {
    ClearProgress(run);
    std::string reason;
    if (!run.writer.Finish(reason)) return Fail(run, reason);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", double(run.clock.Frames()) / run.p.audio.sampleRate);
    Say(Message::Rendered, {run.options.render, seconds, std::to_string(run.pictures),
                            std::to_string(run.p.filesOpened)});
    return 0;
}

const char kStopped[] = "stopped before its end";

int Render(RenderRun& run) {
    Player& p = run.p;
    const Turn first = FindFirstFile(run);
    if (run.stopRequested) return Fail(run, kStopped);
    if (first != Turn::Path) {
        run.writer.Abandon();
        Say(Message::LastItemReached);
        return 1;
    }
    ShowPath(p);
    if (!run.options.record.empty()) p.recorder.Start(run.options.record);
    std::string reason;
    do {
        if (run.stopRequested) return Fail(run, kStopped);
        if (!Cycle(run, reason)) return Fail(run, reason);
        TellProgress(run);
    } while (!Finished(run));
    return Finish(run);
}

}  // namespace

int RenderToFile(Player& p, const PlayOptions& options, const volatile std::sig_atomic_t& stopRequested,
                 const std::function<void()>& startWalk) {
    QuietVideoLibraries();
    RenderRun run(p, options, stopRequested);
    if (!OpenFile(run)) return 1;
    startWalk();
    SetUpScreen(run);
    const int status = Render(run);
    TearDownScreen(run);
    p.recorder.Stop();
    return status;
}

#include "render.h"

#include "frame_surface.h"
#include "messages.h"
#include "play_pace.h"
#include "presentation.h"
#include "process_changes.h"
#include "map_sampler.h"
#include "seeking.h"
#include "video_file_writer.h"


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

constexpr auto kProgressInterval = std::chrono::seconds(1);
// While the walk has yet to list the next file, the render looks again this often.
constexpr auto kWalkWait = std::chrono::milliseconds(2);
// The most a picture waits for the map of a new file to be measured whole.
constexpr auto kMapWait = std::chrono::seconds(10);
constexpr auto kMapWaitStep = std::chrono::milliseconds(100);
// While the reader has nothing to give, the render looks whether it was stopped this often.
constexpr int kStreamWaitMs = 100;

// The render's clock, in the sound card's place: it takes whole device
// buffers from the audio queue through the card's own call, and hands their
// samples to the file. It never plays underrun silence: it plays only while
// the queue holds a whole buffer, or, once the list has ended, what is left
// (padded with silence to a whole buffer, as the card hears it).
class RenderClock {
public:
    RenderClock(DataAudio& audio, uint64_t mostFramesAtOnce)
        : audio_(audio), samples_(mostFramesAtOnce * DeviceFrameBytes(audio.channels, kLargestDeviceSample)) {}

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
    const unsigned int bufferBytes = audio_.framesPerBuffer * audio_.BytesPerFrame();
    const unsigned int queued = audio_.UsedSpace();
    return queued >= bufferBytes || (audio_.Finishing() && queued > 0);
}

bool RenderClock::Play(uint64_t frames, VideoFileWriter& writer, std::string& reason) {
    const size_t frameBytes = audio_.DeviceFrameBytes();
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
    RenderRun(Player& player, const PlayOptions& options)
        : p(player),
          options(options),
          cycleFrames(CycleFrames(player.audio)),
          endFrames(EndFrames(options.seconds, player.audio.sampleRate)),
          clock(player.audio, cycleFrames) {}

    // The live loop's cycle in whole device buffers, so that every cycle
    // but the last takes whole buffers.
    static uint64_t CycleFrames(const DataAudio& audio) {
        const double buffers = std::round(kCycleMs * audio.sampleRate / 1000.0 / audio.framesPerBuffer);
        return uint64_t(std::max(1.0, buffers)) * audio.framesPerBuffer;
    }

    static uint64_t EndFrames(double seconds, int rate) {
        if (seconds <= 0) return 0;
        return uint64_t(std::max(1LL, std::llround(seconds * rate)));
    }

    Player& p;
    const PlayOptions& options;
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
    if (run.writer.Open(run.options.render, format, reason, run.options.existingFiles)) return true;
    Say(Message::RenderFailed, {run.options.render, reason});
    return false;
}

// --record's file, opened with the video's, so that a recording that cannot
// be made ends the render before it begins. Its failures are not said by the
// recorder: the render says them, ends, and leaves neither file.
bool StartRecording(RenderRun& run) {
    const std::string& record = run.options.record;
    if (record.empty()) return true;
    if (run.p.recorder.Start(record, run.options.existingFiles, OnRecordingFailure::RemoveQuietly)) return true;
    run.writer.Abandon();
    Say(Message::RenderRecordFailed, {run.options.render, record, run.p.recorder.Failure()});
    return false;
}

// The window's size, without a window: the display record draws into an
// off-screen surface of that size whose pixels are laid out as the file
// takes them (red, green, blue, one ignored byte), black to begin with, as a
// new window is. False, with the reason, when a surface cannot be made: the
// file would hold only black.
bool SetUpScreen(RenderRun& run, std::string& reason) {
    DataVideo& video = run.p.video;
    video.ReInit(run.options.width, run.options.height);
    SDL_ClearError();
    run.screen = video.DrawOffScreen(run.screenPixels);
    if (run.screen) run.p.frameSurface = CreateFrameSurface(video.Pixels(), video.Width(), video.Height(), 32);
    if (!run.screen || !run.p.frameSurface) {
        const std::string detail = SDL_GetError();
        reason = "cannot make the surface the pictures are drawn on" + (detail.empty() ? "" : ": " + detail);
        return false;
    }
    SDL_FillRect(run.p.frameSurface, nullptr, 0);
    return true;
}

void TearDownScreen(RenderRun& run) {
    run.p.video.DrawInto(nullptr);
    SDL_FreeSurface(run.screen);
    SDL_FreeSurface(run.p.frameSurface);
    run.screen = run.p.frameSurface = nullptr;
}

// The first file, as a live run picks it. Waits for the walk, and ends with
// Turn::End when stopped.
Turn FindFirstFile(RenderRun& run) {
    for (;;) {
        const Turn turn = PickFirstFile(run.p);
        if (turn != Turn::NotYet) return turn;
        if (StopRequested()) return Turn::End;
        std::this_thread::sleep_for(kWalkWait);
    }
}


// Reads as the live loop does. Where the reading has caught up with the walk
// and less than a cycle of sound is queued, it waits for the walk rather
// than let the clock play silence. A stream that has nothing yet (a slow
// pipe) is waited for until the queue is full, so that every cycle starts
// with what the same bytes from a file would have queued: the render does
// not depend on how fast they came.
void ReadAheadOfTheClock(RenderRun& run) {
    Player& p = run.p;
    const uint64_t cycleBytes = run.cycleFrames * p.audio.BytesPerFrame();
    while (ReadOn(p) && !StopRequested()) {
        if (p.waitingForData) {
            p.reader.WaitForMore(kStreamWaitMs);
            continue;
        }
        if (p.fileState != Player::FileState::None || p.audio.UsedSpace() >= cycleBytes) return;
        std::this_thread::sleep_for(kWalkWait);
    }
}

// Waits for the map of the file to be measured whole, at most kMapWait, in
// short steps: a stop is not held up by a read that hangs.
void WaitForTheMap(const MapSampler& map) {
    const Clock::time_point until = Clock::now() + kMapWait;
    while (!map.WaitUntilComplete(kMapWaitStep) && !StopRequested() && Clock::now() < until) {
    }
}

uint64_t FramesThisCycle(const RenderRun& run) {
    if (run.endFrames == 0) return run.cycleFrames;
    return std::min(run.cycleFrames, run.endFrames - run.clock.Frames());
}

// The window as it stands goes into the file, showing from `soundFrame` on.
bool AddScreen(RenderRun& run, uint64_t soundFrame, std::string& reason) {
    ++run.pictures;
    return run.writer.AddPicture(run.screenPixels.data(), run.p.video.Width() * int(kPixelBytes),
                                 int64_t(soundFrame), reason);
}

// The picture just taken into the pixel buffer, drawn as the window would
// show it, with its file's path in the strip, into the file.
bool AddTakenPicture(RenderRun& run, uint64_t soundFrame, std::string& reason) {
    FollowShownPicture(run.p);
    PutPictureOnScreen(&run.p.video);
    UpdateMapBand(&run.p.video);
    return AddScreen(run, soundFrame, reason);
}

// Every whole picture queued, none passed over, each showing from its own
// moment of the cycle, spread evenly over it (the file's clock keeps two
// pictures apart when they are at least a tick of it apart: a millisecond
// in Matroska, so up to some 60 pictures a cycle).
bool AddEveryPicture(RenderRun& run, std::string& reason) {
    DataVideo& video = run.p.video;
    const unsigned int count = video.PicturesQueued();
    const uint64_t span = FramesThisCycle(run);
    for (unsigned int taken = 0; taken < count; ++taken) {
        TakeNextPicture(&video, Waiting::ShowEvery);
        if (!AddTakenPicture(run, run.clock.Frames() + span * taken / count, reason)) return false;
    }
    return true;
}

// What the live loop would show in this cycle, drawn by the same code: every
// whole picture; once the list has ended, the partial picture of the last
// bytes; else a new picture in the file when the strip or the map band has
// changed. With the map shown, a picture waits for the map of its file to
// be complete, so that what the render holds does not depend on how fast
// the disk is. A render never shows a partial picture while the bytes come:
// it waits for them, so that a render of a pipe is the render of a file.
bool Show(RenderRun& run, std::string& reason) {
    DataVideo& video = run.p.video;
    // The width found in a file is found in all of its first bytes, however
    // fast they come, so that the render does not depend on it.
    while (!FollowRowWidth(run.p, RowBytes::All) && !StopRequested()) run.p.reader.WaitForMore(kStreamWaitMs);
    FollowMap(run.p);
    if (video.MapShown()) WaitForTheMap(video.Map());
    if (video.PictureReady()) return AddEveryPicture(run, reason);
    if (!run.p.reading && video.PartialPictureWaiting()) {
        video.BuildPartialPicture();
        return AddTakenPicture(run, run.clock.Frames(), reason);
    }
    std::memcpy(run.stripBefore, video.ShownStrip(), sizeof run.stripBefore);
    UpdateFilename(&video, run.p.frameSurface);
    const bool bandDrawn = UpdateMapBand(&video);
    if (!bandDrawn && std::strcmp(run.stripBefore, video.ShownStrip()) == 0) return true;
    return AddScreen(run, run.clock.Frames(), reason);
}

// At --seconds, or at the end of the list once its sound has been played
// out and its last picture shown.
bool Finished(RenderRun& run) {
    if (run.endFrames > 0 && run.clock.Frames() >= run.endFrames) return true;
    return QueueEmptiedAtTheEnd(run.p) && !PicturesLeft(run.p);
}

// One cycle: reading, pictures, then the sound the device would play until
// the next cycle.
bool RenderCycle(RenderRun& run, std::string& reason) {
    ReadAheadOfTheClock(run);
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
                       {run.options.render, seconds, Counted(run.p.filesOpened, "file", "files")}, shown);
}

void ClearProgress(RenderRun& run) {
    ClearInPlace(ProgressMessage(run), run.progress.shownLength);
    run.progress.shownLength = 0;
}

// Nothing is left under either file's name: the writer's temporary goes,
// and so does the recording.
void Abandon(RenderRun& run) {
    ClearProgress(run);
    run.writer.Abandon();
    run.p.recorder.Abandon();
}

int Fail(RenderRun& run, const std::string& reason) {
    Abandon(run);
    Say(Message::RenderFailed, {run.options.render, reason});
    return 1;
}

int FailRecording(RenderRun& run) {
    Abandon(run);
    Say(Message::RenderRecordFailed, {run.options.render, run.options.record, run.p.recorder.Failure()});
    return 1;
}

bool RecordingStopped(const RenderRun& run) { return !run.p.recorder.Failure().empty(); }

std::string SecondsOfSound(const RenderRun& run) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", double(run.clock.Frames()) / run.p.audio.sampleRate);
    return seconds;
}

// The video is completed first, under its temporary name; then the
// recording, which takes its name; then the video takes its own. What may
// fail (a full disk) fails before either name changes, so a render that
// fails leaves neither file. A render stopped by Ctrl+C or kill is
// completed the same way with what it holds, as a file the user keeps, and
// its status is 1.
int Finish(RenderRun& run, bool stopped) {
    ClearProgress(run);
    if (run.p.bytesRead == 0) {
        Abandon(run);
        Say(Message::PlayedNothing);
        return 1;
    }
    std::string reason;
    if (!run.writer.Complete(reason)) return Fail(run, reason);
    run.p.recorder.Stop();
    if (RecordingStopped(run)) return FailRecording(run);
    if (!run.writer.Finish(reason)) return Fail(run, reason);
    const Message said = stopped ? Message::RenderStopped : Message::Rendered;
    Say(said, {run.options.render, SecondsOfSound(run), Counted(run.pictures, "picture", "pictures"),
               Counted(run.p.filesOpened, "file", "files")});
    return stopped ? 1 : 0;
}

// Stopped before a sound frame was made: there is nothing to keep.
int StoppedEmpty(RenderRun& run) { return Fail(run, "stopped before its end"); }

int Render(RenderRun& run) {
    Player& p = run.p;
    const Turn first = FindFirstFile(run);
    if (StopRequested()) return StoppedEmpty(run);
    if (first != Turn::Path) {
        Abandon(run);
        SayLastItemReached(p);
        return 1;
    }
    ShowPath(p);
    std::string reason;
    do {
        if (StopRequested()) return run.clock.Frames() > 0 ? Finish(run, true) : StoppedEmpty(run);
        if (!RenderCycle(run, reason)) return Fail(run, reason);
        if (RecordingStopped(run)) return FailRecording(run);
        TellProgress(run);
    } while (!Finished(run));
    return Finish(run, false);
}

}  // namespace

int RenderToFile(Player& p, const PlayOptions& options, const std::function<void()>& startWalk) {
    QuietVideoLibraries();
    RenderRun run(p, options);
    std::string reason;
    int status = 1;
    if (!SetUpScreen(run, reason)) Say(Message::RenderFailed, {options.render, reason});
    else if (OpenFile(run) && StartRecording(run)) {
        startWalk();
        status = Render(run);
    }
    TearDownScreen(run);
    return status;
}

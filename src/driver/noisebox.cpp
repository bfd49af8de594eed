// Noisebox's driver: the start-up, the pump loop and the shutdown.
//
// Map of the program, by module, with what it owns and which thread runs it:
//   feed/fifo       Fifo, a fixed-capacity byte ring; locked by its owner.
//   feed/flist      Flist, the list of regular files, filled by the scanner
//                   thread; the main thread takes paths with a cursor.
//   audio           DataAudio, the audio queue and the PortAudio stream; the
//                   device thread drains the queue in pa_callback.
//   display         DataVideo (window, pixel buffer, video queue, current path)
//                   and the presentation functions; main thread only.
//   text            the bitmap font and the built-in font image; main thread.
//   driver          this file: the main thread's loop, which reads the listed
//                   files in 128-byte chunks and hands every chunk, unchanged,
//                   to the audio queue and then to the video queue.
// The sound card is the clock: the loop reads only while the audio queue has
// room for another chunk, then shows what it can and sleeps 60 ms.

#include "noisebox.h"

#include "clock_pacer.h"
#include "data_audio.h"
#include "data_video.h"
#include "flist.h"
#include "frame_surface.h"
#include "messages.h"
#include "presentation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr unsigned int kChunkBytes = 128;
constexpr Uint32 kHeadStartMs = 500;
constexpr Uint32 kCycleMs = 60;
constexpr Uint32 kListWaitMs = 10;
// Events handled per cycle while the last queued sound plays out.
constexpr int kEventsPerFinishingCycle = 16;

struct Player {
    DataVideo& video;
    DataAudio& audio;
    Flist& list;
    SDL_Surface* frameSurface = nullptr;
    std::string path;
    int fd = -1;
    bool withSound = false;
    ClockPacer pacer;
};

// Opens a listed path for play. The open never blocks (a FIFO may have taken a
// listed file's place), and only what is still a regular file is played.
int OpenPlayable(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// A pick needs two paths: the list's first is never handed out and its last
// ends the run. While the scan runs, wait for them; it may still find them.
bool WaitForTwoPaths(Flist& list) {
    while (!list.scanFinished() && list.size() < 2) SDL_Delay(kListWaitMs);
    return list.size() >= 2;
}

// Puts the next listed path in p.path; false when play has reached the list's
// last path. With two paths or more the cursor meets the last path before it
// could pass the end, so the end-of-list text is never taken for a path.
bool TakeNextPath(Player& p) {
    p.path = p.list.getNextItem();
    return p.path != p.list.getLastItem() && p.path != Flist::kEndOfList;
}

// The first file to play; false when the list ends first ("last item reached").
bool FirstPick(Player& p) {
    if (!WaitForTwoPaths(p.list)) return false;
    for (;;) {
        if (!TakeNextPath(p)) return false;
        p.fd = OpenPlayable(p.path);
        if (p.fd >= 0) return true;
        Say(Message::CouldNotOpenFile, {p.path});
    }
}

// Moves on to the next path that opens, without a message for those that
// don't; false when play has reached the list's last path.
bool OpenNextFile(Player& p) {
    for (;;) {
        if (!TakeNextPath(p)) return false;
        p.fd = OpenPlayable(p.path);
        if (p.fd >= 0) return true;
    }
}

// Tops the audio queue up one chunk at a time while it has room for one. The
// free-space test and the write are locked separately; that is sound because
// the device thread only ever enlarges the free space in between.
// Returns false when play has reached the end of the list.
bool TopUp(Player& p) {
    unsigned char chunk[kChunkBytes];
    while (p.audio.FreeSpace() > kChunkBytes - 1) {
        ssize_t n = read(p.fd, chunk, kChunkBytes);
        bool more = true;
        if (n < ssize_t(kChunkBytes)) {  // end of file, short last piece or error
            close(p.fd);
            p.fd = -1;
            more = OpenNextFile(p);
        }
        // The last piece of a file follows directly, even the list's last one.
        if (n > 0) {
            p.audio.FifoWrite(chunk, unsigned(n));
            p.video.FifoWrite(chunk, unsigned(n));
        }
        if (!more) return false;
        p.video.setFilename(p.path.c_str());
        DoEvents(&p.video, p.frameSurface);
    }
    return true;
}

void KeepPace(Player& p) {
    if (!p.withSound) p.pacer.DiscardPlayed(p.audio);
}

// One cycle of the pump loop without reading: keys, pictures, the pause.
void FinishingCycle(Player& p) {
    for (int i = 0; i < kEventsPerFinishingCycle; ++i) DoEvents(&p.video, p.frameSurface);
    UpdateVideo(&p.video, p.frameSurface);
    SDL_Delay(kCycleMs);
    KeepPace(p);
}

// Plays out what is queued, with keys live, so that the last file is heard
// whole: first the queue empties, then the device plays what it still holds
// (stopping the stream would drop that). q still ends at once.
void PlayOut(Player& p) {
    p.audio.FinishPlayback();
    while (!p.video.shouldQuit() && p.audio.UsedSpace() > 0) FinishingCycle(p);
    const Uint32 deviceEmptyAt = SDL_GetTicks() + p.audio.DeviceDelayMs();
    while (!p.video.shouldQuit() && Sint32(SDL_GetTicks() - deviceEmptyAt) < 0) FinishingCycle(p);
}

void PumpLoop(Player& p) {
    while (!p.video.shouldQuit()) {
        KeepPace(p);
        if (!TopUp(p)) {
            PlayOut(p);
            return;
        }
        UpdateVideo(&p.video, p.frameSurface);
        SDL_Delay(kCycleMs);
    }
}

void StartSound(Player& p) {
    p.withSound = p.audio.Run();
    if (p.withSound) return;
    Say(Message::NoSound);
    p.pacer.Start();
}

// Plays until q or the end of the list. The first top-up fills the queue
// before the stream starts: a device that fills its own buffer at the start
// (0.2 s at once) would otherwise race it and meet a queue still filling.
void Play(Player& p) {
    const bool more = TopUp(p);
    StartSound(p);
    if (more) PumpLoop(p);
    else PlayOut(p);
}

}  // namespace

int SDL_main(int argc, char** argv) {
    // Kept for the life of the process; the process ends through exit.
    static DataVideo video;
    static DataAudio audio;
    static Flist list;

    const char* root = argc >= 2 ? argv[1] : "/";
    list.Run(root);
    SDL_Delay(kHeadStartMs);

    Player p{video, audio, list, nullptr, {}, -1, false, {}};
    if (!FirstPick(p)) {
        Say(Message::LastItemReached);
        return 1;
    }
    video.Init(480, 240, 32);
    p.frameSurface = CreateFrameSurface(video.pixels, video.width, video.height, video.depth);
    if (p.frameSurface) SDL_FillRect(p.frameSurface, nullptr, 0);
    Play(p);

    video.Quit();
    audio.Quit();
    SDL_Quit();
    return 1;
}

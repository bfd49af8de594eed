// DataVideo: the display's one record. It owns the video byte queue (the main
// loop writes every chunk of file bytes into it; presentation takes whole
// frames out), the frame pixel buffer sized for the largest frame, the path
// shown in the filename strip, the quit and fullscreen flags, and the window
// (Init opens it, ReInit and ToggleFullscreen set new modes).
//
// Main thread only: the queue and the fields have no lock. The program makes
// one record before SDL is initialised and keeps it until the process ends.
// The constructor installs the built-in font as the current font; that font
// surface is kept for the life of the process, since drawing refers to it.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "fifo.h"

constexpr int kMinWidth = 100;
constexpr int kMaxWidth = 800;
constexpr int kMinHeight = 100;
constexpr int kMaxHeight = 600;
constexpr int kMinDepth = 16;
constexpr int kMaxDepth = 32;
// The largest frame, 800 x 600 x 4 bytes: the pixel buffer's size.
constexpr uint32_t kPixelBufferBytes = 1920000;
// One and a half of the largest frame.
constexpr uint32_t kVideoQueueBytes = 2880000;
// Room for a path of 1023 bytes and its terminator.
constexpr int kFilenameBytes = 1024;
// Written before the path in the strip while play is paused.
constexpr char kPausedMarker[] = "|| ";
constexpr int kStripTextBytes = kFilenameBytes + sizeof kPausedMarker - 1;

class DataVideo {
public:
    DataVideo();
    ~DataVideo();
    DataVideo(const DataVideo&) = delete;
    DataVideo& operator=(const DataVideo&) = delete;

    // Clamps the size and depth, initialises SDL's video and opens the window
    // titled "Noisebox". Failures are reported on stderr; screen is then null.
    void Init(int w, int h, int depth);
    // Clamps the size and sets a new mode at the current depth and flags,
    // also when the size has not changed. The queue and pixels are untouched.
    void ReInit(int w, int h);
    void ToggleFullscreen();
    void Quit();
    int shouldQuit() const;

    // Reads one frame (frameBytes, or less when less is queued) into pixels;
    // returns the count read.
    unsigned int FifoRead();
    unsigned int FifoRead(void* dst, unsigned int& len);
    int FifoWrite(const void* src, unsigned int len);
    // Discards every byte queued; the next frame starts with what comes next.
    void FlushQueue();
    unsigned int FreeSpace() const;
    unsigned int UsedSpace() const;

    // Sets the window's title (the icon's stays "Noisebox"); nothing without video.
    void SetTitle(const char* title);

    // Stores a copy of path. A path longer than 1023 bytes keeps its end (the
    // file name) behind a "..." marker, within the 1024 bytes.
    void setFilename(const char* path);
    char* getFilename();

    int32_t depth;
    int32_t width;
    int32_t height;
    uint32_t frameBytes;
    unsigned char* pixels;
    char filename[kFilenameBytes];
    // What the strip shows now: the path, after the pause marker while
    // paused. The strip is drawn again only when that changes or the whole
    // window is redrawn.
    char shownStrip[kStripTextBytes];
    int32_t quit;
    // Set by the keys for the main loop, which follows them: pause (on until
    // pressed again), and how many times the keys asked to skip to the next
    // file and to save the picture since the loop last looked.
    int32_t paused;
    int32_t nextRequested;
    int32_t saveRequested;
    // Likewise for the sound: the next sample format, volume steps (up
    // counts one, down minus one), and mute or unmute.
    int32_t formatRequested;
    int32_t volumeSteps;
    int32_t muteRequested;
    // The key table is shown over the picture (the h key).
    int32_t helpShown;
    int32_t fullscreen;
    uint32_t videoFlags;
    Fifo* fifo;
    SDL_Surface* screen;
    SDL_Surface* fontSurface;
    // The picture's own rows under the filename strip, as last drawn; owned
    // by the record and made again when the window's width or depth changes.
    SDL_Surface* stripUnderlay;
    // What lies under the help panel while it is shown; owned by the record.
    SDL_Surface* helpUnderlay;

private:
    void ClampSize();
    void SetVideoMode();
};

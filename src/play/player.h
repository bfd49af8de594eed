// The player: what a run plays from and keeps track of, shared by the live
// loop and the render (in the driver), which differ only in what paces them
// and where the sound and pictures go. Both read the listed files the same
// way (reading.cpp): the files are opened and read on the reader's thread
// (read_ahead.h), a little ahead of play, and TopUp hands every piece,
// unchanged, to the audio queue and then to the video queue, while the audio
// queue has room; both find the first file and see the end through the
// steps below. The main thread never waits on a disk: while the reader has
// nothing to give (a slow disk, a stream with nothing yet, a read that
// hangs), the loop waits on the reader's wake descriptor, and the sound plays
// silence meanwhile.
//
// The player owns the key requests (key_requests.h): the presentation fills
// them, and the loop follows them (seeking.h for the moves).
//
// Main thread only; the driver makes one player for the run.
#pragma once

#include "data_audio.h"
#include "data_video.h"
#include "display_in_use.h"
#include "flist.h"
#include "key_requests.h"
#include "picture_layout.h"
#include "picture_style.h"
#include "play_order.h"
#include "read_ahead.h"
#include "recording.h"
#include "sound_output.h"
#include "terminal_presentation.h"
#include "volume_control.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct Player {
    Player(DataVideo& video, DataAudio& audio, Flist& list, ListEnds ends, int volumePercent,
           AtTheWalk atTheWalk = AtTheWalk::End)
        : video(video),
          audio(audio),
          list(list),
          order(list, ends, atTheWalk),
          sound(audio, display),
          volume(volumePercent),
          recorder(audio) {}

    DataVideo& video;
    DataAudio& audio;
    Flist& list;
    PlayOrder order;
    // Where the pictures go; set once the display is opened.
    Display display = Display::None;
    SoundOutput sound;
    // What the keys and clicks asked for: the presentation fills them as
    // each key acts, and the loop that paces play takes them.
    KeyRequests requests;
    VolumeControl volume;
    SoundRecorder recorder;
    SDL_Surface* frameSurface = nullptr;
    std::string path;  // the file being read, shown in the strip ("-": standard input)
    // Opens and reads the files, on a thread of its own.
    ReadAhead reader;
    // None: no file is handed to the reader (between files, or at the end);
    // Opening: `path` is handed over and its open has yet to come back;
    // Open: its bytes are being taken.
    enum class FileState { None, Opening, Open };
    FileState fileState = FileState::None;
    // A stream has no size: its bytes are read as they come, and its end of
    // file is its end.
    bool stream = false;
    // The reader had nothing at the last look: the loop waits on its wake
    // descriptor.
    bool waitingForData = false;
    // Paths that do not open are told in the first pick's words until the
    // first file opens.
    bool firstPick = true;
    // b has handed over the file before, and goes on further back should
    // it not open.
    bool goingBack = false;
    // While paused, a move asked for the picture at the new place, which is
    // shown once the reader has its bytes.
    bool pictureHereWanted = false;
    // The strip says that the reader waits for the file.
    bool stripSaysWaiting = false;
    uint64_t fileSize = 0;
    uint64_t fileRead = 0;
    size_t filesOpened = 0;  // files opened for play so far
    uint64_t bytesRead = 0;  // of all the files, for play so far
    // Bytes written to the audio queue so far, and the files opened since
    // the one being heard, oldest first: where each stands in the list and
    // where its first byte went into that stream. What the queue and the
    // device still hold may be the end of a file before the one being read
    // (short files, many of them): b goes back from the one being heard.
    struct QueuedFile {
        size_t listIndex;
        uint64_t streamStart;
    };
    uint64_t streamWritten = 0;
    std::deque<QueuedFile> queuedFiles;
    // Where the last b landed in the list, and when: b pressed again soon
    // after goes on back from there, however short that file was.
    size_t backLandedAt = 0;
    Uint32 backPressedAt = 0;
    bool reading = true;
    bool paused = false;
    Uint32 nextTitleAt = 0;
    // A picture is shown at most each short cycle.
    Uint32 nextPictureAt = 0;
    // Window events may be waiting to be fetched: the loop woke for them, or
    // cannot tell. Fetching them from the X server costs a few calls, which
    // a wake-up for the sound or the pictures alone does without.
    bool windowEventsMayWait = true;
    std::string title;
    PictureStyle titleStyle = PictureStyle::Rgbx;
    PictureLayout titleLayout = PictureLayout::Rows;
    // The pictures in the terminal (Display::Terminal); the lines said so
    // far while they hold it, and until when the last one shows in the strip.
    TerminalPresentation terminal;
    size_t linesSeen = 0;
    Uint32 lineShownUntil = 0;
    // Rows of the width found in each file (--width auto, w): the first
    // bytes taken of the file being read, while its width is still to be
    // found, and the title's rows as last told.
    std::vector<unsigned char> rowSample;  // kRowFinderBytes once in use
    size_t rowSampleBytes = 0;             // of them, those taken
    bool rowWidthPending = false;
    std::string titleRows;
};

// Hands the next path the play order gives to the reader, to be opened:
// Turn::Path when one was, or Turn::NotYet or Turn::End as the order says.
Turn HandOverNextFile(Player& p);
// Hands p.path to the reader, to be opened and read from its first byte.
void HandOver(Player& p);
// Takes what came of the file being opened, and of the moves, without
// taking its bytes: its open, a failure, its end (then the next file is
// handed over). While paused, play moves on through these alone.
void FollowReader(Player& p);
// While the reader has waited this long in one call on the file (a hung
// mount), the strip says so; once it has its bytes, the strip shows the
// path again.
constexpr uint32_t kWaitToldAfterMs = 1000;
void TellWaiting(Player& p);

// Tops the audio queue up while it has room for a chunk, one piece of a file
// at a time, and gives the video queue the same bytes in the same order.
// Returns false when play has reached the end of the list.
bool TopUp(Player& p);

// At the end of the list: nothing more is read, and what is queued is played
// to its end.
void StopReading(Player& p);
// Where in the list the file being heard stands: the last one opened whose
// first byte the device has played (it still holds its latency's worth of
// what it took), or the oldest one remembered.
size_t FileHeard(const Player& p);

// Shows the path being read in the strip: "standard input" for "-".
void ShowPath(Player& p);

// What the title says of the file being read: its size, or for a stream
// none, and how much of it has been played (read, less what is still queued).
uint64_t BytesPlayed(Player& p);

// The steps both clocks take the same way:
// One look for the first file to play, each listed path that does not open
// told in one line: Turn::Path with it open, Turn::NotYet while the walk has
// yet to list one or the reader has yet to open it, Turn::End when the list
// holds none.
Turn PickFirstFile(Player& p);
// Reads while the list lasts: tops the queues up, and at the end of the list
// stops reading, so that what is queued plays to its end. False once reading
// has stopped.
bool ReadOn(Player& p);
// True once reading has stopped and the audio queue has emptied: all that is
// left is what the device still holds.
bool QueueEmptiedAtTheEnd(const Player& p);

// The width found in each file (row_width.h): from the file's first bytes,
// up to kRowFinderBytes, those taken and those the reader holds ahead
// (Peek), once they are all there or the file has ended; or, when `when`
// is AsSoonAsAwaited and a picture waits for the width, from those that
// have come so far (standard input, a slow disk). True when no width is
// still to be found.
enum class RowBytes { All, AsSoonAsAwaited };
bool FollowRowWidth(Player& p, RowBytes when);

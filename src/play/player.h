// The player: what a run plays from and keeps track of, shared by the live
// loop and the render (in the driver), which differ only in what paces them
// and where the sound and pictures go. Both read the listed files the same
// way (reading.cpp): the files are opened and read on the reader's thread
// (read_ahead.h), a little ahead of play, and TopUp hands every piece,
// unchanged, to the audio queue and then to the video queue, while both
// have room for it, so that the pictures show every byte the sound plays;
// both find the first file and see the end through the steps below. Where
// each part of that stream came from is kept (stream_parts.h), so that the
// strip and the title tell the file, and the place in it, of the picture on
// screen. The main thread never waits on a disk: while the reader has
// nothing to give (a slow disk, a stream with nothing yet, a read that
// hangs), the loop waits on the reader's wake descriptor, and the sound plays
// silence meanwhile.
//
// The player owns the key requests (key_requests.h): the presentation fills
// them, and the loop follows them (seeking.h for the moves). What only the
// live loop keeps (the title, the pictures in the terminal) is the driver's
// (live_player.h).
//
// Main thread only; the driver makes one player for the run.
#pragma once

#include "data_audio.h"
#include "data_video.h"
#include "display_in_use.h"
#include "flist.h"
#include "key_requests.h"
#include "play_order.h"
#include "read_ahead.h"
#include "recording.h"
#include "resume.h"
#include "sound_output.h"
#include "stream_parts.h"
#include "volume_control.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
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
    // Bytes written to the queues so far (the stream), and its parts since
    // the one being heard or, when that is earlier, the one the picture on
    // screen begins in, oldest first. What the queue and the device still
    // hold may be the end of a file before the one being read (short files,
    // many of them): b goes back from the one being heard; and a picture
    // may hold the bytes of several files: the strip and the title tell the
    // one its first byte belongs to.
    uint64_t streamWritten = 0;
    std::deque<StreamPart> streamParts;
    // Which opening of a file the picture on screen begins in, as the title
    // last told it: a picture of another file is told at once.
    size_t shownOpening = 0;
    // The title is to be told at once rather than at its pace: a move was
    // made, a picture of another file is shown, or a key changed the sound.
    // The live loop tells it and clears this; a render has no title.
    bool titleWanted = false;
    // Since when the reading has waited for bytes that do not come (the
    // reader has none, or the walk has yet to list the next file); 0 while
    // it does not. And when the last partial picture was shown.
    Uint32 wantingBytesSince = 0;
    Uint32 partialShownAt = 0;
    // Where the last b landed in the list, and when: b pressed again soon
    // after goes on back from there, however short that file was.
    size_t backLandedAt = 0;
    Uint32 backPressedAt = 0;
    bool reading = true;
    bool paused = false;
    // A picture is shown at most each short cycle.
    Uint32 nextPictureAt = 0;
    // Rows of the width found in each file (--width auto, w): the first
    // bytes taken of the file being read, while its width is still to be
    // found.
    std::vector<unsigned char> rowSample;  // kRowFinderBytes once in use
    size_t rowSampleBytes = 0;             // of them, those taken
    bool rowWidthPending = false;
    // --resume: the kept file, looked for in the list before the first pick,
    // and the byte it starts at.
    ResumeSearch resume;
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
// at a time, and gives the video queue the same bytes in the same order:
// each piece no larger than both queues have room for, so that neither
// drops a byte. The window's pictures that have fallen behind are passed
// over, whole, when the video queue would otherwise have less room than the
// audio queue. Returns false when play has reached the end of the list.
bool TopUp(Player& p);

// Sizes the video queue for the audio queue of this run: room for all the
// sound may hold (the queue at the largest format the e key reaches, and the
// device's buffer) besides the picture the pictures are taking in. The
// message when it cannot be made.
std::optional<Message> SizeVideoQueue(DataVideo& video, const DataAudio& audio);

// A move within the file being read (to `place`, counted from where play of
// it began) begins a new part of the stream.
void RememberMove(Player& p, uint64_t place);

// The place of the picture on screen: its first byte's file and where in it,
// and how far play has read into that file (stream_parts.h).
FilePlace ShownPlace(const Player& p);
// The same for the byte being heard: the one the device plays now.
FilePlace HeardPlace(const Player& p);
// A picture has just been taken into the pixel buffer, to be put on the
// screen: the strip is to show its file (unless it tells a read that hangs),
// and the title, at once when its file is another than the last one's, its
// file and where in it the picture begins. The parts before it and before
// the sound are forgotten.
void FollowShownPicture(Player& p);
// The title is told again at once (it is otherwise told once a second):
// sets titleWanted.
void TellTitleNow(Player& p);

// How long the bytes stop coming before the part of the next picture that
// is queued is shown, and then how often at most while more comes.
constexpr uint32_t kPartialAfterMs = 250;
// When the part of the next picture that is queued is to be shown (SDL
// ticks): once the list has ended, at the pictures' pace; while the bytes
// have stopped coming, once kPartialAfterMs have passed, and again as more
// comes, at most that often. None while paused, or while no partial picture
// waits (DataVideo::PartialPictureWaiting).
std::optional<Uint32> PartialPictureAt(const Player& p);
// Whether a picture is left to show: a whole one, or, once the list has
// ended, a partial one.
bool PicturesLeft(const Player& p);

// At the end of the list: nothing more is read, and what is queued is played
// to its end.
void StopReading(Player& p);
// Where in the list the file being heard stands: the last one opened whose
// first byte the device has played (it still holds its latency's worth of
// what it took), or the oldest one remembered.
size_t FileHeard(const Player& p);

// Shows in the strip the path of the file the picture on screen begins in
// (before any picture, the first file's): "standard input" for "-".
void ShowPath(Player& p);
// The path of the file the picture on screen shows, as the strip names it
// ("standard input" for -).
std::string ShownPath(const Player& p);

// Play has ended before a file could be played: "last item reached", and
// when a lone folder's first and last files were all it held, a line that
// names -a.
void SayLastItemReached(Player& p);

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

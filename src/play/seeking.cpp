#include "seeking.h"

#include "map_sampler.h"
#include "presentation.h"
#include "seek_target.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// b pressed again within this time goes back from where the last b landed.
constexpr Uint32 kBackAgainMs = 1000;

// Drops what the device holds and what is queued for sound and pictures;
// returns the bytes of the stream that were read but will not be heard: the
// audio queue's, and those the device had taken but not played. The device
// is halted first, so that it takes nothing more from the queue; the
// stream's count then ends where play was heard.
uint64_t DropQueued(Player& p) {
    const uint64_t dropped = p.sound.DropHeld() + p.audio.Flush();
    p.streamWritten -= std::min(dropped, p.streamWritten);
    p.video.StartStreamAt(p.streamWritten);
    return dropped;
}

void CloseFile(Player& p) {
    p.reader.Close();
    p.fileState = Player::FileState::None;
    p.waitingForData = false;
    p.goingBack = false;
}

// The next listed file in the place of the one being read, handed to the
// reader; at the list's last path, the end of the list.
void OpenTheNextFile(Player& p) {
    CloseFile(p);
    if (HandOverNextFile(p) == Turn::End) StopReading(p);
}

// Play goes on from `target` of the file being read, as the reader finds it:
// a target at or past the end (a file that has shrunk since it was opened
// may bring one) ends the file, and the next one follows, as after n. The
// file's next bytes are the next heard: b counts it as heard from there.
void PlayFrom(Player& p, uint64_t target) {
    p.reader.Seek(target);
    p.fileRead = target;
    RememberMove(p, target);
}

// The byte heard next, once the device's sound and the queues are dropped.
uint64_t DropAndFindPlace(Player& p) { return PlaceHeard(p.fileRead, DropQueued(p)); }

void SeekBy(Player& p, int64_t seconds) {
    const uint64_t from = DropAndFindPlace(p);
    PlayFrom(p, SeekTarget(from, seconds, p.audio.BytesPerSecond(), p.audio.BytesPerFrame()));
}

void SeekToColumn(Player& p, int64_t column, int64_t columns) {
    if (column < 0 || column >= columns) return;
    DropQueued(p);
    const uint64_t start = MapColumnStart(uint64_t(column), uint64_t(columns), p.fileSize);
    PlayFrom(p, WholeFrames(start, p.audio.BytesPerFrame()));
}

// b: the file before the one being heard, from its first byte, or the first
// file's own start. Pressed again within a second, the file before the one
// the last b went to: a file of a few bytes is heard for a moment only, and
// would otherwise be the one before whatever plays next, every time. A file
// that no longer opens is passed over, further back; when none does, play
// goes on with the next file that opens.
void BackToFileBefore(Player& p) {
    const Uint32 now = SDL_GetTicks();
    const bool again = p.backPressedAt != 0 && now - p.backPressedAt < kBackAgainMs;
    DropQueued(p);  // first: the drop says where play was heard
    const size_t from = again ? p.backLandedAt : FileHeard(p);
    p.backPressedAt = now == 0 ? 1 : now;
    CloseFile(p);
    if (!p.order.Back(from, p.path)) return OpenTheNextFile(p);
    p.goingBack = true;
    p.backLandedAt = p.order.LastIndex();
    HandOver(p);
}

// One move. Nothing moves once the list has ended; the seeks need a file
// open (between two files, while the walk has yet to list the next, there
// is none) that is not a stream (standard input, a pipe, a character
// device), which has no place to go to.
void Move(Player& p, const MoveRequest& move) {
    if (!p.reading) return;
    if (move.kind == MoveRequest::Kind::PreviousFile) return BackToFileBefore(p);
    if (p.fileState != Player::FileState::Open || p.stream) return;
    switch (move.kind) {
        case MoveRequest::Kind::BySeconds: return SeekBy(p, move.amount);
        case MoveRequest::Kind::ToStart: DropQueued(p); return PlayFrom(p, 0);
        case MoveRequest::Kind::ToColumn: return SeekToColumn(p, move.amount, move.of);
        case MoveRequest::Kind::PreviousFile: return;
    }
}

// While paused: the picture that play would show next from here, shown once
// the reader has its bytes. One picture's bytes (and, in the entropy style,
// the rest of the block its last byte lies in) are looked at where play goes
// on from, put into the video queue alone, at the stream's place they will
// have, and shown; they stay with the reader, so play goes on from that
// place, and the sound gets none of them. Where the file ends sooner, the
// partial picture is shown: the rest of it is black.
void ShowPictureHere(Player& p) {
    DataVideo& video = p.video;
    if (!p.paused) {
        p.pictureHereWanted = false;
        return;
    }
    // While paused, only a picture still to be shown waits on the reader.
    p.waitingForData = false;
    if (!p.pictureHereWanted) return;
    FollowReader(p);
    if (p.fileState != Player::FileState::Open) {
        p.pictureHereWanted = p.reading && p.fileState == Player::FileState::Opening;
        return;
    }
    const size_t wanted = video.FrameBytes() + (video.Style() == PictureStyle::Entropy ? kEntropyBlockBytes : 0);
    p.reader.SetAheadBytes(std::max(wanted, p.reader.AheadBytes()));
    static std::vector<unsigned char> bytes;  // main thread only
    bytes.resize(wanted);
    bool complete = false;
    const size_t got = p.reader.Peek(bytes.data(), wanted, complete);
    if (got < wanted && !complete) {
        p.waitingForData = true;
        return;
    }
    p.pictureHereWanted = false;
    video.StartStreamAt(p.streamWritten);
    video.FifoWrite(bytes.data(), unsigned(got));
    if (got < wanted) video.EndOfFile();
    if (video.PictureReady()) TakeNextPicture(&video, Waiting::PassOver);
    else video.BuildPartialPicture();
    FollowShownPicture(p);
    PutPictureOnScreen(&video);
    video.StartStreamAt(p.streamWritten);
}

}  // namespace

void SkipToNextFile(Player& p) {
    DropQueued(p);
    if (p.reading) OpenTheNextFile(p);
}

void FollowMoves(Player& p) {
    if (!p.requests.moves.empty()) {
        std::vector<MoveRequest> moves;
        moves.swap(p.requests.moves);
        for (const MoveRequest& move : moves) Move(p, move);
        p.pictureHereWanted = p.paused;
        TellTitleNow(p);  // the title follows the move at once
    }
    ShowPictureHere(p);
}

namespace {

// The band's width in columns where it is drawn a pixel a column: the
// window's pixels, or a render's picture's.
int PixelColumns(const DataVideo& video) { return video.Screen() ? video.Screen()->w : video.Width(); }

}  // namespace

void FollowMap(Player& p, int columns) {
    DataVideo& video = p.video;
    if (!video.MapShown()) return;
    if (columns <= 0) columns = PixelColumns(video);
    const int fd = p.reader.Info().fd;
    if (p.fileState == Player::FileState::Open && fd >= 0) video.Map().Measure(fd, p.fileSize, p.filesOpened, columns);
    video.SetMapPlace(p.fileSize, PlaceHeard(p.fileRead, p.audio.UsedSpace()));
}

#include "seeking.h"

#include "map_sampler.h"
#include "presentation.h"
#include "seek_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The pieces a paused move's picture is read in.
constexpr size_t kPictureReadBytes = 65536;
// b pressed again within this time goes back from where the last b landed.
constexpr Uint32 kBackAgainMs = 1000;

// Drops what is queued for sound and pictures; returns the bytes the audio
// queue held, which had been read but not yet taken by the device.
uint64_t DropQueued(Player& p) {
    const uint64_t dropped = p.audio.Flush();
    p.video.FlushQueue();
    return dropped;
}

void CloseFile(Player& p) {
    if (p.fd >= 0) close(p.fd);
    p.fd = -1;
    p.waitingForData = false;
}

// The next listed file that opens, in the place of the one being read; at
// the list's last path, the end of the list.
void OpenTheNextFile(Player& p) {
    CloseFile(p);
    const Turn turn = OpenNextFile(p);
    if (turn == Turn::End) StopReading(p);
    if (turn == Turn::Path) ShowPath(p);
}

// Play goes on from `target` of the file being read. Its size is looked at
// again first: a target at or past the end, which a file that has shrunk
// since it was opened may bring, moves on to the next file, as n does.
void PlayFrom(Player& p, uint64_t target) {
    // A disk's size is its device's, which fstat does not give.
    struct stat status;
    if (fstat(p.fd, &status) == 0 && S_ISREG(status.st_mode)) p.fileSize = uint64_t(status.st_size);
    if (target >= p.fileSize || lseek(p.fd, off_t(target), SEEK_SET) < 0) {
        OpenTheNextFile(p);
        return;
    }
    p.fileRead = target;
}

// The byte the device would take next, once the queues are dropped.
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
    size_t from = again ? p.backLandedAt : FileHeard(p);
    p.backPressedAt = now == 0 ? 1 : now;
    DropQueued(p);
    CloseFile(p);
    while (p.order.Back(from, p.path)) {
        if (OpenPlayable(p)) {
            ShowPath(p);
            p.backLandedAt = p.order.LastIndex();
            return;
        }
        if (p.order.AtFirst()) break;
        from = p.order.LastIndex();
    }
    OpenTheNextFile(p);
}

// One move. Nothing moves once the list has ended; the seeks need a file
// open (between two files, while the walk has yet to list the next, there
// is none) that is not a stream (standard input, a pipe, a character
// device), which has no place to go to.
void Move(Player& p, const MoveRequest& move) {
    if (!p.reading) return;
    if (move.kind == MoveRequest::Kind::PreviousFile) return BackToFileBefore(p);
    if (p.fd < 0 || p.stream) return;
    switch (move.kind) {
        case MoveRequest::Kind::BySeconds: return SeekBy(p, move.amount);
        case MoveRequest::Kind::ToStart: DropQueued(p); return PlayFrom(p, 0);
        case MoveRequest::Kind::ToColumn: return SeekToColumn(p, move.amount, move.of);
        case MoveRequest::Kind::PreviousFile: return;
    }
}

// Writes `count` bytes of black (zeros) into the video queue.
void QueueBlack(DataVideo& video, uint64_t count) {
    static const unsigned char zeros[kPictureReadBytes] = {};
    for (uint64_t left = count; left > 0;) {
        const unsigned int part = unsigned(std::min<uint64_t>(left, sizeof zeros));
        video.FifoWrite(zeros, part);
        left -= part;
    }
}

// While paused: the picture that play would show next from here, shown at
// once. One picture's bytes (and, in the entropy style, the rest of the
// block its last byte lies in) are read from the place play goes on from,
// into the video queue alone, and shown; the file's offset does not move,
// so play goes on from that place, and the sound gets none of them. Where
// the file ends sooner, the rest of the picture is black.
void ShowPictureHere(Player& p) {
    DataVideo& video = p.video;
    if (!p.paused || p.fd < 0) return;
    video.FlushQueue();
    const uint64_t wanted = video.FrameBytes() + (video.Style() == PictureStyle::Entropy ? kEntropyBlockBytes : 0);
    static unsigned char piece[kPictureReadBytes];  // main thread only
    uint64_t got = 0;
    while (got < wanted) {
        const ssize_t n = pread(p.fd, piece, size_t(std::min<uint64_t>(wanted - got, sizeof piece)),
                                off_t(p.fileRead + got));
        if (n <= 0) break;
        video.FifoWrite(piece, unsigned(n));
        got += uint64_t(n);
    }
    if (got < wanted) {
        video.EndOfFile();
        if (got < video.FrameBytes()) QueueBlack(video, video.FrameBytes() - got);
        video.EndOfFile();
    }
    ShowNextPicture(&video);
    video.FlushQueue();
}

}  // namespace

void SkipToNextFile(Player& p) {
    DropQueued(p);
    if (p.reading) OpenTheNextFile(p);
}

void FollowMoves(Player& p) {
    if (p.requests.moves.empty()) return;
    std::vector<MoveRequest> moves;
    moves.swap(p.requests.moves);
    for (const MoveRequest& move : moves) Move(p, move);
    ShowPictureHere(p);
    p.nextTitleAt = SDL_GetTicks();  // the title follows the move at once
}

void FollowMap(Player& p) {
    DataVideo& video = p.video;
    if (!video.MapShown()) return;
    const int columns = video.Screen() ? video.Screen()->w : video.Width();
    if (p.fd >= 0) video.Map().Measure(p.fd, p.fileSize, p.filesOpened, columns);
    video.SetMapPlace(p.fileSize, PlaceHeard(p.fileRead, p.audio.UsedSpace()));
}

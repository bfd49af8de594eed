// The reading that the live loop and the render share: the listed files,
// opened in the play order's turn and read in pieces into both queues.
#include "player.h"

#include "messages.h"
#include "play_pace.h"
#include "playable.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Files are read in pieces of up to the queue's whole size, one read and one
// write to each queue a piece, so a cycle costs a few system calls.
constexpr unsigned int kPieceBytes = 128000;
// What a read of a stream gives when it has nothing yet.
constexpr ssize_t kNothingYet = -1;
constexpr char kStandardInputShown[] = "standard input";

// Standard input is read through a descriptor of its own, which play closes
// when it is done, leaving the process's standard input as it was.
int OpenForPlay(const std::string& path) {
    if (path == Flist::kStandardInput) return fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Where in the stream the byte being heard lies: what the device has taken
// less what it still holds (its latency's worth, while it runs).
uint64_t StreamHeard(const Player& p) {
    const uint64_t taken = p.streamWritten - p.audio.UsedSpace();
    const uint64_t held = p.sound.HasSound() ? uint64_t(p.audio.DeviceDelayMs()) * p.audio.BytesPerSecond() / 1000 : 0;
    return taken > held ? taken - held : 0;
}

// A file opened joins those the queue or the device may hold; the files
// before the one being heard are forgotten.
void RememberOpened(Player& p) {
    const uint64_t heard = StreamHeard(p);
    while (p.queuedFiles.size() >= 2 && p.queuedFiles[1].streamStart <= heard) p.queuedFiles.pop_front();
    p.queuedFiles.push_back({p.order.LastIndex(), p.streamWritten});
}

short PollEvents(int fd) {
    pollfd watched{fd, POLLIN, 0};
    return poll(&watched, 1, 0) > 0 ? watched.revents : 0;
}

// The end of file of a FIFO named as a path is its end once a writer has
// come and gone (a hang-up with nothing left to read); before any writer has
// opened it, it only means that none has yet.
bool FifoStillToCome(int fd) {
    const short events = PollEvents(fd);
    return !(events & POLLHUP) || (events & POLLIN);
}

// One read of the source: the count of bytes, 0 at its end (or on an error,
// which ends it too), or kNothingYet when a stream has nothing to give now.
ssize_t ReadSome(Player& p, unsigned char* into, unsigned int wanted) {
    if (p.pollBeforeRead && PollEvents(p.fd) == 0) return kNothingYet;
    const ssize_t n = read(p.fd, into, wanted);
    if (n > 0 || !p.stream) return std::max<ssize_t>(n, 0);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kNothingYet : 0;
    return p.fifoNamed && FifoStillToCome(p.fd) ? kNothingYet : 0;
}

}  // namespace

// Opens a listed path for play. The open never blocks (a FIFO may have taken a
// listed file's place), and only what playable.h says plays is played.
bool OpenPlayable(Player& p) {
    p.fd = OpenForPlay(p.path);
    if (p.fd < 0) return false;
    struct stat status;
    const Playable playable = fstat(p.fd, &status) == 0 ? PlayableAs(status.st_mode, p.order.Origin()) : Playable::No;
    if (playable == Playable::No) {
        close(p.fd);
        p.fd = -1;
        return false;
    }
    p.fileSize = 0;
    p.stream = playable == Playable::Stream || !BytesToEnd(p.fd, status, p.fileSize);
    p.pollBeforeRead = p.stream && p.path == Flist::kStandardInput;
    p.fifoNamed = S_ISFIFO(status.st_mode) && p.path != Flist::kStandardInput;
    p.waitingForData = false;
    p.fileRead = 0;
    ++p.filesOpened;
    RememberOpened(p);
    return true;
}

size_t FileHeard(const Player& p) {
    const uint64_t heard = StreamHeard(p);
    size_t index = p.queuedFiles.empty() ? p.order.LastIndex() : p.queuedFiles.front().listIndex;
    for (const Player::QueuedFile& file : p.queuedFiles)
        if (file.streamStart <= heard) index = file.listIndex;
    return index;
}

Turn OpenNextFile(Player& p, Report report) {
    for (;;) {
        const Turn turn = p.order.Next(p.path);
        if (turn != Turn::Path) return turn;
        if (OpenPlayable(p)) return Turn::Path;
        if (report == Report::EachFailure) Say(Message::CouldNotOpenFile, {p.path});
    }
}

// Tops the audio queue up while it has room for a chunk, one piece of a file
// at a time, and gives the video queue the same bytes in the same order. The
// free-space test and the write are locked separately; that is sound because
// the device thread only ever enlarges the free space in between. A read of a
// file shorter than asked ends it (end of file, or an error); a stream ends
// at its end of file, and fills the queue to the last byte of room, so that
// the queue is as full after a top-up as the same bytes from a file would
// leave it, however they came. Between files, while the walk has yet to list
// the next one, nothing is read; while a stream has nothing, nothing waits.
// Returns false when play has reached the end of the list.
bool TopUp(Player& p) {
    static unsigned char piece[kPieceBytes];  // main thread only
    p.waitingForData = false;
    for (unsigned int room; (room = p.audio.FreeSpace()) >= kTopUpBytes || (room > 0 && p.fd >= 0 && p.stream);) {
        if (p.fd < 0) {
            const Turn turn = OpenNextFile(p);
            if (turn != Turn::Path) return turn == Turn::NotYet;
            ShowPath(p);
        }
        const unsigned int wanted = std::min(room, kPieceBytes);
        const ssize_t n = ReadSome(p, piece, wanted);
        if (n == kNothingYet) {
            p.waitingForData = true;
            return true;
        }
        // The last piece of a file follows directly, even the list's last
        // one, and goes in before the next file opens, so that the stream
        // knows where the next file's first byte lies.
        if (n > 0) {
            p.fileRead += uint64_t(n);
            p.bytesRead += uint64_t(n);
            p.audio.FifoWrite(piece, unsigned(n));
            p.video.FifoWrite(piece, unsigned(n));
            p.streamWritten += uint64_t(n);
        }
        const bool fileEnded = n == 0 || (!p.stream && n < ssize_t(wanted));
        if (!fileEnded) continue;
        close(p.fd);
        p.fd = -1;
        p.video.EndOfFile();
        const Turn next = OpenNextFile(p);
        if (next == Turn::End) return false;
        if (next == Turn::NotYet) return true;
        ShowPath(p);
    }
    return true;
}

void StopReading(Player& p) {
    p.reading = false;
    p.audio.FinishPlayback();
}

void ShowPath(Player& p) {
    p.video.setFilename(p.path == Flist::kStandardInput ? kStandardInputShown : p.path.c_str());
}

uint64_t BytesPlayed(Player& p) {
    const uint64_t queued = p.audio.UsedSpace();
    return p.fileRead > queued ? p.fileRead - queued : 0;
}

Turn PickFirstFile(Player& p) { return OpenNextFile(p, Report::EachFailure); }

bool ReadOn(Player& p) {
    if (p.reading && !TopUp(p)) StopReading(p);
    return p.reading;
}

bool QueueEmptiedAtTheEnd(const Player& p) { return !p.reading && p.audio.UsedSpace() == 0; }

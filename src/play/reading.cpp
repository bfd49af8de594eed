// The reading that the live loop and the render share: the listed files,
// opened in the play order's turn and read in pieces into both queues.
#include "player.h"

#include "play_pace.h"
#include "messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Files are read in pieces of up to the queue's whole size, one read and one
// write to each queue a piece, so a cycle costs a few system calls.
constexpr unsigned int kPieceBytes = 128000;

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

}  // namespace

// Only what is still a regular file is played.
bool OpenPlayable(Player& p) {
    p.fd = open(p.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (p.fd < 0) return false;
    struct stat status;
    if (fstat(p.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(p.fd);
        p.fd = -1;
        return false;
    }
    p.fileSize = uint64_t(status.st_size);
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
// the device thread only ever enlarges the free space in between. A read
// shorter than asked ends the file (end of file, or an error). Between files,
// while the walk has yet to list the next one, nothing is read.
// Returns false when play has reached the end of the list.
bool TopUp(Player& p) {
    static unsigned char piece[kPieceBytes];  // main thread only
    for (unsigned int room; (room = p.audio.FreeSpace()) >= kTopUpBytes;) {
        if (p.fd < 0) {
            const Turn turn = OpenNextFile(p);
            if (turn != Turn::Path) return turn == Turn::NotYet;
            p.video.setFilename(p.path.c_str());
        }
        const unsigned int wanted = std::min(room, kPieceBytes);
        const ssize_t n = read(p.fd, piece, wanted);
        // The last piece of a file follows directly, even the list's last one.
        if (n > 0) {
            p.fileRead += uint64_t(n);
            p.bytesRead += uint64_t(n);
            p.audio.FifoWrite(piece, unsigned(n));
            p.video.FifoWrite(piece, unsigned(n));
            p.streamWritten += uint64_t(n);
        }
        if (n == ssize_t(wanted)) continue;
        close(p.fd);
        p.fd = -1;
        p.video.EndOfFile();
        const Turn next = OpenNextFile(p);
        if (next == Turn::End) return false;
        if (next == Turn::NotYet) return true;
        p.video.setFilename(p.path.c_str());
    }
    return true;
}

void StopReading(Player& p) {
    p.reading = false;
    p.audio.FinishPlayback();
}

Turn PickFirstFile(Player& p) { return OpenNextFile(p, Report::EachFailure); }

bool ReadOn(Player& p) {
    if (p.reading && !TopUp(p)) StopReading(p);
    return p.reading;
}

bool QueueEmptiedAtTheEnd(const Player& p) { return !p.reading && p.audio.UsedSpace() == 0; }

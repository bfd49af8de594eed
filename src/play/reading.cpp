// The reading that the live loop and the render share: the listed files,
// opened in the play order's turn and read in pieces into both queues.
#include "player.h"

#include "messages.h"
#include "play_pace.h"

#include <algorithm>
#include <cstring>

namespace {

// Pieces of up to the queue's whole size are taken from the reader, one
// write to each queue a piece, so a cycle costs a few calls.
constexpr unsigned int kPieceBytes = 128000;
// How far the reader reads ahead of play: this much of the sound, within
// these bounds (enough for the first top-up before the device starts, and
// never more than a few megabytes at the highest rates).
constexpr uint64_t kAheadMs = 500;
constexpr size_t kLeastAheadBytes = 65536;
constexpr size_t kMostAheadBytes = 16 << 20;
constexpr char kStandardInputShown[] = "standard input";
constexpr char kWaitingShown[] = "waiting for ";

// Where in the stream the byte being heard lies: what the device has taken
// less what it still holds (its latency's worth, while it runs; nothing once
// a move has halted it and dropped what it held).
uint64_t StreamHeard(const Player& p) {
    const uint64_t taken = p.streamWritten - p.audio.UsedSpace();
    const bool holds = p.sound.HasSound() && !p.sound.Halted();
    const uint64_t held = holds ? uint64_t(p.audio.DeviceDelayMs()) * p.audio.BytesPerSecond() / 1000 : 0;
    return taken > held ? taken - held : 0;
}

// A file opened joins those the queue or the device may hold; the files
// before the one being heard are forgotten.
void RememberOpened(Player& p) {
    const uint64_t heard = StreamHeard(p);
    while (p.queuedFiles.size() >= 2 && p.queuedFiles[1].streamStart <= heard) p.queuedFiles.pop_front();
    p.queuedFiles.push_back({p.order.LastIndex(), p.streamWritten});
}

void ReadAheadAsTheSoundGoes(Player& p) {
    const uint64_t bytes = uint64_t(p.audio.BytesPerSecond()) * kAheadMs / 1000;
    p.reader.SetAheadBytes(std::clamp<size_t>(size_t(bytes), kLeastAheadBytes, kMostAheadBytes));
}

// The file handed over opened: its bytes come next.
void FileOpened(Player& p) {
    const ReadAhead::FileInfo& info = p.reader.Info();
    p.fileState = Player::FileState::Open;
    p.stream = info.stream;
    p.fileSize = info.size;
    p.fileRead = 0;
    p.firstPick = false;
    ++p.filesOpened;
    RememberOpened(p);
    if (p.goingBack) p.backLandedAt = p.order.LastIndex();
    p.goingBack = false;
    ShowPath(p);
}

// The file handed over did not open: told, unless it is no longer a file
// to play (a FIFO or a device that took a listed file's place). b goes on
// further back; anything else goes on with the next file.
void FileNotOpened(Player& p) {
    p.fileState = Player::FileState::None;
    const int error = p.reader.Info().openError;
    if (p.firstPick) Say(Message::CouldNotOpenFile, {p.path});
    else if (error != 0) Say(Message::CannotOpen, {p.path, std::strerror(error)});
    if (!p.goingBack) return;
    if (!p.order.AtFirst() && p.order.Back(p.order.LastIndex(), p.path)) return HandOver(p);
    p.goingBack = false;
}

// The file ends here: at its end of file, or at a read that failed, which
// is told. The next byte written starts the next file.
void FileEnded(Player& p, const ReadAhead::Taken& taken) {
    if (taken.event == ReadAhead::Event::Failed) Say(Message::CannotRead, {p.path, std::strerror(taken.error)});
    p.reader.Close();
    p.fileState = Player::FileState::None;
    p.video.EndOfFile();
}

// Both queues take the same bytes, in the same order.
void QueueBytes(Player& p, const unsigned char* bytes, size_t count) {
    p.fileRead += count;
    p.bytesRead += count;
    p.audio.FifoWrite(bytes, unsigned(count));
    p.video.FifoWrite(bytes, unsigned(count));
    p.streamWritten += count;
}

// Follows one thing the reader gave.
void Follow(Player& p, const ReadAhead::Taken& taken, const unsigned char* bytes) {
    switch (taken.event) {
        case ReadAhead::Event::Opened: return FileOpened(p);
        case ReadAhead::Event::OpenFailed: return FileNotOpened(p);
        case ReadAhead::Event::Bytes: return QueueBytes(p, bytes, taken.bytes);
        case ReadAhead::Event::End:
        case ReadAhead::Event::Failed: return FileEnded(p, taken);
        case ReadAhead::Event::Nothing: return;
    }
}

}  // namespace

void HandOver(Player& p) {
    ReadAheadAsTheSoundGoes(p);
    p.reader.Open(p.path, p.order.Origin());
    p.fileState = Player::FileState::Opening;
}

Turn HandOverNextFile(Player& p) {
    const Turn turn = p.order.Next(p.path);
    if (turn == Turn::Path) HandOver(p);
    return turn;
}

size_t FileHeard(const Player& p) {
    const uint64_t heard = StreamHeard(p);
    size_t index = p.queuedFiles.empty() ? p.order.LastIndex() : p.queuedFiles.front().listIndex;
    for (const Player::QueuedFile& file : p.queuedFiles)
        if (file.streamStart <= heard) index = file.listIndex;
    return index;
}

void FollowReader(Player& p) {
    while (p.reading) {
        if (p.fileState == Player::FileState::None) {
            const Turn turn = HandOverNextFile(p);
            if (turn == Turn::End) StopReading(p);
            if (turn != Turn::Path) return;
        }
        const ReadAhead::Taken taken = p.reader.Take(nullptr, 0);
        if (taken.event == ReadAhead::Event::Nothing) {
            p.waitingForData = p.fileState == Player::FileState::Opening;
            return;
        }
        Follow(p, taken, nullptr);
    }
}

void TellWaiting(Player& p) {
    const bool waiting = p.fileState != Player::FileState::None && p.reader.WaitingForMs() >= kWaitToldAfterMs;
    if (waiting == p.stripSaysWaiting) return;
    p.stripSaysWaiting = waiting;
    if (!waiting) return ShowPath(p);
    const std::string text = kWaitingShown + (p.path == Flist::kStandardInput ? kStandardInputShown : p.path);
    p.video.setFilename(text.c_str());
}

// Tops the audio queue up while it has room, one piece at a time, and gives
// the video queue the same bytes in the same order. The free-space test and
// the write are locked separately; that is sound because the device thread
// only ever enlarges the free space in between. The queue is filled to its
// last byte of room whenever the reader has the bytes, so that it is as full
// after a top-up as the same bytes would leave it however they came. A new
// file is handed over only while there is room for a chunk; between files,
// while the walk has yet to list the next one, nothing is read. Returns
// false when play has reached the end of the list.
bool TopUp(Player& p) {
    static unsigned char piece[kPieceBytes];  // main thread only
    p.waitingForData = false;
    for (;;) {
        const unsigned int room = p.audio.FreeSpace();
        if (p.fileState == Player::FileState::None) {
            if (room < kTopUpBytes) return true;
            const Turn turn = HandOverNextFile(p);
            if (turn != Turn::Path) return turn == Turn::NotYet;
        }
        if (room == 0) return true;
        const ReadAhead::Taken taken = p.reader.Take(piece, std::min(room, kPieceBytes));
        if (taken.event == ReadAhead::Event::Nothing) {
            p.waitingForData = true;
            return true;
        }
        Follow(p, taken, piece);
    }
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

Turn PickFirstFile(Player& p) {
    p.waitingForData = false;
    for (;;) {
        if (p.fileState == Player::FileState::None) {
            const Turn turn = HandOverNextFile(p);
            if (turn != Turn::Path) return turn;
        }
        const ReadAhead::Taken taken = p.reader.Take(nullptr, 0);
        if (taken.event == ReadAhead::Event::Nothing) {
            p.waitingForData = true;
            return Turn::NotYet;
        }
        Follow(p, taken, nullptr);
        if (p.fileState == Player::FileState::Open) return Turn::Path;
    }
}

bool ReadOn(Player& p) {
    if (p.reading && !TopUp(p)) StopReading(p);
    return p.reading;
}

bool QueueEmptiedAtTheEnd(const Player& p) { return !p.reading && p.audio.UsedSpace() == 0; }

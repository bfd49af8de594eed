// The reading that the live loop and the render share: the listed files,
// opened in the play order's turn and read in pieces into both queues.
#include "player.h"

#include "messages.h"
#include "play_pace.h"
#include "row_width.h"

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

// The parts before the one being heard and before the one the picture on
// screen begins in are forgotten.
void ForgetOldParts(Player& p) {
    ForgetPartsBefore(p.streamParts, std::min(StreamHeard(p), p.video.ShownStart()));
}

// A file opened begins a part of the stream at its first byte.
void RememberOpened(Player& p) {
    ForgetOldParts(p);
    StreamPart part;
    part.listIndex = p.order.LastIndex();
    part.opening = p.filesOpened;
    part.streamStart = p.streamWritten;
    if (!p.stream) part.fileSize = p.fileSize;
    part.path = p.path;
    p.streamParts.push_back(std::move(part));
}

// With the rows found in each file, the reader reads the bytes they are
// found in ahead at once.
void ReadAheadAsTheSoundGoes(Player& p) {
    const uint64_t bytes = uint64_t(p.audio.BytesPerSecond()) * kAheadMs / 1000;
    size_t ahead = std::clamp<size_t>(size_t(bytes), kLeastAheadBytes, kMostAheadBytes);
    if (p.video.RowMode() == RowWidthMode::Auto) ahead = std::max(ahead, kRowFinderBytes);
    p.reader.SetAheadBytes(ahead);
}

// The width of the file being read, from the bytes in the sample.
void FindRowWidth(Player& p, size_t count) {
    DataVideo& video = p.video;
    const size_t mostLag = video.InputBytes(size_t(video.AreaWidth()));
    video.SetFoundRecord(FindRecordBytes(p.rowSample.data(), count, mostLag));
    p.rowWidthPending = false;
    p.rowSampleBytes = 0;
}

// A file opened in Auto: its width is to be found before its first picture
// (the one before it, if still to be found, from what came of it).
void StartRowWidth(Player& p) {
    if (p.rowWidthPending) FindRowWidth(p, p.rowSampleBytes);
    if (p.video.RowMode() != RowWidthMode::Auto || !p.video.RowsShown()) return;
    p.video.MarkFileStart();
    p.rowSample.resize(kRowFinderBytes);
    p.rowSampleBytes = 0;
    p.rowWidthPending = true;
}

void SampleRowBytes(Player& p, const unsigned char* bytes, size_t count) {
    if (!p.rowWidthPending) return;
    const size_t part = std::min(kRowFinderBytes - p.rowSampleBytes, count);
    std::memcpy(p.rowSample.data() + p.rowSampleBytes, bytes, part);
    p.rowSampleBytes += part;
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
    StartAtKeptByte(p);
    if (p.goingBack) p.backLandedAt = p.order.LastIndex();
    p.goingBack = false;
    StartRowWidth(p);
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
    if (p.rowWidthPending) FindRowWidth(p, p.rowSampleBytes);
}

// Both queues take the same bytes, in the same order; TopUp asks the reader
// for no more than both have room for.
void QueueBytes(Player& p, const unsigned char* bytes, size_t count) {
    SampleRowBytes(p, bytes, count);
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
    size_t index = p.streamParts.empty() ? p.order.LastIndex() : p.streamParts.front().listIndex;
    for (const StreamPart& part : p.streamParts)
        if (part.streamStart <= heard) index = part.listIndex;
    return index;
}

void RememberMove(Player& p, uint64_t place) {
    ForgetOldParts(p);
    if (p.streamParts.empty()) return;
    StreamPart part = p.streamParts.back();
    // A move drops what was read but not heard: parts that began there are
    // never heard.
    while (p.streamParts.size() > 1 && p.streamParts.back().streamStart >= p.streamWritten) p.streamParts.pop_back();
    part.streamStart = p.streamWritten;
    part.fileOffset = place;
    p.streamParts.push_back(std::move(part));
}

FilePlace ShownPlace(const Player& p) { return PlaceInFile(p.streamParts, p.video.ShownStart(), p.streamWritten); }

FilePlace HeardPlace(const Player& p) { return PlaceInFile(p.streamParts, StreamHeard(p), p.streamWritten); }

void TellTitleNow(Player& p) { p.titleWanted = true; }

void FollowShownPicture(Player& p) {
    ForgetOldParts(p);
    const FilePlace place = ShownPlace(p);
    if (place.part && place.part->opening != p.shownOpening) {
        p.shownOpening = place.part->opening;
        TellTitleNow(p);
    }
    if (!p.stripSaysWaiting) ShowPath(p);
}

namespace {

// The later of two tick counts, which may have wrapped around.
Uint32 Later(Uint32 a, Uint32 b) { return Sint32(a - b) > 0 ? a : b; }

}  // namespace

std::optional<Uint32> PartialPictureAt(const Player& p) {
    if (p.paused || p.video.Paused() || !p.video.PartialPictureWaiting()) return std::nullopt;
    if (!p.reading) return p.nextPictureAt;
    if (p.wantingBytesSince == 0) return std::nullopt;
    Uint32 at = p.wantingBytesSince + kPartialAfterMs;
    if (p.partialShownAt != 0) at = Later(at, p.partialShownAt + kPartialAfterMs);
    return Later(at, p.nextPictureAt);
}

bool PicturesLeft(const Player& p) {
    return p.video.PictureReady() || (!p.reading && p.video.PartialPictureWaiting());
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

namespace {

// The room both queues have. The video queue holds what the sound may hold
// and a picture besides (SizeVideoQueue), so it has less room than the
// audio queue only when the window's pictures have fallen behind by more
// than that: they are passed over, whole, as they are when more than a few
// wait. A render takes every whole picture each cycle, which leaves the
// queue less than a picture besides the sound's bytes: it never gets here.
unsigned int RoomInBothQueues(Player& p) {
    const unsigned int audioRoom = p.audio.FreeSpace();
    while (p.video.FreeSpace() < audioRoom && p.video.PictureReady()) p.video.SkipPicture();
    return std::min(audioRoom, p.video.FreeSpace());
}

// The reading stopped with the queues full; true: reading goes on.
bool QueuesFull(Player& p) {
    p.wantingBytesSince = 0;
    return true;
}

// The reading stopped for want of bytes; true: reading goes on.
bool WantBytes(Player& p) {
    if (p.wantingBytesSince == 0) p.wantingBytesSince = std::max<Uint32>(SDL_GetTicks(), 1);
    return true;
}

}  // namespace

std::optional<Message> SizeVideoQueue(DataVideo& video, const DataAudio& audio) {
    return video.SizeQueue(audio.QueueStorageBytes() + audio.DeviceHoldBytes());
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
// the video queue the same bytes in the same order, no piece larger than
// both have room for. The free-space test and the write are locked
// separately; that is sound because the device thread only ever enlarges
// the free space in between. The queue is filled to its last byte of room
// whenever the reader has the bytes, so that it is as full after a top-up as
// the same bytes would leave it however they came. A new file is handed over
// only while there is room for a chunk; between files, while the walk has
// yet to list the next one, nothing is read. When it stops for want of bytes
// it notes since when, for the partial picture. Returns false when play has
// reached the end of the list.
bool TopUp(Player& p) {
    static unsigned char piece[kPieceBytes];  // main thread only
    p.waitingForData = false;
    for (;;) {
        const unsigned int room = RoomInBothQueues(p);
        if (p.fileState == Player::FileState::None) {
            if (room < kTopUpBytes) return QueuesFull(p);
            const Turn turn = HandOverNextFile(p);
            if (turn == Turn::NotYet) return WantBytes(p);
            if (turn != Turn::Path) return false;
        }
        if (room == 0) return QueuesFull(p);
        const ReadAhead::Taken taken = p.reader.Take(piece, std::min(room, kPieceBytes));
        if (taken.event == ReadAhead::Event::Nothing) {
            p.waitingForData = true;
            return WantBytes(p);
        }
        Follow(p, taken, piece);
    }
}

void StopReading(Player& p) {
    p.reading = false;
    p.audio.FinishPlayback();
}

std::string ShownPath(const Player& p) {
    const FilePlace place = ShownPlace(p);
    const std::string& path = place.part ? place.part->path : p.path;
    return path == Flist::kStandardInput ? kStandardInputShown : path;
}

void ShowPath(Player& p) { p.video.setFilename(ShownPath(p).c_str()); }

Turn PickFirstFile(Player& p) {
    p.waitingForData = false;
    if (!ResumeSearched(p)) return Turn::NotYet;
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

void SayLastItemReached(Player& p) {
    Say(Message::LastItemReached);
    if (p.order.OnlyEndsListed()) Say(Message::EndsLeftOut, {Counted(p.list.size(), "file", "files")});
}

bool ReadOn(Player& p) {
    if (p.reading && !TopUp(p)) StopReading(p);
    return p.reading;
}

bool QueueEmptiedAtTheEnd(const Player& p) { return !p.reading && p.audio.UsedSpace() == 0; }

bool FollowRowWidth(Player& p, RowBytes when) {
    DataVideo& video = p.video;
    if (!p.rowWidthPending || video.RowMode() != RowWidthMode::Auto) {
        p.rowWidthPending = false;
        // A width that nothing will bring holds the pictures up no longer.
        if (video.RowWidthAwaited()) video.SetFoundRecord(0);
        return true;
    }
    // The bytes the reader holds ahead follow those taken, for the moment.
    // They are counted on each look and copied once, when the width is found.
    const size_t taken = p.rowSampleBytes;
    bool complete = p.fileState != Player::FileState::Open;
    size_t held = 0;
    if (taken < kRowFinderBytes && !complete) held = p.reader.Held(kRowFinderBytes - taken, complete);
    const bool awaited = when == RowBytes::AsSoonAsAwaited && video.RowWidthAwaited();
    if (taken + held < kRowFinderBytes && !complete && !awaited) return false;
    bool endsThere = false;
    const size_t peeked = held > 0 ? p.reader.Peek(p.rowSample.data() + taken, held, endsThere) : 0;
    FindRowWidth(p, taken + peeked);
    return true;
}

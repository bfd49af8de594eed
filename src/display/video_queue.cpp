/*
 * Keeps a byte ring and its entropy levels in step, so that every successful write, read or flush
 * acts on both, and counts every byte written so that Start, the stream place of the oldest byte,
 * is that count less the bytes queued. MakeRing must run before MakeLevels, because the levels are
 * built with a reference to the ring. Width marks are used oldest first: NextPictureBytes and
 * PicturesIn stop pictures at the next marked file start, and TakeDueMark gives a mark up once the
 * front has reached it and its record is set.
 */
#include "video_queue.h"

#include <algorithm>

VideoQueue::~VideoQueue() {
    delete fifo;
    delete levels;
}

bool VideoQueue::MakeRing(unsigned int capacity) {
    fifo = new Fifo(capacity);
    return fifo->Capacity() != 0;
}

bool VideoQueue::MakeLevels() {
    levels = new EntropyLevelQueue(*fifo);
    return levels->Allocated();
}

std::optional<Message> VideoQueue::Remake(uint32_t capacity) {
    delete levels;
    levels = nullptr;
    // The levels are deleted first because they were made with a reference to the ring; when
    // ReAlloc fails they stay null.
    if (fifo->ReAlloc(capacity) != 0) return Message::NoVideoQueue;
    levels = new EntropyLevelQueue(*fifo);
    if (!levels->Allocated()) return Message::NoVideoQueue;
    return std::nullopt;
}

bool VideoQueue::Grow(uint32_t capacity) {
    // The ring only grows when it is smaller than asked, but the levels are grown either way.
    if (fifo->Capacity() < capacity && !fifo->Grow(capacity)) return false;
    return levels->Grow();
}

int VideoQueue::Write(const void* source, unsigned int length) {
    const int written = fifo->Write(source, length);
    // Only a write that went in moves the levels and the count, so a refused write leaves Start
    // where it was.
    if (written > 0) {
        levels->Add(length);
        streamWritten += length;
    }
    return written;
}

void VideoQueue::Read(void* destination, unsigned int& length) {
    fifo->Read(destination, length);
    // The levels take the count the ring actually gave, which Read may have made shorter.
    levels->Take(static_cast<const unsigned char*>(destination), length);
}

void VideoQueue::ReadLevels(unsigned char* destination, unsigned int& length) {
    fifo->Read(destination, length);
    levels->TakeLevels(destination, length);
}

void VideoQueue::Flush() {
    fifo->Flush();
    levels->Flush();
    // The ring is now empty, so Start equals streamWritten and every mark lies at the front.
    for (WidthMark& mark : marks) mark.at = streamWritten;
}

void VideoQueue::StartAt(uint64_t place) {
    streamWritten = place;
    Flush();
}

void VideoQueue::MarkFileStart() {
    // A file that ends before any of its bytes are written leaves a mark at the same place, and
    // the newer one replaces it.
    if (!marks.empty() && marks.back().at == streamWritten) marks.pop_back();
    marks.push_back(WidthMark{streamWritten, 0, false});
}

bool VideoQueue::SetFoundRecord(size_t recordBytes) {
    for (WidthMark& mark : marks) {
        if (mark.found) continue;
        mark.record = recordBytes;
        mark.found = true;
        return true;
    }
    return false;
}

bool VideoQueue::WidthAwaited() const {
    return !marks.empty() && !marks.front().found && marks.front().at <= Start();
}

bool VideoQueue::TakeDueMark(size_t& recordBytes) {
    if (marks.empty() || !marks.front().found || marks.front().at > Start()) return false;
    recordBytes = marks.front().record;
    marks.pop_front();
    return true;
}

unsigned int VideoQueue::NextPictureBytes(uint32_t frameBytes) const {
    // For example, with frameBytes 1000 and the mark 300 bytes past the front, the picture takes
    // 300.
    if (marks.empty() || marks.front().at <= Start()) return frameBytes;
    return unsigned(std::min<uint64_t>(frameBytes, marks.front().at - Start()));
}

unsigned int VideoQueue::PicturesIn(uint64_t usable, uint32_t frameBytes) const {
    if (marks.empty()) return unsigned(usable / frameBytes);
    const WidthMark& mark = marks.front();
    // A mark at the front still waiting for its record holds back every picture.
    if (mark.at <= Start()) return mark.found ? unsigned(usable / frameBytes) : 0;
    const uint64_t before = mark.at - Start();
    if (usable < before) return unsigned(usable / frameBytes);
    // Rounds up: with 2500 bytes before the mark and frameBytes 1000 this gives 3, the last being
    // 500; with usable 4000 and the record found, 1500 remain past it and one more is counted, 4.
    const unsigned int upToTheMark = unsigned((before + frameBytes - 1) / frameBytes);
    return upToTheMark + (mark.found && usable - before >= frameBytes ? 1 : 0);
}

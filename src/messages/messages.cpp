#include "messages.h"

#include <unistd.h>

#include <cstdio>
#include <deque>
#include <mutex>

const MessageRow& FindMessage(Message id) {
    for (const MessageRow& row : kMessageRows)
        if (row.id == id) return row;
    // Only a Message added without its row gets here; it must not pass unseen.
    static const MessageRow missing{id, Stream::Err, "noisebox: a message without a text", ""};
    return missing;
}

namespace {

// Replaces each {NAME} in text by the next value, or by NAME once the values
// have run out.
std::string fillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string line;
    auto value = values.begin();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t open = text.find('{', at);
        const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) {
            line += text.substr(at);
            break;
        }
        line += text.substr(at, open - at);
        line += value != values.end() ? *value++ : text.substr(open + 1, close - open - 1);
        at = close + 1;
    }
    return line;
}

}  // namespace

std::string ComposeMessage(Message id, std::initializer_list<std::string_view> values) {
    return fillPlaceholders(FindMessage(id).text, values);
}

std::string MessageShownText(const MessageRow& row) { return fillPlaceholders(row.text, {}); }

std::string Counted(unsigned long long count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

namespace {

std::FILE* StreamOf(Stream stream) { return stream == Stream::Out ? stdout : stderr; }
std::FILE* StreamOf(Message id) { return StreamOf(FindMessage(id).stream); }
// Whether the stream's descriptor is a terminal. Asked of the descriptor,
// not of the stream: stdio's stderr may be a filter without one of its own
// (quiet_sound_libraries.h), which writes to descriptor 2.
bool IsATerminal(Stream stream) { return isatty(stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO) == 1; }

// Every line goes out here, with one call on its stream, flushed; whole,
// even when a value holds a NUL byte (a line of a list of paths).
void Write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// The lines kept while pictures hold a terminal.
constexpr size_t kMostHeldLines = 1000;
struct HeldLine {
    Stream stream;
    std::string text;
};
struct HeldLines {
    std::mutex lock;
    // Whether each stream (by Stream's value) was a terminal when the hold
    // began.
    bool held[2] = {false, false};
    std::deque<HeldLine> lines;
    size_t count = 0;
    std::string last;
};
// Never destroyed: the scanner thread, which the program leaves running at
// its end, may say a line while the process exits, after the static objects
// have been destroyed.
HeldLines& Held() {
    static HeldLines& held = *new HeldLines;
    return held;
}

// Keeps the line when lines are held and its stream is a terminal.
bool Kept(Stream stream, const std::string& line) {
    HeldLines& held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    if (!held.held[int(stream)]) return false;
    if (held.lines.size() == kMostHeldLines) held.lines.pop_front();
    held.lines.push_back({stream, line});
    held.last = line;
    ++held.count;
    return true;
}

}  // namespace

void Say(Message id, std::initializer_list<std::string_view> values) {
    const std::string line = ComposeMessage(id, values);
    const Stream stream = FindMessage(id).stream;
    if (!Kept(stream, line)) Write(StreamOf(stream), line + "\n");
}

void HoldTerminalLines() {
    HeldLines& held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    for (Stream stream : {Stream::Out, Stream::Err}) held.held[int(stream)] = IsATerminal(stream);
}

void ReleaseTerminalLines() {
    HeldLines& held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    for (const HeldLine& line : held.lines) Write(StreamOf(line.stream), line.text + "\n");
    held.lines.clear();
    held.held[int(Stream::Out)] = held.held[int(Stream::Err)] = false;
}

std::string LastHeldLine(size_t& count) {
    HeldLines& held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    count = held.count;
    return held.last;
}

size_t SayInPlace(Message id, std::initializer_list<std::string_view> values, size_t shown) {
    std::FILE* stream = StreamOf(id);
    const std::string text = ComposeMessage(id, values);
    if (!IsATerminal(FindMessage(id).stream)) {
        Write(stream, text + "\n");
        return 0;
    }
    // Spaces cover what is left of a longer text shown before.
    Write(stream, "\r" + text + std::string(shown > text.size() ? shown - text.size() : 0, ' '));
    return text.size();
}

void ClearInPlace(Message id, size_t shown) {
    if (shown > 0) Write(StreamOf(id), "\r" + std::string(shown, ' ') + "\r");
}

#include "messages.h"

#include <unistd.h>

#include <cstdio>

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

std::FILE* StreamOf(Message id) { return FindMessage(id).stream == Stream::Out ? stdout : stderr; }

// Every line goes out here, with one call on its stream, flushed; whole,
// even when a value holds a NUL byte (a line of a list of paths).
void Write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

void Say(Message id, std::initializer_list<std::string_view> values) {
    Write(StreamOf(id), ComposeMessage(id, values) + "\n");
}

size_t SayInPlace(Message id, std::initializer_list<std::string_view> values, size_t shown) {
    std::FILE* stream = StreamOf(id);
    const std::string text = ComposeMessage(id, values);
    if (isatty(fileno(stream)) != 1) {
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

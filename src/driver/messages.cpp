#include "messages.h"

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

void Say(Message id, std::initializer_list<std::string_view> values) {
    std::FILE* stream = FindMessage(id).stream == Stream::Out ? stdout : stderr;
    const std::string line = ComposeMessage(id, values) + "\n";
    std::fputs(line.c_str(), stream);
    std::fflush(stream);
}

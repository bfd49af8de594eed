#include "doc_tables.h"

#include "command_line.h"
#include "key_table.h"
#include "messages.h"

namespace doc_tables {

namespace {

// Text that roff shows as it is: backslashes and minus signs escaped, and a
// line that would begin with a control character made safe.
std::string roffText(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\') escaped += "\\e";
        else if (c == '-') escaped += "\\-";
        else escaped += c;
    }
    if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\'')) escaped.insert(0, "\\&");
    return escaped;
}

// A message's text in bold with its {PLACEHOLDERS} in italics.
std::string roffMessageText(const std::string& text) {
    std::string line = "\\fB";
    for (size_t at = 0; at < text.size();) {
        const size_t open = text.find('{', at);
        const size_t close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) {
            line += roffText(text.substr(at));
            break;
        }
        line += roffText(text.substr(at, open - at));
        line += "\\fI" + roffText(text.substr(open + 1, close - open - 1)) + "\\fB";
        at = close + 1;
    }
    return line + "\\fR";
}

std::string roffItem(const std::string& tag, const std::string& body) {
    return ".TP\n" + tag + "\n" + body + "\n";
}

std::string streamName(Stream stream) { return stream == Stream::Out ? "standard output" : "standard error"; }

}  // namespace

std::string RoffOptions() {
    std::string roff;
    for (const OptionRow& row : kOptionRows)
        roff += roffItem(".B " + roffText(OptionNames(row)), roffText(HelpMeaning(row.meaning)));
    return roff;
}

std::string RoffKeys() {
    std::string roff;
    for (const KeyRow& row : kKeyRows)
        roff += roffItem(".B " + roffText(row.name), roffText(HelpMeaning(row.meaning)));
    return roff;
}

std::string RoffMessages() {
    std::string roff;
    for (const MessageRow& row : kMessageRows) {
        roff += roffItem(roffMessageText(row.text), "(" + streamName(row.stream) + ") " + roffText(row.meaning));
    }
    return roff;
}

std::vector<std::string> MarkdownOptionRows() {
    std::vector<std::string> rows;
    for (const OptionRow& row : kOptionRows)
        rows.push_back("| `" + OptionNames(row) + "` | " + HelpMeaning(row.meaning) + " |");
    return rows;
}

std::vector<std::string> MarkdownKeyRows() {
    std::vector<std::string> rows;
    for (const KeyRow& row : kKeyRows)
        rows.push_back(std::string("| ") + row.name + " | " + HelpMeaning(row.meaning) + " |");
    return rows;
}

std::vector<std::string> MarkdownMessageRows() {
    std::vector<std::string> rows;
    for (const MessageRow& row : kMessageRows) {
        rows.push_back("| `" + MessageShownText(row) + "` | " + streamName(row.stream) + " | " + row.meaning + " |");
    }
    return rows;
}

}  // namespace doc_tables

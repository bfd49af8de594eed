/*
 * Turns the constant option, key and message tables into documentation text. Roff output is made
 * of roffItem paragraphs whose text passes through roffText, with message texts going through
 * roffMessageText so that placeholders show in italics. The Markdown rows use the raw meanings
 * with no escaping. BashCompletion fills a caller-given template by plain text replacement. Option
 * rows with no apply entry still appear in the roff and Markdown option lists, but not in the
 * completion or the config-name list.
 */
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
    // A leading '.' or '\'' would make roff read the line as a request, so a zero-width \& goes in
    // front. For example, ".a-b" becomes "\&.a\-b".
    if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\'')) escaped.insert(0, "\\&");
    return escaped;
}

// A message's text in bold with its {PLACEHOLDERS} in italics.
std::string roffMessageText(const std::string& text) {
    std::string line = "\\fB";
    // Each pass copies the text up to the next {...} pair, then the name inside it in italics,
    // then switches back to bold. Example: "cannot open {FILE}" gives "\fBcannot open
    // \fIFILE\fB\fR".
    for (size_t at = 0; at < text.size();) {
        const size_t open = text.find('{', at);
        // When there is no '{', close is also npos, so the single check below covers both a
        // missing '{' and an unmatched one.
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

// .TP starts a tagged paragraph: the next line is the tag, and the line after it is the indented
// body.
std::string roffItem(const std::string& tag, const std::string& body) {
    return ".TP\n" + tag + "\n" + body + "\n";
}

// Any stream other than Out is named standard error.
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
        // The tag carries roffMessageText's own font switches, so it needs no .B.
        roff += roffItem(roffMessageText(row.text), "(" + streamName(row.stream) + ") " + roffText(row.meaning));
    }
    return roff;
}

std::string RoffConfigNames() {
    std::vector<std::string> names;
    // Only rows that are applied and allowed in the config file are listed.
    for (const OptionRow& row : kOptionRows)
        if (row.apply && row.place == OptionPlace::CommandLineAndConfig) names.push_back(roffText(row.longName));
    std::string roff;
    for (size_t i = 0; i < names.size(); ++i)
        roff += ".BR " + names[i] + (i + 1 == names.size() ? " .\n" : " ,\n");
    return roff;
}

namespace {

void replaceAll(std::string& text, const std::string& name, const std::string& value) {
    // The search resumes after the inserted value, so a value that contains the name is not
    // replaced again.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
}

// "-f|--format": an option's names as a case pattern.
std::string casePattern(const OptionRow& row) {
    std::string pattern;
    if (row.shortName) pattern = std::string("-") + row.shortName;
    // With only a long name, the pattern has no leading bar, for example "--format".
    if (row.longName) pattern += (pattern.empty() ? "--" : "|--") + std::string(row.longName);
    return pattern;
}

// What completion offers for an option's value, as a case branch's body.
std::string valueCompletion(const OptionRow& row) {
    const std::string completes = row.completes;
    if (completes == "{files}") return "_noisebox_files \"$cur\"; return ;;";
    if (completes.empty()) return "return ;;";  // a number, or any text: nothing to offer
    // Otherwise HelpMeaning's text for the key becomes the word list: "wav, ogg" becomes
    // words='wav ogg'.
    std::string words = HelpMeaning(completes);
    replaceAll(words, ", ", " ");
    return "words='" + words + "' ;;";
}

}  // namespace

std::string BashCompletion(std::string templateText) {
    std::string longOptions, optionWords, valueCases;
    for (const OptionRow& row : kOptionRows) {
        if (!row.apply) continue;
        if (row.longName) longOptions += (longOptions.empty() ? "--" : " --") + std::string(row.longName);
        if (row.shortName) optionWords += (optionWords.empty() ? "-" : " -") + std::string(1, row.shortName);
        if (row.valueName) valueCases += "        " + casePattern(row) + ") " + valueCompletion(row) + "\n";
    }
    // Short names come first, then all long options.
    optionWords += " " + longOptions;
    replaceAll(templateText, "@LONG_OPTIONS@", longOptions);
    replaceAll(templateText, "@OPTION_WORDS@", optionWords);
    // The marker is matched together with its newline because each case line ends with its own
    // newline.
    replaceAll(templateText, "@VALUE_CASES@\n", valueCases);
    return templateText;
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
        // Shows MessageShownText rather than the raw text with its braces.
        rows.push_back("| `" + MessageShownText(row) + "` | " + streamName(row.stream) + " | " + row.meaning + " |");
    }
    return rows;
}

}  // namespace doc_tables

// The tables of options, keys and messages, and the documents that show
// them: the user's guide (docs/guide.md) must hold every row as the table gives it (the rows that
// `make_docs readme` prints), and --help every option and key. A row added to
// a table and not to the guide fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "doc_tables.h"
#include "key_table.h"
#include "messages.h"

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool holdsLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Whether `rows` stand in `text` as one table of their own: in their order,
// right under its header line, with no further row after them (a row left
// behind when a table's row changed would otherwise stay in the guide).
bool holdsWholeTable(const std::string& text, const std::vector<std::string>& rows) {
    std::string block;
    for (const std::string& row : rows) block += row + "\n";
    const size_t at = text.find("\n" + block);  // the newline ending the line above
    if (at == std::string::npos || at == 0) return false;
    const size_t above = text.rfind('\n', at - 1) + 1;  // npos + 1 is 0, the first line
    const size_t after = at + 1 + block.size();
    return text.compare(above, 4, "|---") == 0 && (after >= text.size() || text[after] != '|');
}

// The meaning the help gives beside `names`: the rest of the entry's first
// line and every further line indented past an entry's two spaces, joined
// by single spaces; "" when no entry starts with those names.
std::string helpMeaning(const std::string& help, const std::string& names) {
    const std::string start = "\n  " + names;
    size_t at = help.find(start + " ");
    if (at == std::string::npos) at = help.find(start + "\n");
    if (at == std::string::npos) return "";
    std::istringstream lines(help.substr(at + start.size()));
    std::string line, words, word;
    std::getline(lines, line);
    std::string entry = line;
    while (std::getline(lines, line) && line.rfind("   ", 0) == 0) entry += " " + line;
    std::istringstream split(entry);
    while (split >> word) words += (words.empty() ? "" : " ") + word;
    return words;
}

}  // namespace

TEST(Documents, GuideShowsEveryOptionKeyAndMessageRow) {
    const std::string guide = readText(GUIDE_PATH);
    ASSERT_FALSE(guide.empty());
    for (const auto& rows :
         {doc_tables::MarkdownOptionRows(), doc_tables::MarkdownKeyRows(), doc_tables::MarkdownMessageRows()}) {
        for (const std::string& row : rows) EXPECT_TRUE(holdsLine(guide, row)) << "missing from docs/guide.md:\n" << row;
        EXPECT_TRUE(holdsWholeTable(guide, rows))
            << "the guide's table beginning with this row is not the table's rows alone, in its order:\n"
            << rows.front();
    }
}

// Each option and key has an entry of its own that gives its whole meaning,
// wrapped as GNU tools' help is, so that no line is wider than an 80-column
// terminal.
TEST(Documents, HelpShowsEveryOptionAndKeyWhole) {
    const std::string help = HelpText();
    for (const OptionRow& row : kOptionRows) EXPECT_EQ(helpMeaning(help, OptionNames(row)), HelpMeaning(row.meaning));
    for (const KeyRow& row : kKeyRows) EXPECT_EQ(helpMeaning(help, row.name), HelpMeaning(row.meaning));
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// The user's guide lists the options a config file takes, as backquoted names
// between "may stand there:" and the next sentence: the table's
// CommandLineAndConfig rows, each once, and no other.
TEST(Documents, GuideNamesTheOptionsTheConfigFileTakes) {
    const std::string guide = readText(GUIDE_PATH);
    const std::string start = "Only the options that say how to play may stand there:";
    const size_t from = guide.find(start);
    ASSERT_NE(from, std::string::npos);
    const std::string sentence = guide.substr(from, guide.find(". ", from) - from);
    std::set<std::string> named;
    for (size_t open = sentence.find('`'); open != std::string::npos; open = sentence.find('`', open + 1)) {
        const size_t close = sentence.find('`', open + 1);
        const std::string name = sentence.substr(open + 1, close - open - 1);
        if (name.front() != '-') {
            EXPECT_TRUE(named.insert(name).second) << name << " twice";
        }
        open = close;
    }
    std::set<std::string> taken;
    for (const OptionRow& row : kOptionRows)
        if (row.apply && row.place == OptionPlace::CommandLineAndConfig) taken.insert(row.longName);
    EXPECT_EQ(named, taken);
}

// The tables' texts name what other tables hold through placeholders: each
// must be one the help fills in, or the user reads "{formats}".
TEST(Documents, EveryPlaceholderInTheTablesTextsIsFilledIn) {
    for (const OptionRow& row : kOptionRows) {
        EXPECT_EQ(HelpMeaning(row.meaning).find('{'), std::string::npos) << OptionNames(row);
        EXPECT_EQ(HelpMeaning(row.accepts).find('{'), std::string::npos) << OptionNames(row);
    }
    for (const KeyRow& row : kKeyRows) EXPECT_EQ(HelpMeaning(row.meaning).find('{'), std::string::npos) << row.name;
}

TEST(KeyTable, EachKeyActsThroughOneRowAndOtherKeysFindNone) {
    std::set<int> bound;
    for (const KeyRow& row : kKeyRows)
        for (SDLKey key : row.keys) {
            if (key == SDLK_UNKNOWN) continue;
            EXPECT_TRUE(bound.insert(key).second) << "key " << key << " is in two rows";
            EXPECT_EQ(FindKeyRow(key), &row) << row.name;
        }
    for (SDLKey other : {SDLK_a, SDLK_x, SDLK_ESCAPE, SDLK_UNKNOWN}) EXPECT_EQ(FindKeyRow(other), nullptr) << other;
}

TEST(MessageCatalogue, EachMessageHasOneRow) {
    std::set<Message> seen;
    for (const MessageRow& row : kMessageRows) {
        EXPECT_TRUE(seen.insert(row.id).second) << row.text;
        EXPECT_EQ(&FindMessage(row.id), &row) << row.text;
    }
}

TEST(MessageCatalogue, ComposesTextsWithTheirValues) {
    struct Row {
        const char* name;
        Message id;
        std::initializer_list<std::string_view> values;
        std::string line;
    };
    const Row rows[] = {
        {"no placeholder", Message::LastItemReached, {}, "last item reached"},
        {"one value", Message::CouldNotOpenFile, {"/a b/c"}, "couldnt open file /a b/c, trying again"},
        {"a value that holds braces stays as it is", Message::CouldNotOpenFile, {"/x/{PATH}"},
         "couldnt open file /x/{PATH}, trying again"},
        {"two values in order", Message::CannotWalk, {"/nope", "No such file or directory"},
         "noisebox: cannot walk /nope: No such file or directory"},
        {"values missing: the names stay", Message::CannotWalk, {"/nope"}, "noisebox: cannot walk /nope: REASON"},
        {"an empty value", Message::UnknownOption, {""}, "noisebox: unknown option "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ComposeMessage(row.id, row.values), row.line);
    }
}

// The tables of options, keys and messages, and the documents that show
// them: the README must hold every row as the table gives it (the rows that
// `make_docs readme` prints), and --help every option and key. A row added to
// a table and not to the README fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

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

}  // namespace

TEST(Documents, ReadmeShowsEveryOptionKeyAndMessageRow) {
    const std::string readme = readText(README_PATH);
    ASSERT_FALSE(readme.empty());
    for (const auto& rows :
         {doc_tables::MarkdownOptionRows(), doc_tables::MarkdownKeyRows(), doc_tables::MarkdownMessageRows()}) {
        for (const std::string& row : rows) EXPECT_TRUE(holdsLine(readme, row)) << "missing from README.md:\n" << row;
    }
}

TEST(Documents, HelpShowsEveryOptionAndKeyOnALineOfItsOwn) {
    const std::string help = HelpText();
    for (const OptionRow& row : kOptionRows) {
        const std::string names = OptionNames(row);
        const size_t at = help.find("\n  " + names + " ");
        ASSERT_NE(at, std::string::npos) << names;
        const std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
        EXPECT_EQ(line.substr(line.size() - std::string(row.meaning).size()), row.meaning) << line;
    }
    for (const KeyRow& row : kKeyRows) {
        const std::string name = row.name;
        const size_t at = help.find("\n  " + name + " ");
        ASSERT_NE(at, std::string::npos) << name;
        const std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
        EXPECT_EQ(line.substr(line.size() - std::string(row.meaning).size()), row.meaning) << line;
    }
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

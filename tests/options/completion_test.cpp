// The bash completion the build makes from the option table, run by bash
// itself: the script is sourced, the function `complete` names for noisebox
// is called with COMP_WORDS and COMP_CWORD as bash sets them when Tab is
// pressed (bash makes "=" a word of its own, as COMP_WORDBREAKS holds it),
// and what it offers is compared, sorted, with each row. Paths are completed
// in a folder of three names.
#include "command_line.h"
#include "process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// A word for bash, quoted.
std::string bashWord(const std::string& word) {
    std::string text = "'";
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

struct Row {
    std::vector<std::string> words;  // as bash splits the line; the last is the word being completed
    std::string offered;             // sorted, a space between
};

// One bash run for every row: each prints what the function offers, sorted,
// on a line of its own.
std::vector<std::string> complete(const std::string& folder, const std::vector<Row>& rows) {
    std::string script = "cd " + bashWord(folder) + " || exit 1\n"
                         "source " + bashWord(COMPLETION_SCRIPT) + " || exit 1\n"
                         "registered=$(complete -p noisebox) || exit 1\n"
                         "function=${registered#*-F }; function=${function%% *}\n";
    for (const Row& row : rows) {
        std::string words, line;
        for (const std::string& word : row.words) {
            words += bashWord(word) + " ";
            line += (line.empty() ? "" : " ") + word;
        }
        script += "COMP_WORDS=(" + words + "); COMP_CWORD=" + std::to_string(row.words.size() - 1) +
                  "; COMP_LINE=" + bashWord(line) + "; COMP_POINT=${#COMP_LINE}; COMPREPLY=()\n"
                  "\"$function\" noisebox \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
                  "printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort | paste -sd ' '\n";
    }
    const CommandResult result = runCommand({"bash", "--norc", "--noprofile", "-c", script});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::vector<std::string> lines;
    std::istringstream out(result.out);
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
}

TEST(BashCompletion, OffersOptionsTheirValuesAndPaths) {
    TempDir folder;
    writeFile(folder / "song.wav", "");
    writeFile(folder / "-odd", "");
    ASSERT_EQ(mkdir((folder / "sub").c_str(), 0755), 0);
    std::string everyOption;
    std::vector<std::string> options;
    for (const OptionRow& row : kOptionRows) {
        if (!row.apply) continue;
        if (row.shortName) options.push_back(std::string("-") + row.shortName);
        if (row.longName) options.push_back(std::string("--") + row.longName);
    }
    std::sort(options.begin(), options.end());
    for (const std::string& option : options) everyOption += (everyOption.empty() ? "" : " ") + option;
    const std::string files = "-odd song.wav sub";
    const std::vector<Row> rows = {
        {{"noisebox", "--sty"}, "--style"},
        {{"noisebox", "--style", ""}, "bits class entropy gray pairs rgb rgbx"},
        {{"noisebox", "a", "--style", "e"}, "entropy"},
        {{"noisebox", "--lay", ""}, "hilbert rows"},
        {{"noisebox", "--layout", "="}, "hilbert rows"},
        {{"noisebox", "--format", "=", "FL"}, "FLOAT64_BE FLOAT64_LE FLOAT_BE FLOAT_LE"},
        {{"noisebox", "--format=FLOAT_"}, "--format=FLOAT_BE --format=FLOAT_LE"},
        {{"noisebox", "-f", "u1"}, "u16_be u16_le"},
        {{"noisebox", "-xf", "S1"}, "S16_BE S16_LE"},
        {{"noisebox", "--width", ""}, "auto"},
        {{"noisebox", "--display", ""}, "none terminal window"},
        {{"noisebox", "--volume", ""}, ""},
        {{"noisebox", "--n"}, "--no-config --null"},
        {{"noisebox", "-"}, everyOption},
        {{"noisebox", "s"}, "song.wav sub"},
        {{"noisebox", "-x", ""}, files},
        {{"noisebox", "--record", "s"}, "song.wav sub"},
        {{"noisebox", "--config", ""}, files},
        {{"noisebox", "--", "-"}, "-odd"},
        {{"noisebox", "--s", ""}, files},  // a start of several names names no option
    };
    const std::vector<std::string> offered = complete(folder.path(), rows);
    ASSERT_EQ(offered.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string line;
        for (const std::string& word : rows[i].words) line += word + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(offered[i], rows[i].offered);
    }
}

}  // namespace

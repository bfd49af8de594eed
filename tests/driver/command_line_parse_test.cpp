// How the command line is taken apart: options before, between and after the
// paths, values within or after their option, "--" ending the options, and
// the values each option keeps.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts a program name first, as argv[0] from main would be, so every test argument is read as an
// option or a path. The pointers stay valid because `arguments` outlives the call.
CommandLine parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "noisebox");
    return ParseCommandLine(int(arguments.size()), arguments.data());
}

TEST(ParseCommandLine, TakesOptionsAnywhereBeforeDoubleDashAndPathsInOrder) {
    // "-f u8" takes its value from the next argument and "-c1" from the same one. "--rate=22050"
    // takes its value after the '='. After "--", both "-x" and "--volume" are kept as paths.
    const CommandLine line = parse({"a", "-f", "u8", "b", "--rate=22050", "-c1", "--", "-x", "--volume"});
    EXPECT_EQ(line.request, Request::Play);
    EXPECT_EQ(line.options.paths, (std::vector<std::string>{"a", "b", "-x", "--volume"}));
    EXPECT_EQ(line.options.format, "U8");
    EXPECT_EQ(line.options.rate, 22050);
    EXPECT_EQ(line.options.channels, 1);
    EXPECT_FALSE(line.options.oneFileSystem);
}

TEST(ParseCommandLine, KeepsEachOptionsValue) {
    // The format "u8" comes back as "U8" and the style "CLASS" as "class". "640x480" splits into
    // width and height. A lone "-" is kept as a path.
    const CommandLine line = parse({"-x", "--volume", "40", "--style", "CLASS", "--record", "out.wav", "--render",
                                    "out.mkv", "--seconds", "2.5", "--size", "640x480", "-"});
    ASSERT_EQ(line.request, Request::Play);
    EXPECT_TRUE(line.options.oneFileSystem);
    EXPECT_EQ(line.options.volume, 40);
    EXPECT_EQ(line.options.style, "class");
    EXPECT_EQ(line.options.record, "out.wav");
    EXPECT_EQ(line.options.render, "out.mkv");
    EXPECT_DOUBLE_EQ(line.options.seconds, 2.5);
    EXPECT_EQ(line.options.width, 640);
    EXPECT_EQ(line.options.height, 480);
    EXPECT_EQ(line.options.paths, std::vector<std::string>{"-"});
}

// Each list of paths keeps its place among the paths: the count of paths
// given before it.
TEST(ParseCommandLine, ListsOfPathsKeepTheirPlacesAmongThePaths) {
    // "first" comes before any path, so its place is 0. "--files-from=-" follows the paths "a" and
    // "-", so its place is 2. The "-0" at the end still sets nullSeparated.
    const CommandLine line = parse({"--files-from", "first", "a", "-", "--files-from=-", "b", "-0"});
    ASSERT_EQ(line.request, Request::Play);
    EXPECT_EQ(line.options.paths, (std::vector<std::string>{"a", "-", "b"}));
    ASSERT_EQ(line.options.lists.size(), 2u);
    EXPECT_EQ(line.options.lists[0].file, "first");
    EXPECT_EQ(line.options.lists[0].before, 0u);
    EXPECT_EQ(line.options.lists[1].file, "-");
    EXPECT_EQ(line.options.lists[1].before, 2u);
    EXPECT_TRUE(line.options.nullSeparated);
    EXPECT_FALSE(parse({}).options.nullSeparated);
}

TEST(ParseCommandLine, DefaultsAreTheClassicSound) {
    const CommandLine line = parse({});
    EXPECT_EQ(line.request, Request::Play);
    EXPECT_TRUE(line.options.paths.empty());
    EXPECT_EQ(line.options.format, "S16_BE");
    EXPECT_EQ(line.options.channels, 2);
    EXPECT_EQ(line.options.rate, 44100);
    EXPECT_EQ(line.options.volume, 100);
    EXPECT_EQ(line.options.style, "rgbx");
    EXPECT_EQ(line.options.width, 480);
    EXPECT_EQ(line.options.height, 240);
}

TEST(ParseCommandLine, StopsAtTheFirstRefusal) {
    struct Row {
        std::vector<const char*> arguments;
        Request request;
        std::string option, value;
    };
    // In the last row, "--seconds" without "--render" is not reported; the unknown option is. In
    // "-r --help", the argument after "-r" is taken as its value. In "-xv", the whole argument is
    // named as unknown.
    const Row rows[] = {
        {{"--help", "--bogus"}, Request::Help, "", ""},
        {{"--bogus", "--help"}, Request::UnknownOption, "--bogus", ""},
        {{"-xv"}, Request::UnknownOption, "-xv", ""},
        {{"--rate=1", "--bogus"}, Request::BadValue, "--rate", "1"},
        {{"-r", "--help"}, Request::BadValue, "-r", "--help"},
        {{"dir", "--size"}, Request::MissingValue, "--size", ""},
        {{"--record", "x.mp3", "--bogus"}, Request::BadValue, "--record", "x.mp3"},
        {{"--seconds", "5", "dir"}, Request::WithoutItsOption, "--seconds", ""},
        {{"--seconds=5", "--bogus"}, Request::UnknownOption, "--bogus", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.front());
        const CommandLine line = parse(row.arguments);
        EXPECT_EQ(line.request, row.request);
        // A help request carries no option or value, so only the request is checked for it.
        if (row.request == Request::Help) continue;
        EXPECT_EQ(line.option, row.option);
        EXPECT_EQ(line.value, row.value);
    }
}

}  // namespace

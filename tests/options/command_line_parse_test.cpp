// How the command line is taken apart: options before, between and after the
// paths, values within or after their option, long names by their starts,
// short flags together, "--" ending the options, and the values each option
// keeps.
#include "command_line.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Puts "noisebox" in front as the program's name, since ParseCommandLine reads its arguments as
// main receives them, with the first word skipped. The vector is taken by value, so a row's own
// list keeps its words, and its pointers stay valid for the whole call.
CommandLine parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "noisebox");
    return ParseCommandLine(int(arguments.size()), arguments.data());
}

TEST(ParseCommandLine, TakesOptionsAnywhereBeforeDoubleDashAndPathsInOrder) {
    // Traced: "-f u8" gives a value after its option, "--rate=22050" within it, "-c1" a short flag
    // with its value attached. Every word after "--" is a path even when it starts with a dash, so
    // "-x" there leaves oneFileSystem false. The format is kept upper-cased: "u8" becomes "U8".
    const CommandLine line = parse({"a", "-f", "u8", "b", "--rate=22050", "-c1", "--", "-x", "--volume"});
    EXPECT_EQ(line.request, Request::Play);
    EXPECT_EQ(line.options.paths, (std::vector<std::string>{"a", "b", "-x", "--volume"}));
    EXPECT_EQ(line.options.format, "U8");
    EXPECT_EQ(line.options.rate, 22050);
    EXPECT_EQ(line.options.channels, 1);
    EXPECT_FALSE(line.options.oneFileSystem);
}

TEST(ParseCommandLine, KeepsEachOptionsValue) {
    // Style and layout are kept lower-cased ("CLASS" becomes "class", "Hilbert" becomes
    // "hilbert"), the opposite of the format. "--size 640x480" is split into width and height, and
    // -y gives ExistingFile::Replace. A lone "-" is taken as a path, not as an option.
    const CommandLine line = parse({"-x", "--volume", "40", "--style", "CLASS", "--record", "out.wav", "--render",
                                    "out.mkv", "--seconds", "2.5", "--size", "640x480", "-H", "-a", "-y", "--layout=Hilbert", "-"});
    ASSERT_EQ(line.request, Request::Play);
    EXPECT_TRUE(line.options.oneFileSystem);
    EXPECT_TRUE(line.options.followPathLinks);
    EXPECT_TRUE(line.options.all);
    EXPECT_EQ(line.options.existingFiles, ExistingFile::Replace);
    EXPECT_EQ(line.options.volume, 40);
    EXPECT_EQ(line.options.style, "class");
    EXPECT_EQ(line.options.layout, "hilbert");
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
    // Traced: "--files-from first" comes before any path, so before is 0. "a" and "-" are then
    // paths. "--files-from=-" follows those two, so before is 2, and "b" is the third path.
    const CommandLine line = parse({"--files-from", "first", "a", "-", "--files-from=-", "b", "-0"});
    ASSERT_EQ(line.request, Request::Play);
    EXPECT_EQ(line.options.paths, (std::vector<std::string>{"a", "-", "b"}));
    ASSERT_EQ(line.options.lists.size(), 2u);
    EXPECT_EQ(line.options.lists[0].file, "first");
    EXPECT_EQ(line.options.lists[0].before, 0u);
    EXPECT_EQ(line.options.lists[1].file, "-");
    EXPECT_EQ(line.options.lists[1].before, 2u);
    EXPECT_TRUE(line.options.nullSeparated);
    // The empty line shows that nullSeparated is false by default, so the true above comes from
    // "-0".
    EXPECT_FALSE(parse({}).options.nullSeparated);
}

// What a parse came to, in a few words: the refusal, or what differs from
// the defaults among the options these rows give.
std::string Summary(const CommandLine& line) {
    // A refusal is summed up by the fields it fills (option, candidates, value, needs), so a row's
    // text also checks that the right field was set. The default arm catches every other Request,
    // so a new kind of refusal still gives a summary.
    switch (line.request) {
    case Request::UnknownOption:
        return "unknown " + line.option;
    case Request::AmbiguousOption:
        return "ambiguous " + line.option + ": " + line.candidates;
    case Request::MissingValue:
        return "missing " + line.option;
    case Request::BadValue:
        return "bad " + line.option + " " + line.value;
    case Request::WithoutItsOption:
        return line.option + " without " + line.needs;
    case Request::Help:
        return "help";
    case Request::Play:
        break;
    default:
        return "another refusal";
    }
    const PlayOptions& options = line.options;
    std::string summary;
    // Each part is appended only when set, with one space before every part but the first, so a
    // parse that keeps all the defaults sums up to "".
    auto add = [&](bool set, const std::string& text) {
        if (set) summary += (summary.empty() ? "" : " ") + text;
    };
    // The order of these calls fixes the order of words in each row's text, whatever the order on
    // the command line: "-axfU8" gives "format=U8 -a -x".
    add(options.format != "S16_BE", "format=" + options.format);
    add(options.style != "rgbx", "style=" + options.style);
    add(options.all, "-a");
    add(options.oneFileSystem, "-x");
    add(options.followPathLinks, "-H");
    add(options.nullSeparated, "-0");
    add(!options.lists.empty(), "lists=" + std::to_string(options.lists.size()));
    add(!options.record.empty(), "record=" + options.record);
    add(!options.render.empty(), "render=" + options.render);
    add(!line.configFile.empty(), "config=" + line.configFile);
    add(line.noConfig, "no-config");
    std::string paths;
    // Paths are joined with commas, so a path such as "-a" after "--" shows apart from the flag
    // "-a".
    for (const std::string& path : options.paths) paths += (paths.empty() ? "" : ",") + path;
    add(!paths.empty(), "paths=" + paths);
    return summary;
}

// The forms getopt_long reads, and what it refuses, each row parsed twice
// in a row to show that no parse leaves anything behind for the next (a
// refusal in the middle of "-xv" among them).
TEST(ParseCommandLine, ReadsTheFormsOfGetoptLong) {
    struct Row {
        std::vector<const char*> arguments;
        std::string summary;
    };
    // Among the rows: "-axfU8" sets two flags, and then f takes the rest of the word as its value.
    // "--rec" is a start of one name only, so it is accepted, while "--s" and "--re" are refused
    // with every name they could be. A value after "=" on a flag, as in "--map=yes", is refused as
    // unknown with the whole word. "--rat" and "-xf" are refused as missing a value, named by the
    // full option. "-h" wins over the "--bogus" after it.
    const Row rows[] = {
        {{"--form", "U8"}, "format=U8"},
        {{"--form=u8", "a"}, "format=U8 paths=a"},
        {{"-ax"}, "-a -x"},
        {{"-axfU8"}, "format=U8 -a -x"},
        {{"-Hxf", "u8", "a"}, "format=U8 -x -H paths=a"},
        {{"--dereference", "--one"}, "-x -H"},
        {{"--sty", "gray", "--", "-a", "--help"}, "style=gray paths=-a,--help"},
        {{"-", "b", "--all", "c"}, "-a paths=-,b,c"},
        {{"--s", "1"}, "ambiguous --s: --style, --sort, --seconds or --size"},
        {{"--re=x.wav"}, "ambiguous --re: --resume, --record or --render"},
        {{"--rec", "x.wav"}, "record=x.wav"},
        {{"--map=yes"}, "unknown --map=yes"},
        {{"--ma=yes"}, "unknown --ma=yes"},
        {{"-x=1"}, "unknown -x=1"},
        {{"-xv"}, "unknown -xv"},
        {{"--=x"}, "unknown --=x"},
        {{"--rat"}, "missing --rate"},
        {{"-xf"}, "missing -f"},
        {{"--form=S12"}, "bad --format S12"},
        {{"-0", "a"}, "-0 without --files-from"},
        {{"--nu"}, "--null without --files-from"},
        {{"--null", "--files-from", "list"}, "-0 lists=1"},
        {{"--sec", "2"}, "--seconds without --render"},
        {{"--config"}, "missing --config"},
        {{"--no-config", "--conf", "a.conf"}, "config=a.conf"},
        {{"--config=a.conf", "--no-c"}, "config=a.conf no-config"},
        {{"-h", "--bogus"}, "help"},
    };
    // The second pass runs every row after a different row than in the first pass. Any state a
    // parse left behind would therefore change a summary in one of the two passes.
    for (int pass = 0; pass < 2; ++pass)
        for (const Row& row : rows) {
            // The expected summary names the row in a failure's message.
            SCOPED_TRACE(row.summary);
            EXPECT_EQ(Summary(parse(row.arguments)), row.summary);
        }
}

TEST(ParseCommandLine, DefaultsAreTheClassicSound) {
    // Only the program's name is given, so every value below is a default.
    const CommandLine line = parse({});
    EXPECT_EQ(line.request, Request::Play);
    EXPECT_TRUE(line.options.paths.empty());
    EXPECT_EQ(line.options.format, "S16_BE");
    EXPECT_EQ(line.options.channels, 2);
    EXPECT_EQ(line.options.rate, 44100);
    EXPECT_EQ(line.options.volume, 100);
    EXPECT_EQ(line.options.style, "rgbx");
    EXPECT_EQ(line.options.layout, "rows");
    EXPECT_EQ(line.options.width, 480);
    EXPECT_EQ(line.options.height, 240);
    EXPECT_FALSE(line.options.followPathLinks);
    EXPECT_FALSE(line.options.all);
    EXPECT_EQ(line.options.existingFiles, ExistingFile::Refuse);
    EXPECT_EQ(line.options.display, DisplayChoice::Automatic);
}

// --size takes W x H from 100 x 100 to 7680 x 4320, an 8K screen's.
TEST(ParseCommandLine, SizeTakesAnyWidthAndHeightInTheRange) {
    struct Row {
        const char* value;
        Request request;
        int width, height;
    };
    // Each bound is tried on both sides, one step apart: 99 and 7681 wide, 99 and 4321 high. An
    // upper-case X is accepted. A refused size leaves width and height at the 480x240 default, and
    // so does a word that is not a size, has a side missing or has a third part.
    const Row rows[] = {
        {"100x100", Request::Play, 100, 100},     {"7680x4320", Request::Play, 7680, 4320},
        {"1920X1080", Request::Play, 1920, 1080}, {"1280x720", Request::Play, 1280, 720},
        {"99x100", Request::BadValue, 480, 240},  {"100x99", Request::BadValue, 480, 240},
        {"7681x4320", Request::BadValue, 480, 240}, {"7680x4321", Request::BadValue, 480, 240},
        {"0x0", Request::BadValue, 480, 240},     {"100000x10", Request::BadValue, 480, 240},
        {"abc", Request::BadValue, 480, 240},     {"1280x", Request::BadValue, 480, 240},
        {"x720", Request::BadValue, 480, 240},    {"1280x720x1", Request::BadValue, 480, 240},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const CommandLine line = parse({"--size", row.value});
        EXPECT_EQ(line.request, row.request);
        EXPECT_EQ(line.options.width, row.width);
        EXPECT_EQ(line.options.height, row.height);
        // The refusal's accepts text names the range and gives the default as an example.
        if (row.request == Request::BadValue) EXPECT_EQ(line.accepts, "a size from 100x100 to 7680x4320, such as 480x240");
    }
}

TEST(ParseCommandLine, DisplayTakesWindowTerminalOrNone) {
    struct Row {
        const char* value;
        Request request;
        DisplayChoice display;
    };
    // The value is read without regard to case ("NONE"). An empty value is refused, and a refusal
    // leaves display at Automatic.
    const Row rows[] = {
        {"window", Request::Play, DisplayChoice::Window},
        {"terminal", Request::Play, DisplayChoice::Terminal},
        {"NONE", Request::Play, DisplayChoice::None},
        {"tty", Request::BadValue, DisplayChoice::Automatic},
        {"", Request::BadValue, DisplayChoice::Automatic},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const CommandLine line = parse({"--display", row.value});
        EXPECT_EQ(line.request, row.request);
        EXPECT_EQ(line.options.display, row.display);
    }
}

TEST(ParseCommandLine, StopsAtTheFirstRefusal) {
    struct Row {
        std::vector<const char*> arguments;
        Request request;
        std::string option, value;
    };
    // Rows: "-r --help" takes the next word as -r's value even though it starts with dashes, and
    // then refuses it as a rate. "--seconds 5 dir" reads to the end before refusing --seconds for
    // the lack of --render. With "--seconds=5 --bogus", the unknown option is told instead, so the
    // check for a missing --render comes only after the whole line has been read. 0.0009 and
    // 86400.5 fall just outside the range of seconds.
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
        {{"--seconds", "0.0009"}, Request::BadValue, "--seconds", "0.0009"},
        {{"--seconds", "86400.5"}, Request::BadValue, "--seconds", "86400.5"},
        {{"-y=1"}, Request::UnknownOption, "-y=1", ""},
        {{"--style", "sepia", "--bogus"}, Request::BadValue, "--style", "sepia"},
        {{"--layout=spiral", "--bogus"}, Request::BadValue, "--layout", "spiral"},
        {{"-f", "S12", "--bogus"}, Request::BadValue, "-f", "S12"},
    };
    for (const Row& row : rows) {
        // The first argument names the row in a failure's message.
        SCOPED_TRACE(row.arguments.front());
        const CommandLine line = parse(row.arguments);
        EXPECT_EQ(line.request, row.request);
        // A Help row has no option or value to compare.
        if (row.request == Request::Help) continue;
        EXPECT_EQ(line.option, row.option);
        EXPECT_EQ(line.value, row.value);
    }
}

// --width takes 1 to the window's width (--size's, before or after it), or
// auto; a refusal names the value and the range; the hilbert layout, which
// has no rows, refuses it.
TEST(ParseCommandLine, WidthTakesOneToTheWindowsWidthOrAuto) {
    struct Row {
        std::vector<const char*> arguments;
        Request request;
        int rowWidth;
        bool found;
        std::string value, accepts;
    };
    // 480 is the default window's width, since these rows give no --size except where a row says
    // so.
    const std::string upTo480 = "a number from 1 to 480 (the window's width), or auto";
    // "--width 700 --size 800x600" is accepted, so the width is checked against the final size
    // after every option is read. "AUTO" leaves rowWidth at 0 and sets rowWidthFound. A refused
    // value leaves rowWidth at 0. With the hilbert layout the width is still parsed (101, or
    // found) before the run is refused.
    const Row rows[] = {
        {{"--width", "101"}, Request::Play, 101, false, "", ""},
        {{"--width=1"}, Request::Play, 1, false, "", ""},
        {{"--width", "480"}, Request::Play, 480, false, "", ""},
        {{"--width", "AUTO"}, Request::Play, 0, true, "", ""},
        {{"--width", "700", "--size", "800x600"}, Request::Play, 700, false, "", ""},
        {{"--width", "0"}, Request::BadValue, 0, false, "0", upTo480},
        {{"--width", "-3"}, Request::BadValue, 0, false, "-3", upTo480},
        {{"--width", "481"}, Request::BadValue, 0, false, "481", upTo480},
        {{"--width", "100000"}, Request::BadValue, 0, false, "100000", upTo480},
        {{"--width", "abc"}, Request::BadValue, 0, false, "abc", upTo480},
        {{"--size", "200x100", "--width", "201"}, Request::BadValue, 0, false, "201",
         "a number from 1 to 200 (the window's width), or auto"},
        {{"--width", "101", "--layout", "hilbert"}, Request::WithoutItsOption, 101, false, "", ""},
        {{"--layout", "hilbert", "--width", "auto"}, Request::WithoutItsOption, 0, true, "", ""},
    };
    for (const Row& row : rows) {
        // Shows the first two words; a row of one word adds nothing for the second.
        SCOPED_TRACE(std::string(row.arguments[0]) + " " + (row.arguments.size() > 1 ? row.arguments[1] : ""));
        const CommandLine line = parse(row.arguments);
        EXPECT_EQ(line.request, row.request);
        EXPECT_EQ(line.options.rowWidth, row.rowWidth);
        EXPECT_EQ(line.options.rowWidthFound, row.found);
        if (row.request == Request::BadValue) {
            EXPECT_EQ(line.option, "--width");
            EXPECT_EQ(line.value, row.value);
            EXPECT_EQ(line.accepts, row.accepts);
        }
        if (row.request == Request::WithoutItsOption) {
            EXPECT_EQ(line.option, "--width");
            // needs is a C string, so it is compared by its text with EXPECT_STREQ.
            EXPECT_STREQ(line.needs, "--layout rows");
        }
    }
    // "--width" as the last word has no value to take.
    EXPECT_EQ(parse({"--width"}).request, Request::MissingValue);
}

TEST(ParseCommandLine, SecondsGoFromAMillisecondToADay) {
    // Both ends of the range are accepted, 0.001 and 86400, and so is the exponent form "1e-3".
    // std::stod of the same text gives the value expected.
    for (const char* seconds : {"0.001", "86400", "1e-3"}) {
        SCOPED_TRACE(seconds);
        const CommandLine line = parse({"--render", "out.mkv", "--seconds", seconds});
        EXPECT_EQ(line.request, Request::Play);
        EXPECT_DOUBLE_EQ(line.options.seconds, std::stod(seconds));
    }
}

// --render's and --record's files that are there already (anything under the
// name, a dangling link too) refuse the run, each named, unless -y is given.
// The help's placeholders are filled from the tables and the defaults;
// anything else in braces, or a brace left open, stays as it is written.
TEST(HelpMeaning, FillsEachPlaceholderFromItsTable) {
    struct Row {
        const char* text;
        const char* filled;
    };
    // An unknown name in braces ("{nothing}") and a brace left open ("{formats") come back as
    // written. The empty text comes back empty.
    const Row rows[] = {
        {"one of {layouts}", "one of rows, hilbert"},
        {"{styles}", "rgbx, rgb, gray, class, entropy, bits, pairs"},
        {"(default {default-format}), {default-channels} at {default-rate} Hz, {default-volume}%",
         "(default S16_BE), 2 at 44100 Hz, 100%"},
        {"{default-style} {default-layout} {default-size}", "rgbx rows 480x240"},
        {"({format-cycle})", "(S16_BE ... FLOAT_BE)"},
        {"{displays}", "window, terminal, none"},
        {"{nothing} {formats", "{nothing} {formats"},
        {"", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(HelpMeaning(row.text), row.filled) << row.text;
    // Only the two ends of the list of formats are checked: its first 12 characters, "S8, U8,
    // S16_", and its last 15, ", MU_LAW, A_LAW".
    const std::string formats = HelpMeaning("{formats}");
    EXPECT_EQ(formats.substr(0, 12), "S8, U8, S16_");
    EXPECT_EQ(formats.substr(formats.size() - 15), ", MU_LAW, A_LAW");
}

TEST(RefuseFilesThatExist, NamesEachFileThereUnlessToldToReplace) {
    testing_support::TempDir dir;
    // Three things take a name: a regular file, a folder, and a link to "nowhere", which is never
    // made, so the link dangles.
    const std::string taken = dir / "taken.mkv", folder = dir / "folder.wav", link = dir / "link.wav";
    testing_support::writeFile(taken, "kept");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), link.c_str()), 0);
    // These two names are never made, so nothing is there under them.
    const std::string free = dir / "free.mkv", freeSound = dir / "free.wav";
    struct Row {
        const char* name;
        std::vector<const char*> arguments;
        std::vector<std::string> existing;
    };
    // In "both there", --record comes before --render on the command line, yet the render's file
    // is named first. "--overwrite" gives the same result as -y, and it works before the options
    // it covers too.
    const Row rows[] = {
        {"free names", {"--render", free.c_str(), "--record", freeSound.c_str()}, {}},
        {"a render's file there", {"--render", taken.c_str(), "--record", freeSound.c_str()}, {taken}},
        {"both there", {"--record", link.c_str(), "--render", taken.c_str()}, {taken, link}},
        {"a folder there", {"--record", folder.c_str()}, {folder}},
        {"both there, with -y", {"--record", link.c_str(), "--render", taken.c_str(), "-y"}, {}},
        {"-y before them", {"--overwrite", "--render", taken.c_str()}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Not const, since RefuseFilesThatExist changes the parsed line in place.
        CommandLine line = parse(row.arguments);
        // The parse alone never looks at the file system: every row is Play until
        // RefuseFilesThatExist runs.
        ASSERT_EQ(line.request, Request::Play);
        RefuseFilesThatExist(line);
        EXPECT_EQ(line.request, row.existing.empty() ? Request::Play : Request::FileExists);
        EXPECT_EQ(line.existingFiles, row.existing);
    }
}

}  // namespace

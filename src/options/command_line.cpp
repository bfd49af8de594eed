#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <getopt.h>
#include <sys/stat.h>

#include "config_file.h"
#include "key_table.h"
#include "named_rows.h"
#include "picture_layout.h"
#include "picture_style.h"
#include "play_limits.h"
#include "sample_format.h"
#include "messages.h"
#include "window_size.h"
#include "new_file.h"

namespace {

// Help entries: two spaces, the names padded to kNameColumn, the meaning.
constexpr size_t kNameColumn = 24;
constexpr size_t kMeaningColumn = kNameColumn + 2;
// The widest a help line gets, as in GNU tools' help: an 80-column terminal
// shows each line whole without reaching its last column.
constexpr size_t kHelpWidth = 79;

// Columns a UTF-8 text takes: one a character.
size_t Columns(std::string_view text) {
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// One entry of the help: the names, then the meaning from its column, its
// words wrapped within kHelpWidth on lines indented to that column. Names
// that reach the column have the meaning start on the next line.
std::string helpEntry(const std::string& names, std::string_view meaning) {
    std::string text = "  " + names;
    size_t lineStart = 0;
    if (text.size() + 1 > kMeaningColumn) {
        text += "\n";
        lineStart = text.size();
    }
    text.append(kMeaningColumn - (text.size() - lineStart), ' ');
    bool lineEmpty = true;  // nothing of the meaning on the line yet
    for (size_t start = 0; start < meaning.size();) {
        const size_t end = std::min(meaning.find(' ', start), meaning.size());
        const std::string_view word = meaning.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        if (!lineEmpty && Columns(std::string_view(text).substr(lineStart)) + 1 + Columns(word) > kHelpWidth) {
            text += "\n";
            lineStart = text.size();
            text.append(kMeaningColumn, ' ');
            lineEmpty = true;
        }
        if (!lineEmpty) text += ' ';
        text += word;
        lineEmpty = false;
    }
    return text + "\n";
}

// Where the pictures go, by --display's names.
struct DisplayChoiceRow {
    const char* name;
    DisplayChoice choice;
};
constexpr DisplayChoiceRow kDisplayChoices[] = {
    {"window", DisplayChoice::Window}, {"terminal", DisplayChoice::Terminal}, {"none", DisplayChoice::None}};

// A whole decimal number within [low, high], nothing before or after it.
bool ParseNumber(std::string_view text, int low, int high, int& number) {
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
    number = parsed;
    return true;
}

bool ParseNumber(std::string_view text, NumberRange range, int& number) {
    return ParseNumber(text, range.lowest, range.highest, number);
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return upper;
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

}  // namespace

namespace option_values {

bool Help(CommandLine& line, std::string_view) {
    line.request = Request::Help;
    return true;
}

bool Version(CommandLine& line, std::string_view) {
    line.request = Request::Version;
    return true;
}

bool Config(CommandLine& line, std::string_view value) {
    if (value.empty()) return false;
    line.configFile = value;
    line.noConfig = false;
    return true;
}

bool NoConfig(CommandLine& line, std::string_view) {
    line.noConfig = true;
    return true;
}

bool OneFileSystem(CommandLine& line, std::string_view) {
    line.options.oneFileSystem = true;
    return true;
}

// Each list takes its place among the paths given so far.
bool FilesFrom(CommandLine& line, std::string_view value) {
    if (value.empty()) return false;
    line.options.lists.push_back(PathList{std::string(value), line.options.paths.size()});
    return true;
}

bool NullSeparated(CommandLine& line, std::string_view) {
    line.options.nullSeparated = true;
    return true;
}

bool FollowPathLinks(CommandLine& line, std::string_view) {
    line.options.followPathLinks = true;
    return true;
}

bool All(CommandLine& line, std::string_view) {
    line.options.all = true;
    return true;
}

bool Sort(CommandLine& line, std::string_view) {
    line.options.sort = true;
    return true;
}

bool Resume(CommandLine& line, std::string_view) {
    line.options.resume = true;
    return true;
}

bool Overwrite(CommandLine& line, std::string_view) {
    line.options.existingFiles = ExistingFile::Replace;
    return true;
}

bool Map(CommandLine& line, std::string_view) {
    line.options.map = true;
    return true;
}

// Checked once the whole line is read: its range is the window's width,
// which --size may give after it.
bool Width(CommandLine& line, std::string_view value) {
    line.rowWidth = value;
    return true;
}

bool KeepOpen(CommandLine& line, std::string_view) {
    line.options.keepOpen = true;
    return true;
}

// The names a value may take are matched in any case and kept as the table
// writes them: sample formats in upper case, the rest in lower case.
bool Format(CommandLine& line, std::string_view value) {
    const SampleFormat* format = FindSampleFormat(UpperCase(value));
    if (format) line.options.format = format->name;
    return format;
}

bool Channels(CommandLine& line, std::string_view value) {
    return ParseNumber(value, kChannelCounts, line.options.channels);
}

bool Rate(CommandLine& line, std::string_view value) { return ParseNumber(value, kSampleRates, line.options.rate); }

bool Volume(CommandLine& line, std::string_view value) {
    return ParseNumber(value, kVolumePercents, line.options.volume);
}

bool Style(CommandLine& line, std::string_view value) {
    const PictureStyleRow* row = FindNamedRow(kPictureStyleRows, LowerCase(value));
    if (row) line.options.style = row->name;
    return row;
}

bool Layout(CommandLine& line, std::string_view value) {
    const PictureLayoutRow* row = FindNamedRow(kPictureLayoutRows, LowerCase(value));
    if (row) line.options.layout = row->name;
    return row;
}

bool Display(CommandLine& line, std::string_view value) {
    const DisplayChoiceRow* row = FindNamedRow(kDisplayChoices, LowerCase(value));
    if (row) line.options.display = row->choice;
    return row;
}

// The kinds the sound file writer makes (sound_file_writer.h), told before
// play starts rather than once the recording would begin.
bool Record(CommandLine& line, std::string_view value) {
    line.options.record = value;
    const std::string extension = LowerCaseExtension(line.options.record);
    return extension == ".wav" || extension == ".flac";
}

// The kinds the video file writer makes (video_file_writer.h), likewise.
bool Render(CommandLine& line, std::string_view value) {
    line.options.render = value;
    const std::string extension = LowerCaseExtension(line.options.render);
    return extension == ".mkv" || extension == ".mp4";
}

// Seconds as a decimal number: "90", "2.5".
bool Seconds(CommandLine& line, std::string_view value) {
    const std::string text(value);
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || errno != 0 || *end != '\0' || !(seconds >= kShortestRenderSeconds) ||
        seconds > kLongestRenderSeconds)
        return false;
    line.options.seconds = seconds;
    return true;
}

// "WxH", within the pictures' range.
bool Size(CommandLine& line, std::string_view value) {
    const size_t by = value.find_first_of("xX");
    if (by == std::string_view::npos) return false;
    int width = 0, height = 0;
    if (!ParseNumber(value.substr(0, by), kSmallestWindow.width, kLargestWindow.width, width) ||
        !ParseNumber(value.substr(by + 1), kSmallestWindow.height, kLargestWindow.height, height))
        return false;
    line.options.width = width;
    line.options.height = height;
    return true;
}

bool HasRender(const PlayOptions& options) { return !options.render.empty(); }

bool HasListOfPaths(const PlayOptions& options) { return !options.lists.empty(); }

bool HasRowsLayout(const PlayOptions& options) { return options.layout == kPictureLayoutRows[0].name; }

}  // namespace option_values

std::string OptionNames(const OptionRow& row) {
    std::string names;
    if (row.shortName) names = std::string("-") + row.shortName;
    if (row.longName) names += (names.empty() ? "--" : ", --") + std::string(row.longName);
    if (row.valueName) names += std::string(" ") + row.valueName;
    return names;
}

const OptionRow* OptionNamed(std::string_view longName) {
    for (const OptionRow& row : kOptionRows)
        if (row.apply && row.longName && longName == row.longName) return &row;
    return nullptr;
}

namespace {

std::string RangeText(NumberRange range) {
    return std::to_string(range.lowest) + " to " + std::to_string(range.highest);
}

std::string SizeText(PictureSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// A number of seconds as few digits show it: "0.001", "86400".
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// What a placeholder of the help texts stands for; "" for none of them.
std::string FactNamed(std::string_view placeholder) {
    const PlayOptions defaults;
    const struct {
        const char* placeholder;
        std::string text;
    } facts[] = {
        {"{formats}", RowNames(kSampleFormats)},
        {"{styles}", RowNames(kPictureStyleRows)},
        {"{layouts}", RowNames(kPictureLayoutRows)},
        {"{displays}", RowNames(kDisplayChoices)},
        {"{format-cycle}", std::string(kFormatCycle[0]) + " ... " + kFormatCycle[std::size(kFormatCycle) - 1]},
        {"{default-format}", defaults.format},
        {"{default-channels}", std::to_string(defaults.channels)},
        {"{default-rate}", std::to_string(defaults.rate)},
        {"{default-volume}", std::to_string(defaults.volume)},
        {"{default-style}", defaults.style},
        {"{default-layout}", defaults.layout},
        {"{default-size}", std::to_string(defaults.width) + "x" + std::to_string(defaults.height)},
        {"{channel-range}", RangeText(kChannelCounts)},
        {"{rate-range}", RangeText(kSampleRates)},
        {"{volume-range}", RangeText(kVolumePercents)},
        {"{seconds-range}", SecondsText(kShortestRenderSeconds) + " to " + SecondsText(kLongestRenderSeconds)},
        {"{size-range}", SizeText(kSmallestWindow) + " to " + SizeText(kLargestWindow)},
        {"{narrowest-row}", std::to_string(kNarrowestRow)},
        {"{config-file}", kDefaultConfigFileShown},
        {"{smallest-width}", std::to_string(kSmallestWindow.width)},
        {"{smallest-height}", std::to_string(kSmallestWindow.height)},
        {"{largest-width}", std::to_string(kLargestWindow.width)},
        {"{largest-height}", std::to_string(kLargestWindow.height)},
    };
    for (const auto& fact : facts)
        if (placeholder == fact.placeholder) return fact.text;
    return "";
}

}  // namespace

std::string HelpMeaning(std::string_view text) {
    std::string filled;
    size_t start = 0;
    for (size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', start)) {
        const size_t close = text.find('}', open);
        if (close == std::string_view::npos) break;
        const std::string fact = FactNamed(text.substr(open, close + 1 - open));
        filled.append(text.substr(start, open - start));
        filled += fact.empty() ? text.substr(open, close + 1 - open) : std::string_view(fact);
        start = close + 1;
    }
    return filled.append(text.substr(start));
}

bool TakeOption(CommandLine& line, const OptionRow& row, const std::string& name, std::string_view value,
                int configLine) {
    line.given.push_back(GivenOption{&row, name, configLine});
    if (!row.apply(line, value)) {
        line.request = Request::BadValue;
        line.option = name;
        line.value = value;
        line.accepts = HelpMeaning(row.accepts);
        return false;
    }
    return line.request == Request::Play;
}

// ---- the command line, by getopt_long ----

namespace {

// getopt_long's tables, made from the option table: a short option's
// character is its value, and a long option without one takes a value past
// every character, by its row.
constexpr int kLongOnlyValues = 256;

int OptionValue(size_t rowIndex) {
    const OptionRow& row = kOptionRows[rowIndex];
    return row.shortName ? static_cast<unsigned char>(row.shortName) : kLongOnlyValues + int(rowIndex);
}

const OptionRow* RowOfValue(int value) {
    for (size_t i = 0; i < std::size(kOptionRows); ++i)
        if (kOptionRows[i].apply && OptionValue(i) == value) return &kOptionRows[i];
    return nullptr;
}

// "-" first: every argument that is no option comes back in its place (as
// option 1), so that paths and lists keep their order. ":" next: a missing
// value comes back as ':', told apart from an unknown option.
std::string ShortOptions() {
    std::string shortOptions = "-:";
    for (const OptionRow& row : kOptionRows) {
        if (!row.apply || !row.shortName) continue;
        shortOptions += row.shortName;
        if (row.valueName) shortOptions += ':';
    }
    return shortOptions;
}

std::vector<option> LongOptions() {
    std::vector<option> longOptions;
    for (size_t i = 0; i < std::size(kOptionRows); ++i) {
        const OptionRow& row = kOptionRows[i];
        if (!row.apply || !row.longName) continue;
        longOptions.push_back({row.longName, row.valueName ? required_argument : no_argument, nullptr, OptionValue(i)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    return longOptions;
}

// The long options whose names begin with `start`, "--style, --seconds or
// --size".
std::string LongNamesStartingWith(std::string_view start, size_t& count) {
    std::vector<std::string> names;
    for (const OptionRow& row : kOptionRows)
        if (row.apply && row.longName && std::string_view(row.longName).substr(0, start.size()) == start)
            names.push_back(std::string("--") + row.longName);
    count = names.size();
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

// What getopt_long refused in `argument`. A start of several long names is
// ambiguous; anything else (a name no option has, a flag given a value, an
// unknown letter among short flags) is the whole argument, unknown.
void RefuseArgument(CommandLine& line, std::string_view argument) {
    line.option = argument;
    line.request = Request::UnknownOption;
    if (argument.substr(0, 2) != "--") return;
    const std::string_view name = argument.substr(2, argument.find('=') - 2);
    size_t count = 0;
    const std::string candidates = LongNamesStartingWith(name, count);
    if (name.empty() || count < 2 || OptionNamed(name)) return;
    line.request = Request::AmbiguousOption;
    line.option = std::string("--") + std::string(name);
    line.candidates = candidates;
}

// The option as the messages name it: as the argument gives it, the long
// name whole ("--format" for "--form=U8").
std::string NameAsGiven(std::string_view argument, const OptionRow& row) {
    if (argument.substr(0, 2) == "--") return std::string("--") + row.longName;
    return std::string("-") + row.shortName;
}

}  // namespace

bool TakeArguments(CommandLine& line, int argc, const char* const* argv) {
    const std::string shortOptions = ShortOptions();
    const std::vector<option> longOptions = LongOptions();
    // 0 starts getopt afresh (glibc), so that each parse reads its own
    // arguments; and it says nothing itself, every refusal is said here.
    optind = 0;
    opterr = 0;
    // In "-" mode nothing is moved around in argv: the arguments stay as given.
    char* const* arguments = const_cast<char* const*>(argv);
    for (;;) {
        const int current = std::max(optind, 1);
        int found = getopt_long(argc, arguments, shortOptions.c_str(), longOptions.data(), nullptr);
        if (found == -1) break;
        const std::string_view argument = current < argc ? argv[current] : "";
        if (found == 1) {
            line.options.paths.emplace_back(optarg);
            continue;
        }
        if (found == '?') {
            RefuseArgument(line, argument);
            return false;
        }
        const OptionRow* row = RowOfValue(found == ':' ? optopt : found);
        if (!row) {
            RefuseArgument(line, argument);
            return false;
        }
        const std::string name = NameAsGiven(argument, *row);
        if (found == ':') {
            line.request = Request::MissingValue;
            line.option = name;
            line.accepts = HelpMeaning(row->accepts);
            return false;
        }
        if (!TakeOption(line, *row, name, row->valueName ? optarg : "", 0)) return false;
    }
    // After "--", every argument is a path.
    for (int i = optind; i < argc; ++i) line.options.paths.emplace_back(argv[i]);
    return true;
}

namespace {

// The last time the option of `row` was given; null when it was not.
const GivenOption* LastGiven(const CommandLine& line, const OptionRow* row) {
    for (auto given = line.given.rbegin(); given != line.given.rend(); ++given)
        if (given->row == row) return &*given;
    return nullptr;
}

void RefuseAt(CommandLine& line, const GivenOption& given, Request request) {
    line.request = request;
    line.option = given.name;
    line.refusedLine = given.configLine;
}

// --width: auto, or a whole number from the narrowest row to the window's width.
bool TakeRowWidth(CommandLine& line) {
    if (line.rowWidth.empty()) return true;
    if (LowerCase(line.rowWidth) == "auto") {
        line.options.rowWidthFound = true;
        return true;
    }
    if (ParseNumber(line.rowWidth, kNarrowestRow, line.options.width, line.options.rowWidth)) return true;
    RefuseAt(line, *LastGiven(line, OptionNamed("width")), Request::BadValue);
    line.value = line.rowWidth;
    line.accepts = "a number from " + std::to_string(kNarrowestRow) + " to " + std::to_string(line.options.width) +
                   " (the window's width), or auto";
    return false;
}

// The given option of a row that needs another, when the run lacks that
// other; null when it was not given, or needs nothing the run lacks.
const GivenOption* GivenWithoutWhatItNeeds(const CommandLine& line, const OptionRow& row) {
    if (!row.needs) return nullptr;
    const GivenOption* given = LastGiven(line, &row);
    return given && !row.hasWhatItNeeds(line.options) ? given : nullptr;
}

// A config file's option that means nothing beside the command line's (a
// width, where the command line asks for the hilbert layout) is left out, as
// if not given: the command line wins. Only --width can be such an option;
// the others that need one are the command line's alone.
void LeaveOutConfigOptionsWithoutTheirs(CommandLine& line) {
    const GivenOption* width = GivenWithoutWhatItNeeds(line, *OptionNamed("width"));
    if (!width || width->configLine == 0) return;
    line.rowWidth.clear();
}

// An option of the command line that means nothing without another:
// refused, rather than left without effect.
void RefuseOptionsWithoutTheirs(CommandLine& line) {
    for (const OptionRow& row : kOptionRows) {
        const GivenOption* given = GivenWithoutWhatItNeeds(line, row);
        if (!given || given->configLine > 0) continue;
        RefuseAt(line, *given, Request::WithoutItsOption);
        line.needs = row.needs;
        return;
    }
}

}  // namespace

void CheckOptionsTogether(CommandLine& line) {
    if (line.request != Request::Play) return;
    LeaveOutConfigOptionsWithoutTheirs(line);
    if (TakeRowWidth(line)) RefuseOptionsWithoutTheirs(line);
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    if (TakeArguments(line, argc, argv)) CheckOptionsTogether(line);
    return line;
}

void RefuseFilesThatExist(CommandLine& line) {
    if (line.request != Request::Play || line.options.existingFiles == ExistingFile::Replace) return;
    for (const std::string* file : {&line.options.render, &line.options.record}) {
        struct stat status;
        if (!file->empty() && lstat(file->c_str(), &status) == 0) line.existingFiles.push_back(*file);
    }
    if (!line.existingFiles.empty()) line.request = Request::FileExists;
}

std::string UsageLine() { return "Usage: noisebox [OPTION]... [--] [PATH]...\n"; }

std::string HelpText() {
    std::string text = UsageLine();
    text += HelpMeaning(
            "Plays the regular files at or below each PATH (default /), one after another,\n"
            "as sound and as pictures: the bytes as sound samples (by default 16-bit\n"
            "big-endian stereo at {default-rate} Hz) and as raw pixels. A directory given alone\n"
            "plays without its first and last files (-a plays them too); symbolic links\n"
            "are not followed (-H follows those given as a PATH).\n"
            "A PATH of - is standard input; a device named as a PATH plays too (a disk as\n"
            "a file of its size, a character device or a FIFO as a stream).\n"
            "The sound is loud: start with --volume 20 and raise it with the 0 key.\n"
            "\nOptions:\n");
    for (const OptionRow& row : kOptionRows) text += helpEntry(OptionNames(row), HelpMeaning(row.meaning));
    text += "\nKeys in the window:\n";
    for (const KeyRow& row : kKeyRows) text += helpEntry(row.name, HelpMeaning(row.meaning));
    text += "\nMessages, exit status, the config file and examples: man noisebox\n";
    return text;
}

std::string VersionLine() { return std::string("noisebox ") + NOISEBOX_VERSION + "\n"; }

namespace {

// Writes an answer on standard output: 0, or 1 after saying why it could not
// be written. The flush makes a full disk show here, not unseen at exit.
int PrintAnswer(const std::string& text) {
    errno = 0;
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    Say(Message::CannotWriteOutput, {std::strerror(errno)});
    return 1;
}

// A refusal of a config file's line: the file, the line and what is wrong,
// in one line.
int AnswerForConfigLine(const CommandLine& line) {
    const std::string file = line.configFileRead, number = std::to_string(line.refusedLine);
    switch (line.request) {
    case Request::UnknownOption:
        Say(Message::ConfigUnknownOption, {file, number, line.option});
        break;
    case Request::BadValue:
        Say(Message::ConfigBadValue, {file, number, line.option, line.accepts, line.value});
        break;
    case Request::MissingValue:
        Say(Message::ConfigMissingValue, {file, number, line.option, line.accepts});
        break;
    case Request::ValueNotTaken:
        Say(Message::ConfigValueNotTaken, {file, number, line.option});
        break;
    case Request::CommandLineOnly:
        Say(Message::ConfigCommandLineOnly, {file, number, line.option});
        break;
    case Request::NotText:
        Say(Message::ConfigNotText, {file, number, line.value});
        break;
    case Request::LineTooLong:
    default:  // only the requests above come from a config file's line
        Say(Message::ConfigLineTooLong, {file, number, line.value});
        break;
    }
    return 2;
}

}  // namespace

int AnswerWithoutPlaying(const CommandLine& line) {
    if (line.refusedLine > 0) return AnswerForConfigLine(line);
    switch (line.request) {
    case Request::Help:
        return PrintAnswer(HelpText());
    case Request::Version:
        return PrintAnswer(VersionLine());
    case Request::CannotReadConfig:
        Say(Message::CannotReadConfig, {line.configFileRead, line.reason});
        return 2;
    case Request::UnknownOption:
        Say(Message::UnknownOption, {line.option});
        break;
    case Request::AmbiguousOption:
        Say(Message::AmbiguousOption, {line.option, line.candidates});
        break;
    case Request::BadValue:
        Say(Message::BadOptionValue, {line.option, line.accepts, line.value});
        break;
    case Request::MissingValue:
        Say(Message::MissingOptionValue, {line.option, line.accepts});
        break;
    case Request::WithoutItsOption:
        Say(Message::OptionWithoutItsOption, {line.option, line.needs});
        break;
    case Request::FileExists:
        for (const std::string& file : line.existingFiles) Say(Message::FileExists, {file});
        break;
    case Request::ValueNotTaken:
    case Request::CommandLineOnly:
    case Request::NotText:
    case Request::LineTooLong:
        return AnswerForConfigLine(line);
    case Request::Play:
        return 0;
    }
    std::fputs(UsageLine().c_str(), stderr);
    return 2;
}

#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <sys/stat.h>

#include "key_table.h"
#include "named_rows.h"
#include "picture_layout.h"
#include "picture_style.h"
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

// "-" alone names a path; anything else that begins with "-" is an option.
bool looksLikeOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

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

// The row an argument names: "--name" or "--name=value" by its long name,
// "-n" or "-nVALUE" by its short name; null when none does. `value` is the
// part within the argument, and `inlineValue` whether there was one.
const OptionRow* FindOption(std::string_view argument, std::string_view& value, bool& inlineValue) {
    inlineValue = false;
    if (argument.substr(0, 2) == "--") {
        std::string_view name = argument.substr(2);
        const size_t equals = name.find('=');
        if (equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            inlineValue = true;
        }
        for (const OptionRow& row : kOptionRows)
            if (row.apply && row.longName && name == row.longName) return &row;
        return nullptr;
    }
    for (const OptionRow& row : kOptionRows) {
        if (!row.apply || row.shortName != argument[1]) continue;
        if (argument.size() > 2) {
            if (!row.valueName) return nullptr;  // "-xq": flags do not combine
            value = argument.substr(2);
            inlineValue = true;
        }
        return &row;
    }
    return nullptr;
}

// Takes the option at argv[i] (and its value, the next argument when not
// within it); false when the run is not to play, the reason in `line`.
bool TakeOption(CommandLine& line, int argc, const char* const* argv, int& i) {
    const std::string_view argument = argv[i];
    std::string_view value;
    bool inlineValue = false;
    const OptionRow* row = FindOption(argument, value, inlineValue);
    // The option as a person would name it: without the value given within it.
    line.option = argument.substr(0, argument[1] == '-' ? argument.find('=') : 2);
    if (!row || (inlineValue && !row->valueName)) {
        line.option = argument;
        line.request = Request::UnknownOption;
        return false;
    }
    if (row->valueName && !inlineValue) {
        if (i + 1 >= argc) {
            line.request = Request::MissingValue;
            line.accepts = HelpMeaning(row->accepts);
            return false;
        }
        value = argv[++i];
    }
    if (!row->apply(line, value)) {
        line.request = Request::BadValue;
        line.value = value;
        line.accepts = HelpMeaning(row->accepts);
        return false;
    }
    return line.request == Request::Play;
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

bool Channels(CommandLine& line, std::string_view value) { return ParseNumber(value, 1, 8, line.options.channels); }

bool Rate(CommandLine& line, std::string_view value) { return ParseNumber(value, 8000, 192000, line.options.rate); }

bool Volume(CommandLine& line, std::string_view value) { return ParseNumber(value, 0, 100, line.options.volume); }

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

// Seconds as a decimal number: "90", "2.5"; from a millisecond to a day.
bool Seconds(CommandLine& line, std::string_view value) {
    const std::string text(value);
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || errno != 0 || *end != '\0' || !(seconds >= 0.001) || seconds > 86400) return false;
    line.options.seconds = seconds;
    return true;
}

// "WxH", within the pictures' range.
bool Size(CommandLine& line, std::string_view value) {
    const size_t by = value.find_first_of("xX");
    if (by == std::string_view::npos) return false;
    int width = 0, height = 0;
    if (!ParseNumber(value.substr(0, by), kMinWidth, kMaxWidth, width) ||
        !ParseNumber(value.substr(by + 1), kMinHeight, kMaxHeight, height))
        return false;
    line.options.width = width;
    line.options.height = height;
    return true;
}

}  // namespace option_values

std::string OptionNames(const OptionRow& row) {
    std::string names;
    if (row.shortName) names = std::string("-") + row.shortName;
    if (row.longName) names += (names.empty() ? "--" : ", --") + std::string(row.longName);
    if (row.valueName) names += std::string(" ") + row.valueName;
    return names;
}

namespace {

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
        {"{smallest-size}", std::to_string(kMinWidth) + "x" + std::to_string(kMinHeight)},
        {"{largest-size}", std::to_string(kMaxWidth) + "x" + std::to_string(kMaxHeight)},
        {"{smallest-width}", std::to_string(kMinWidth)},
        {"{smallest-height}", std::to_string(kMinHeight)},
        {"{largest-width}", std::to_string(kMaxWidth)},
        {"{largest-height}", std::to_string(kMaxHeight)},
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

namespace {

// An option that means nothing without another: refused, rather than left
// without effect.
void RefuseOptionsWithoutTheirs(CommandLine& line) {
    if (line.options.seconds > 0 && line.options.render.empty()) {
        line.request = Request::WithoutItsOption;
        line.option = "--seconds";
        line.needs = "--render";
    }
    const bool rowsAsked = line.options.rowWidth > 0 || line.options.rowWidthFound;
    if (rowsAsked && line.options.layout != kPictureLayoutRows[0].name) {
        line.request = Request::WithoutItsOption;
        line.option = "--width";
        line.needs = "--layout rows";
    }
}

// --width: auto, or a whole number from 1 to the window's width.
bool TakeRowWidth(CommandLine& line) {
    if (line.rowWidth.empty()) return true;
    if (LowerCase(line.rowWidth) == "auto") {
        line.options.rowWidthFound = true;
        return true;
    }
    if (ParseNumber(line.rowWidth, 1, line.options.width, line.options.rowWidth)) return true;
    line.request = Request::BadValue;
    line.option = "--width";
    line.value = line.rowWidth;
    line.accepts = "a number from 1 to " + std::to_string(line.options.width) + " (the window's width), or auto";
    return false;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (optionsEnded || !looksLikeOption(argument)) {
            line.options.paths.emplace_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (!TakeOption(line, argc, argv, i)) {
            return line;
        }
    }
    if (TakeRowWidth(line)) RefuseOptionsWithoutTheirs(line);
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
    text += "Plays the regular files at or below each PATH (default /), one after another,\n"
            "as sound and as pictures: the bytes as sound samples (by default 16-bit\n"
            "big-endian stereo at 44100 Hz) and as raw pixels. A directory given alone\n"
            "plays without its first and last files (-a plays them too); symbolic links\n"
            "are not followed (-H follows those given as a PATH).\n"
            "A PATH of - is standard input; a device named as a PATH plays too (a disk as\n"
            "a file of its size, a character device or a FIFO as a stream).\n"
            "The sound is loud: start with --volume 20 and raise it with the 0 key.\n"
            "\nOptions:\n";
    for (const OptionRow& row : kOptionRows) text += helpEntry(OptionNames(row), HelpMeaning(row.meaning));
    text += "\nKeys in the window:\n";
    for (const KeyRow& row : kKeyRows) text += helpEntry(row.name, HelpMeaning(row.meaning));
    text += "\nMessages, exit status and examples: man noisebox\n";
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

}  // namespace

int AnswerWithoutPlaying(const CommandLine& line) {
    switch (line.request) {
    case Request::Help:
        return PrintAnswer(HelpText());
    case Request::Version:
        return PrintAnswer(VersionLine());
    case Request::UnknownOption:
        Say(Message::UnknownOption, {line.option});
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
    case Request::Play:
        return 0;
    }
    std::fputs(UsageLine().c_str(), stderr);
    return 2;
}


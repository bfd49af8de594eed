#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "key_table.h"
#include "messages.h"
#include "new_file.h"

namespace {

constexpr int kNameColumn = 24;  // help lines: two spaces, the names padded to this, the meaning

// "-" alone names a path; anything else that begins with "-" is an option.
bool looksLikeOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

std::string helpLine(const std::string& name, const char* meaning) {
    std::string line = "  " + name;
    line.append(line.size() < kNameColumn + 2u ? kNameColumn + 2u - line.size() : 1u, ' ');
    return line + meaning + "\n";
}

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

constexpr const char* kFormatNames[] = {"S8",     "U8",     "S16_LE",   "S16_BE",   "U16_LE",     "U16_BE",
                                        "S24_3LE", "S24_3BE", "S32_LE",  "S32_BE",   "FLOAT_LE",   "FLOAT_BE",
                                        "FLOAT64_LE", "FLOAT64_BE", "MU_LAW", "A_LAW"};
constexpr const char* kStyleNames[] = {"rgbx", "rgb", "gray", "class", "entropy"};
constexpr const char* kLayoutNames[] = {"rows", "hilbert"};

template <size_t N>
bool OneOf(const std::string& name, const char* const (&names)[N]) {
    return std::any_of(std::begin(names), std::end(names), [&](const char* known) { return name == known; });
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
            line.accepts = row->accepts;
            return false;
        }
        value = argv[++i];
    }
    if (!row->apply(line, value)) {
        line.request = Request::BadValue;
        line.value = value;
        line.accepts = row->accepts;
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
    line.options.overwrite = true;
    return true;
}

bool Format(CommandLine& line, std::string_view value) {
    const std::string name = UpperCase(value);
    if (!OneOf(name, kFormatNames)) return false;
    line.options.format = name;
    return true;
}

bool Channels(CommandLine& line, std::string_view value) { return ParseNumber(value, 1, 8, line.options.channels); }

bool Rate(CommandLine& line, std::string_view value) { return ParseNumber(value, 8000, 192000, line.options.rate); }

bool Volume(CommandLine& line, std::string_view value) { return ParseNumber(value, 0, 100, line.options.volume); }

bool Style(CommandLine& line, std::string_view value) {
    const std::string name = LowerCase(value);
    if (!OneOf(name, kStyleNames)) return false;
    line.options.style = name;
    return true;
}

bool Layout(CommandLine& line, std::string_view value) {
    const std::string name = LowerCase(value);
    if (!OneOf(name, kLayoutNames)) return false;
    line.options.layout = name;
    return true;
}

// The kinds the sound file writer makes (sound_file_writer.h), told before
// play starts rather than once the recording would begin.
bool Record(CommandLine& line, std::string_view value) {
    line.options.record = value;
    const std::string extension = LowerCaseExtension(line.options.record);
    return extension == ".wav" || extension == ".flac";
}

bool Render(CommandLine& line, std::string_view value) {
    line.options.render = value;
    return !value.empty();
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

// "WxH", within the window's limits.
bool Size(CommandLine& line, std::string_view value) {
    const size_t by = value.find_first_of("xX");
    if (by == std::string_view::npos) return false;
    int width = 0, height = 0;
    if (!ParseNumber(value.substr(0, by), 100, 800, width) || !ParseNumber(value.substr(by + 1), 100, 600, height))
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

// An option that means nothing without another: refused, rather than left
// without effect.
void RefuseOptionsWithoutTheirs(CommandLine& line) {
    if (line.options.seconds > 0 && line.options.render.empty()) {
        line.request = Request::WithoutItsOption;
        line.option = "--seconds";
        line.needs = "--render";
    }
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
    RefuseOptionsWithoutTheirs(line);
    return line;
}

void RefuseFilesThatExist(CommandLine& line) {
    if (line.request != Request::Play || line.options.overwrite) return;
    for (const std::string* file : {&line.options.render, &line.options.record}) {
        struct stat status;
        if (!file->empty() && lstat(file->c_str(), &status) == 0) line.existingFiles.push_back(*file);
    }
    if (!line.existingFiles.empty()) line.request = Request::FileExists;
}

std::string UsageLine() { return "Usage: noisebox [OPTION]... [--] [PATH]...\n"; }

std::string HelpText() {
    std::string text = UsageLine();
    text += "Plays the regular files at or below each PATH (default /), one after another, as\n"
            "sound and as pictures: the bytes as sound samples (by default 16-bit big-endian\n"
            "stereo at 44100 Hz) and as raw pixels. A directory given alone plays without\n"
            "its first and last files (-a plays them too); symbolic links are not followed\n"
            "(-H follows those given as a PATH).\n"
            "A PATH of - is standard input; a device named as a PATH plays too (a disk as a\n"
            "file of its size, a character device or a FIFO as a stream).\n"
            "The sound is loud: start with --volume 20 and raise it with the 0 key.\n"
            "\nOptions:\n";
    for (const OptionRow& row : kOptionRows) text += helpLine(OptionNames(row), row.meaning);
    text += "\nKeys in the window:\n";
    for (const KeyRow& row : kKeyRows) text += helpLine(row.name, row.meaning);
    text += "\nMessages, exit status and examples: man noisebox\n";
    return text;
}

std::string VersionLine() { return std::string("noisebox ") + NOISEBOX_VERSION + "\n"; }

int AnswerWithoutPlaying(const CommandLine& line) {
    switch (line.request) {
    case Request::Help:
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    case Request::Version:
        std::fputs(VersionLine().c_str(), stdout);
        return 0;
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


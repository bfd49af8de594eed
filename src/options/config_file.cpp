#include "config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string DefaultConfigFile() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative path is no XDG_CONFIG_HOME: freedesktop's rules for the
    // base directories have it ignored, as other programs do.
    if (configHome && configHome[0] == '/') return std::string(configHome) + "/noisebox/noisebox.conf";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/.config/noisebox/noisebox.conf";
    return "";
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A control character (but a tab) is in no line of text: a file that holds
// one is something else, named by mistake. Bytes from 0x80 on may be UTF-8.
bool IsText(unsigned char c) { return (c >= 0x20 && c != 0x7F) || c == '\t'; }

// Refuses the line for `request`, naming `option`; false.
bool RefuseLine(CommandLine& line, Request request, std::string_view option) {
    line.request = request;
    line.option = option;
    return false;
}

// One line, without its newline; false when it is refused, the reason in
// `line` (its number is the caller's to set).
bool TakeConfigLine(CommandLine& line, std::string_view text, int number) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);  // written on Windows
    if (text.size() > kLongestConfigLine) {
        line.value = std::to_string(kLongestConfigLine);
        return RefuseLine(line, Request::LineTooLong, "");
    }
    for (unsigned char c : text) {
        if (IsText(c)) continue;
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", c);
        line.value = byte;
        return RefuseLine(line, Request::NotText, "");
    }
    text = Trimmed(text.substr(0, text.find('#')));
    if (text.empty()) return true;
    const size_t equals = text.find('=');
    const bool hasValue = equals != std::string_view::npos;
    const std::string name(Trimmed(text.substr(0, equals)));
    const std::string_view value = hasValue ? Trimmed(text.substr(equals + 1)) : std::string_view();
    const OptionRow* row = OptionNamed(name);
    if (!row) return RefuseLine(line, Request::UnknownOption, name.empty() ? text : name);
    if (row->place != OptionPlace::CommandLineAndConfig) return RefuseLine(line, Request::CommandLineOnly, name);
    if (row->valueName && !hasValue) {
        line.accepts = HelpMeaning(row->accepts);
        return RefuseLine(line, Request::MissingValue, name);
    }
    if (!row->valueName && hasValue) return RefuseLine(line, Request::ValueNotTaken, name);
    return TakeOption(line, *row, name, value, number);
}

enum class ConfigRead { Read, Missing, Failed };

// The whole of a config file, or why it could not be read. Opened without
// waiting, so that a FIFO named by mistake does not hold the run; a device
// such as /dev/null reads as the empty file it is.
ConfigRead ReadConfigFile(const std::string& path, std::string& text, std::string& reason) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file < 0) {
        reason = std::strerror(errno);
        return errno == ENOENT || errno == ENOTDIR ? ConfigRead::Missing : ConfigRead::Failed;
    }
    struct stat status;
    if (fstat(file, &status) == 0 && S_ISDIR(status.st_mode)) errno = EISDIR;
    else errno = 0;
    char buffer[65536];
    ssize_t got = 0;
    while (errno == 0 && (got = read(file, buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR) errno = 0;
            continue;
        }
        text.append(buffer, size_t(got));
        if (text.size() > kLargestConfigFile) break;
    }
    const int error = errno;
    close(file);
    if (error != 0) reason = std::strerror(error);
    else if (text.size() > kLargestConfigFile) reason = "larger than " + std::to_string(kLargestConfigFile / (1024 * 1024)) + " MiB";
    return reason.empty() ? ConfigRead::Read : ConfigRead::Failed;
}

}  // namespace

bool TakeConfigText(CommandLine& line, std::string_view text, const std::string& file) {
    line.configFileRead = file;
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        ++number;
        if (!TakeConfigLine(line, text.substr(start, end - start), number)) {
            line.refusedLine = number;
            return false;
        }
        start = end + 1;
    }
    return true;
}

CommandLine ParseWithConfigText(std::string_view text, const std::string& file, int argc, const char* const* argv) {
    CommandLine line;
    if (TakeConfigText(line, text, file) && TakeArguments(line, argc, argv)) CheckOptionsTogether(line);
    return line;
}

CommandLine ReadOptions(int argc, const char* const* argv) {
    CommandLine alone;
    if (!TakeArguments(alone, argc, argv)) return alone;
    const bool asked = !alone.configFile.empty() && !alone.noConfig;
    const std::string file = alone.noConfig ? "" : asked ? alone.configFile : DefaultConfigFile();
    std::string text, reason;
    const ConfigRead read = file.empty() ? ConfigRead::Missing : ReadConfigFile(file, text, reason);
    if (read == ConfigRead::Missing && !asked) {
        CheckOptionsTogether(alone);
        return alone;
    }
    if (read != ConfigRead::Read) {
        CommandLine refused;
        refused.request = Request::CannotReadConfig;
        refused.configFileRead = file;
        refused.reason = reason;
        return refused;
    }
    return ParseWithConfigText(text, file, argc, argv);
}

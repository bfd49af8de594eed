// Every line the program prints comes from the message table and goes out
// through Say, and only the driver ends the process. This reads the program's
// sources and fails on any other way to print (the stdio and iostream calls,
// a write to descriptor 1 or 2, even a mention of the standard streams) and
// on any call that ends the process, outside the few places that are meant to:
// Say itself, the command line's --help, --version and usage answer, the
// filter that keeps the sound libraries' noise off standard error, the file
// list's listing of its paths (data, not a message, and never called by the
// program) and main's one exit. A new print or exit anywhere else, in any
// form these calls take, fails here with its file and line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSources = SOURCE_TREE;

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The identifier that ends just before `at`: "u8" in u8'x', "1" in 1'000.
std::string identifierBefore(const std::string& text, size_t at) {
    size_t start = at;
    while (start > 0 && isIdentifierChar(text[start - 1])) --start;
    return text.substr(start, at - start);
}

// The source with its comments and its string and character literals blanked
// out (newlines kept, so that line numbers stay), leaving only code to search.
class CodeOnly {
public:
    explicit CodeOnly(const std::string& source) : in(source), out(source) {
        while (at < in.size()) Step();
    }
    const std::string& Text() const { return out; }

private:
    void Blank(size_t from, size_t to) {
        for (size_t i = from; i < to && i < out.size(); ++i)
            if (out[i] != '\n') out[i] = ' ';
    }
    // Blanks from `at` to just past `end` (or to the end of the source).
    void BlankThrough(const std::string& end, size_t searchFrom) {
        const size_t found = in.find(end, searchFrom);
        const size_t stop = found == std::string::npos ? in.size() : found + end.size();
        Blank(at, stop);
        at = stop;
    }
    // A quoted literal: escapes skip the next character.
    void BlankQuoted(char quote) {
        size_t i = at + 1;
        while (i < in.size() && in[i] != quote && in[i] != '\n') i += in[i] == '\\' ? 2 : 1;
        Blank(at, i + 1);
        at = i + 1;
    }
    void BlankRawString() {
        const size_t open = in.find('(', at);
        const std::string delimiter = in.substr(at + 2, open - at - 2);
        BlankThrough(")" + delimiter + "\"", open);
    }
    void Step() {
        const char c = in[at];
        const char next = at + 1 < in.size() ? in[at + 1] : '\0';
        const std::string before = identifierBefore(in, at);
        if (c == '/' && next == '/') return BlankThrough("\n", at);
        if (c == '/' && next == '*') return BlankThrough("*/", at + 2);
        if (c == 'R' && next == '"' && (before.empty() || before == "u8" || before == "u" || before == "U" ||
                                        before == "L"))
            return BlankRawString();
        if (c == '"') return BlankQuoted('"');
        // A quote after an identifier or a number is a digit separator, but
        // after a character literal's prefix it opens the literal.
        if (c == '\'' && (before.empty() || before == "u8" || before == "u" || before == "U" || before == "L"))
            return BlankQuoted('\'');
        ++at;
    }

    const std::string& in;
    std::string out;
    size_t at = 0;
};

// What counts as printing or ending the process: names, each a finding when
// it is called (followed by an opening parenthesis) or wherever it stands.
struct Pattern {
    const char* name;
    std::set<std::string> words;
    bool calledOnly;
};

const std::vector<Pattern> kPatterns = {
    {"stdio print",
     {"printf", "fprintf", "vprintf", "vfprintf", "dprintf", "vdprintf", "puts", "fputs", "putchar", "putc", "fputc",
      "fwrite", "perror", "psignal", "syslog", "warn", "warnx", "err", "errx"},
     true},
    {"iostream", {"cout", "cerr", "clog", "wcout", "wcerr", "wclog"}, false},
    {"standard stream", {"stdout", "stderr", "STDOUT_FILENO", "STDERR_FILENO"}, false},
    {"process end", {"exit", "_exit", "_Exit", "quick_exit", "abort"}, true},
};

struct Finding {
    std::string file;  // relative to the source tree
    int line;
    std::string pattern;
    std::string code;
};

size_t skipSpaces(const std::string& line, size_t at) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    return at;
}

// write(1, ...) or write(2, ...), and their vector and positioned forms.
bool writesToOneOrTwo(const std::string& word, const std::string& line, size_t after) {
    if (word != "write" && word != "writev" && word != "pwrite") return false;
    size_t at = skipSpaces(line, after);
    if (at >= line.size() || line[at] != '(') return false;
    at = skipSpaces(line, at + 1);
    if (at >= line.size() || (line[at] != '1' && line[at] != '2')) return false;
    at = skipSpaces(line, at + 1);
    return at < line.size() && line[at] == ',';
}

// The pattern names found on one line of code, one for each word that matches.
std::vector<std::string> Match(const std::string& line) {
    std::vector<std::string> found;
    for (size_t at = 0; at < line.size();) {
        if (!isIdentifierChar(line[at]) || std::isdigit(static_cast<unsigned char>(line[at]))) {
            // Numbers are skipped whole, so that 1e5 holds no word "e5".
            size_t end = at + 1;
            if (std::isdigit(static_cast<unsigned char>(line[at])))
                while (end < line.size() && isIdentifierChar(line[end])) ++end;
            at = end;
            continue;
        }
        size_t end = at;
        while (end < line.size() && isIdentifierChar(line[end])) ++end;
        const std::string word = line.substr(at, end - at);
        const size_t next = skipSpaces(line, end);
        const bool called = next < line.size() && line[next] == '(';
        for (const Pattern& pattern : kPatterns)
            if (pattern.words.count(word) && (called || !pattern.calledOnly)) found.push_back(pattern.name);
        if (writesToOneOrTwo(word, line, end)) found.push_back("write to 1 or 2");
        at = end;
    }
    return found;
}

std::vector<Finding> Scan(const fs::path& path) {
    const std::string source = readText(path);
    const std::string code = CodeOnly(source).Text();
    std::vector<Finding> findings;
    std::istringstream codeLines(code), sourceLines(source);
    std::string codeLine, sourceLine;
    for (int number = 1; std::getline(codeLines, codeLine) && std::getline(sourceLines, sourceLine); ++number)
        for (const std::string& pattern : Match(codeLine))
            findings.push_back({fs::relative(path, kSources).string(), number, pattern, sourceLine});
    return findings;
}

// The places that are meant to print or end the process, with how many
// findings each may have; one more anywhere is a new print.
const std::map<std::string, std::map<std::string, int>> kSanctioned = {
    // Say: one write on the message's stream, named once for each stream,
    // and whether each stream's descriptor is a terminal.
    {"messages/messages.cpp", {{"stdio print", 1}, {"standard stream", 4}}},
    // --help and --version on standard output (written, then flushed), the
    // usage after a bad option on standard error: the command line's
    // answers, not messages.
    {"options/command_line.cpp", {{"stdio print", 2}, {"standard stream", 3}}},
    // The one exit, with the driver's status.
    {"driver/main.cpp", {{"process end", 1}}},
    // The filter that stands in for standard error and writes what it keeps,
    // and /dev/null in the place of a child process's standard error.
    {"audio/quiet_sound_libraries.cpp", {{"standard stream", 4}}},
    // Flist::PrintList writes the list's paths, one a line.
    {"feed/flist.cpp", {{"stdio print", 2}, {"standard stream", 3}}},
    // The pictures in the terminal: the terminal they are drawn on is
    // standard output's, named once.
    {"terminal/terminal_screen.cpp", {{"standard stream", 1}}},
};

bool isSource(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".cpp" || extension == ".h" || extension == ".cc" || extension == ".hpp";
}

}  // namespace

TEST(MessageSources, OnlySayPrintsAndOnlyMainEndsTheProcess) {
    std::map<std::string, std::map<std::string, std::vector<Finding>>> byFile;
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kSources)) {
        if (!entry.is_regular_file() || !isSource(entry.path())) continue;
        const std::string relative = fs::relative(entry.path(), kSources).string();
        ++files;
        for (Finding& finding : Scan(entry.path())) byFile[finding.file][finding.pattern].push_back(finding);
    }
    ASSERT_GT(files, 20) << "the sources were not found in " << kSources;
    for (const auto& [file, patterns] : byFile) {
        for (const auto& [pattern, findings] : patterns) {
            const auto sanctioned = kSanctioned.find(file);
            int allowed = 0;
            if (sanctioned != kSanctioned.end() && sanctioned->second.count(pattern))
                allowed = sanctioned->second.at(pattern);
            if (int(findings.size()) <= allowed) continue;
            std::string lines;
            for (const Finding& finding : findings)
                lines += "  " + file + ":" + std::to_string(finding.line) + ": " + finding.code + "\n";
            ADD_FAILURE() << pattern << " outside Say and main (" << findings.size() << " found, " << allowed
                          << " allowed):\n"
                          << lines;
        }
    }
}

// The scanner itself, on code that prints in each of the ways it must catch,
// and on comments, strings and names that only look like printing.
TEST(MessageSources, TheScannerFindsEachWayToPrintAndNothingInCommentsOrStrings) {
    struct Row {
        const char* name;
        const char* code;
        const char* pattern;  // "" when nothing may be found
    };
    const Row rows[] = {
        {"fprintf", "std::fprintf(stderr, \"x %d\\n\", 1);", "stdio print"},
        {"puts with spaces", "puts (\"x\");", "stdio print"},
        {"perror", "perror(\"open\");", "stdio print"},
        {"a stream kept aside", "FILE* out = stdout;", "standard stream"},
        {"iostream", "std::cerr << \"x\";", "iostream"},
        {"write to 2", "::write(2, text, length);", "write to 1 or 2"},
        {"write to the descriptor's name", "write(STDERR_FILENO, text, length);", "standard stream"},
        {"exit", "std::exit(1);", "process end"},
        {"abort", "abort();", "process end"},
        {"a comment", "// fprintf(stderr, ...) and std::exit(1) would be wrong here", ""},
        {"a block comment", "/* puts(\"x\"); exit(2); */ int a = 1;", ""},
        {"a string", "const char* s = \"printf(stderr) exit(1)\";", ""},
        {"a raw string", "auto s = R\"x(fputs(\"a\", stdout); exit(1))x\";", ""},
        {"a character", "char c = '\"'; int n = 0;", ""},
        {"names that hold the words", "atexit(f); snprintf(b, 4, \"%d\", 1); Write(2, x); OnExit();", ""},
        {"a digit separator", "int n = 1'000; int m = 2;", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = fs::temp_directory_path() / ("message_sources_row_" + std::to_string(getpid()) + ".cpp");
        std::ofstream(file) << row.code << "\n";
        const std::vector<Finding> findings = Scan(file);
        fs::remove(file);
        if (std::string(row.pattern).empty()) {
            EXPECT_TRUE(findings.empty()) << findings.front().pattern;
        } else {
            ASSERT_FALSE(findings.empty());
            EXPECT_EQ(findings.front().pattern, row.pattern);
        }
    }
}

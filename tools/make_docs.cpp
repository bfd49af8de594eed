// Writes the documentation's tables from the program's own tables.
//
//   make_docs man TEMPLATE OUTPUT VERSION
//       the man page: TEMPLATE (docs/noisebox.1.in) with @VERSION@, @OPTIONS@,
//       @CONFIG_NAMES@, @KEYS@ and @MESSAGES@ replaced, and the facts the
//       option texts name ({default-rate}, {rate-range} ...) filled in from
//       the tables; run by the build.
//   make_docs completion TEMPLATE OUTPUT
//       the bash completion: TEMPLATE (docs/bash-completion.in) with the
//       option table filled in; run by the build.
//   make_docs readme
//       the user's guide's option, key and message table rows, for pasting.
#include "command_line.h"
#include "doc_tables.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

void replaceAll(std::string& text, const std::string& name, const std::string& value) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
}

bool readTemplate(const char* path, std::string& text) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "make_docs: cannot read " << path << "\n";
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

bool write(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return bool(out);
}

// Each table replaces a line of its own, so the line's newline goes with it.
int writeManPage(const char* templatePath, const char* outputPath, const std::string& version) {
    std::string page;
    if (!readTemplate(templatePath, page)) return 1;
    page = HelpMeaning(page);
    replaceAll(page, "@OPTIONS@\n", doc_tables::RoffOptions());
    replaceAll(page, "@CONFIG_NAMES@\n", doc_tables::RoffConfigNames());
    replaceAll(page, "@KEYS@\n", doc_tables::RoffKeys());
    replaceAll(page, "@MESSAGES@\n", doc_tables::RoffMessages());
    replaceAll(page, "@VERSION@", version);
    return write(outputPath, page) ? 0 : 1;
}

int writeCompletion(const char* templatePath, const char* outputPath) {
    std::string script;
    if (!readTemplate(templatePath, script)) return 1;
    return write(outputPath, doc_tables::BashCompletion(script)) ? 0 : 1;
}

void printReadmeRows() {
    for (const auto& rows : {doc_tables::MarkdownOptionRows(), doc_tables::MarkdownKeyRows(),
                             doc_tables::MarkdownMessageRows()}) {
        for (const std::string& row : rows) std::cout << row << "\n";
        std::cout << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "man" && argc == 5) return writeManPage(argv[2], argv[3], argv[4]);
    if (mode == "completion" && argc == 4) return writeCompletion(argv[2], argv[3]);
    if (mode == "readme" && argc == 2) {
        printReadmeRows();
        return 0;
    }
    std::cerr << "usage: make_docs man TEMPLATE OUTPUT VERSION | make_docs completion TEMPLATE OUTPUT | make_docs "
                 "readme\n";
    return 2;
}

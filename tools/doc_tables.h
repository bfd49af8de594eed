// The option, key and message tables written out for the documentation:
// as roff for the man page (generated at build time from docs/noisebox.1.in)
// and as Markdown table rows for the user's guide (which a test compares with
// these rows); and the option table as the shell's completion (from
// docs/bash-completion.in). Pure functions over the constant tables.
#pragma once

#include <string>
#include <vector>

namespace doc_tables {

std::string RoffOptions();
std::string RoffKeys();
std::string RoffMessages();
// The names the config file takes, one to a roff line: "format, channels,
// ..., size." in bold, the commas and the stop plain.
std::string RoffConfigNames();

// The completion template with @LONG_OPTIONS@ (the long options, "--help
// --version ..."), @OPTION_WORDS@ (every option's names) and @VALUE_CASES@
// (a case pattern for each option that takes a value: the names offered,
// file names for a FILE, nothing for a number) filled in.
std::string BashCompletion(std::string templateText);

// One line each, "| ... | ... |", without the header rows.
std::vector<std::string> MarkdownOptionRows();
std::vector<std::string> MarkdownKeyRows();
std::vector<std::string> MarkdownMessageRows();

}  // namespace doc_tables

// The option, key and message tables written out for the documentation:
// as roff for the man page (generated at build time from docs/noisebox.1.in)
// and as Markdown table rows for the README (which a test compares with
// these rows). Pure functions over the constant tables.
#pragma once

#include <string>
#include <vector>

namespace doc_tables {

std::string RoffOptions();
std::string RoffKeys();
std::string RoffMessages();

// One line each, "| ... | ... |", without the header rows.
std::vector<std::string> MarkdownOptionRows();
std::vector<std::string> MarkdownKeyRows();
std::vector<std::string> MarkdownMessageRows();

}  // namespace doc_tables

#pragma once

// The text helpers of the template processor: header items, argument lists and line handling.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace prism::gv {

// The first group of every match of "\(([^)]+)\)": each non-empty run without ")" between "(" and ")".
std::vector<std::string> parenthesis(const std::string& text);

// The pieces between commas with their surrounding whitespace; empty pieces are left out.
std::vector<std::string> fn_args(const std::string& text);

// The pieces between delimiters. Text after the last delimiter is a last piece; a trailing delimiter adds
// no empty piece, and an empty text gives none.
std::vector<std::string> split(const std::string& text, char delimiter);

// Key and optional value of every piece of fn_args(text), split at "=" (further parts are ignored). A later
// piece with the same key replaces the earlier one. Whitespace around "=" belongs to key and value.
std::map<std::string, std::optional<std::string>> il_args(const std::string& text);

// The lines of the text without their line feeds; a final line feed adds no empty line.
std::vector<std::string> new_line_split(const std::string& text);

// The text without leading and trailing space, tab, line feed, vertical tab, form feed and carriage return.
std::string trim(const std::string& text);

}  // namespace prism::gv

#include "prism/TextFunctions.h"

#include <regex>

namespace prism::gv {
namespace {

// Built once: compiling a regular expression costs far more than matching these short texts.
const std::regex& parenthesis_pattern() {
    static const std::regex pattern(R"(\(([^)]+)\))");
    return pattern;
}

const std::regex& comma_pattern() {
    static const std::regex pattern(R"(\s*,\s*)");
    return pattern;
}

}  // namespace

std::vector<std::string> parenthesis(const std::string& text) {
    std::vector<std::string> groups;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), parenthesis_pattern());
         match != std::sregex_iterator(); ++match) {
        groups.push_back((*match)[1].str());
    }
    return groups;
}

std::vector<std::string> fn_args(const std::string& text) {
    std::vector<std::string> pieces;
    for (auto piece = std::sregex_token_iterator(text.begin(), text.end(), comma_pattern(), -1);
         piece != std::sregex_token_iterator(); ++piece) {
        if (piece->length() > 0) {
            pieces.push_back(piece->str());
        }
    }
    return pieces;
}

std::vector<std::string> split(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t found = text.find(delimiter, start);
        if (found == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, found - start));
        start = found + 1;
    }
    return pieces;
}

std::map<std::string, std::optional<std::string>> il_args(const std::string& text) {
    std::map<std::string, std::optional<std::string>> items;
    for (const std::string& piece : fn_args(text)) {
        const std::vector<std::string> parts = split(piece, '=');
        if (parts.size() == 1) {
            items[parts[0]] = std::nullopt;
        } else if (parts.size() > 1) {
            items[parts[0]] = parts[1];
        }
    }
    return items;
}

std::vector<std::string> new_line_split(const std::string& text) {
    return split(text, '\n');
}

std::string trim(const std::string& text) {
    static constexpr const char* kWhitespace = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(kWhitespace);
    if (first == std::string::npos) {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(kWhitespace);
    return text.substr(first, last - first + 1);
}

}  // namespace prism::gv

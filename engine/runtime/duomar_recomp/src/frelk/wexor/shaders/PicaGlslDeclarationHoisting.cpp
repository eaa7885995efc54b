#include "frelk/wexor/shaders/PicaGlslDeclarationHoisting.h"

#include <algorithm>
#include <vector>

namespace Frelk::RendererDuomar {
namespace {

bool IdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool Space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && Space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && Space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The parts of `text` between commas outside parentheses and brackets.
std::vector<std::string_view> SplitTopLevel(std::string_view text) {
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(' || text[i] == '[') ++depth;
        if (text[i] == ')' || text[i] == ']') --depth;
        if (text[i] == ',' && depth == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

// One statement without its semicolon: rewritten when it declares a named variable first.
bool Rewrite(std::string_view statement, std::span<const std::string_view> names, std::string& out,
             std::string& hoisted) {
    std::size_t at = 0;
    while (at < statement.size() && Space(statement[at]))
        ++at;
    const std::string_view indent = statement.substr(0, at);
    std::vector<std::string_view> words;
    while (at < statement.size() && IdentifierChar(statement[at])) {
        const std::size_t word = at;
        while (at < statement.size() && IdentifierChar(statement[at]))
            ++at;
        words.push_back(statement.substr(word, at - word));
        while (at < statement.size() && Space(statement[at]))
            ++at;
    }
    if (words.size() < 2 || (at < statement.size() && statement[at] != '=' && statement[at] != ',')) return false;
    if (std::find(names.begin(), names.end(), words.back()) == names.end()) return false;
    std::string type;
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        type.append(i == 0 ? "" : " ").append(words[i]);
    const std::size_t declarators = statement.find(words.back(), indent.size() + type.size());
    std::string assignments;
    for (std::string_view declarator : SplitTopLevel(statement.substr(declarators))) {
        declarator = Trim(declarator);
        std::size_t end = 0;
        while (end < declarator.size() && IdentifierChar(declarator[end]))
            ++end;
        const std::string_view name = declarator.substr(0, end);
        if (name.empty()) return false;
        hoisted.append("    ").append(type).append(" ").append(name).append(";\n");
        if (Trim(declarator.substr(end)).empty()) continue;
        if (!assignments.empty()) assignments.append(";\n").append(indent);
        assignments.append(declarator);
    }
    out.append(indent).append(assignments);
    return true;
}

}  // namespace

std::string HoistPicaGlslDeclarations(std::string_view body, std::span<const std::string_view> names,
                                      std::string& hoisted) {
    std::string out;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        if (depth != 0 || (c != ';' && c != '{' && c != '}')) continue;
        const std::string_view statement = body.substr(start, i - start);
        if (c != ';' || !Rewrite(statement, names, out, hoisted)) out.append(statement);
        out.push_back(c);
        start = i + 1;
    }
    out.append(body.substr(start));
    return out;
}

}  // namespace Frelk::RendererDuomar

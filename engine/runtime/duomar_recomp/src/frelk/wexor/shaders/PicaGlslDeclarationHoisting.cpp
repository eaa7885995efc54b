/*
 * Moves chosen variable declarations out of a block of GLSL text so that code after the block can
 * still see them. The text is walked once from start to end: a line that opens with a known type
 * and a listed name is taken apart, and any other line is copied unchanged. Each name taken adds
 * one declaration to the caller's hoisted text, while its initialiser stays in the returned text
 * as a plain assignment. A declaration that opens with a listed name may hold listed names only.
 */
#include "frelk/wexor/shaders/PicaGlslDeclarationHoisting.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace Frelk::RendererDuomar {
namespace {

struct HoistableType {
    std::string_view name;
    std::string_view initialiser;  // appended after the hoisted name
};

// Tried in this order. A seam blend record has no neutral literal; the code that reads it after the
// block runs only where the block assigned it.
constexpr std::array<HoistableType, 6> kTypes = {{{"vec2", " = vec2(0.0)"},
                                                  {"vec3", " = vec3(0.0)"},
                                                  {"float", " = 0.0"},
                                                  {"bool", " = false"},
                                                  {"uint", " = 0u"},
                                                  {"PbrSeamBlend", ""}}};

bool IdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::size_t IdentifierEnd(std::string_view text, std::size_t at) {
    while (at < text.size() && IdentifierChar(text[at])) {
        ++at;
    }
    return at;
}

bool Listed(std::initializer_list<std::string_view> names, std::string_view name) {
    // The empty name is refused first, so a type followed by something other than an identifier
    // never counts as listed.
    return !name.empty() && std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// With the names a and d, the line "vec3 a = f(b, c), d;" adds "vec3 a = vec3(0.0);" and "vec3 d =
// vec3(0.0);" to hoisted and leaves "a = f(b, c);" in the result. hoisted is appended to and not
// cleared, so one string can gather several calls.
std::string HoistPicaGlslDeclarations(std::string_view source, std::initializer_list<std::string_view> names,
                                      std::string& hoisted) {
    std::string out;
    out.reserve(source.size());
    std::size_t start = 0;
    while (start < source.size()) {
        const std::size_t newline = source.find('\n', start);
        const std::size_t lineEnd = newline == std::string_view::npos ? source.size() : newline;
        std::size_t first = start;
        while (first < lineEnd && source[first] == ' ') {
            ++first;
        }
        const HoistableType* type = nullptr;
        std::size_t nameBegin = 0;
        if (first < lineEnd) {
            for (const HoistableType& candidate : kTypes) {
                const std::size_t after = first + candidate.name.size();
                // The space after the type is required, so a line that starts with vec3(1.0) or
                // with a longer word such as vec3x is not taken for a declaration.
                if (source.substr(first, candidate.name.size()) == candidate.name && after < source.size() &&
                    source[after] == ' ') {
                    type = &candidate;
                    nameBegin = after + 1;
                    break;
                }
            }
        }
        if (type != nullptr && Listed(names, source.substr(nameBegin, IdentifierEnd(source, nameBegin) - nameBegin))) {
            // The declarators, split at depth-0 commas, up to the depth-0 semicolon (lines are crossed).
            std::size_t declaratorBegin = nameBegin;
            std::size_t semicolon = std::string_view::npos;
            int depth = 0;
            std::vector<std::string_view> declarators;
            std::string statements;
            const auto finish = [&](std::size_t end) {
                declarators.push_back(source.substr(declaratorBegin, end - declaratorBegin));
                declaratorBegin = end + 1;
            };
            for (std::size_t i = nameBegin; i < source.size(); ++i) {
                const char c = source[i];
                // The comma in vec2(x, y) sits at depth 1 and so does not end a declarator.
                if (c == '(') {
                    ++depth;
                } else if (c == ')') {
                    --depth;
                } else if (depth == 0 && c == ',') {
                    finish(i);
                } else if (depth == 0 && c == ';') {
                    finish(i);
                    semicolon = i;
                    break;
                }
            }
            if (semicolon == std::string_view::npos) {
                throw std::logic_error("unterminated PBR declaration");
            }
            const std::string_view indent = source.substr(start, first - start);
            for (const std::string_view declarator : declarators) {
                std::size_t at = 0;
                while (at < declarator.size() && (declarator[at] == ' ' || declarator[at] == '\n')) {
                    ++at;
                }
                const std::size_t nameEnd = IdentifierEnd(declarator, at);
                const std::string_view name = declarator.substr(at, nameEnd - at);
                // The first name was checked before the split, so this refuses a later one:
                // hoisting it too would widen the scope of a name the caller did not ask for.
                if (!Listed(names, name)) {
                    throw std::logic_error("PBR declaration mixes hoisted and local names");
                }
                hoisted.append("    ").append(type->name).append(" ").append(name).append(type->initialiser);
                hoisted.append(";\n");
                // The search takes the first equals sign, so "ok = a == b" keeps " a == b" whole.
                // A declarator without one leaves no statement behind.
                const std::size_t equals = declarator.find('=', nameEnd);
                if (equals != std::string_view::npos) {
                    statements.append(indent).append(name).append(" =").append(declarator.substr(equals + 1));
                    statements.append(";\n");
                }
            }
            out.append(statements);
            // Text after the semicolon on the same line is scanned as a line of its own. A newline
            // directly after it is dropped, since each kept statement already brought one.
            start = semicolon + 1;
            if (start < source.size() && source[start] == '\n') {
                ++start;
            }
            continue;
        }
        out.append(source.substr(start, lineEnd - start));
        if (lineEnd < source.size()) {
            out.push_back('\n');
        }
        // For a last line without a newline this lands one past the end, which still stops the
        // loop.
        start = lineEnd + 1;
    }
    return out;
}

}  // namespace Frelk::RendererDuomar

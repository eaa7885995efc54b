// Previous-frame names for excerpts of a generated vertex shader.

#include <algorithm>
#include <string>
#include <string_view>

#include "runtime/pica/vertex/WexorPicaGeneratedVertexShader.h"

namespace WexorNativeGame {

namespace {

constexpr std::string_view kSuffix = "_previous";
// Matched as whole identifiers: "uniforms" is renamed, "uniforms_x" is not.
constexpr std::string_view kRenamed[] = {"uniforms",          "pica_ndc_z",          "exec_shader",
                                         "sanitize_mul",      "pica_position",       "conditional_code",
                                         "address_registers", "get_offset_register", "pica_raw_primary_color"};
// Matched by beginning, which covers numbered families such as "reg_tmp0" and "pica_output12".
constexpr std::string_view kRenamedPrefixes[] = {"pica_output", "reg_tmp", "sub_"};

bool StartsIdentifier(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool ContinuesIdentifier(char c) {
    return StartsIdentifier(c) || (c >= '0' && c <= '9');
}

bool Renamed(std::string_view identifier) {
    return std::find(std::begin(kRenamed), std::end(kRenamed), identifier) != std::end(kRenamed) ||
           std::any_of(std::begin(kRenamedPrefixes), std::end(kRenamedPrefixes),
                       [&](std::string_view prefix) { return identifier.starts_with(prefix); });
}

}  // namespace

// Copies the text in one pass, splitting it into identifiers and single other characters.
// "uniforms.f[3]" becomes "uniforms_previous.f[3]": the dot ends the first identifier, and "f" is
// looked up separately and kept.
std::string PreviousScopedSource(std::string_view text) {
    std::string out;
    // The extra eighth is room for suffixes and only saves reallocations; the string still grows
    // if it is too little.
    out.reserve(text.size() + text.size() / 8);
    std::size_t at = 0;
    while (at < text.size()) {
        if (!StartsIdentifier(text[at])) {
            out += text[at++];
            continue;
        }
        // Takes the longest run, so a listed name inside a longer identifier is not touched.
        std::size_t end = at + 1;
        while (end < text.size() && ContinuesIdentifier(text[end])) {
            ++end;
        }
        const std::string_view identifier = text.substr(at, end - at);
        out += identifier;
        if (Renamed(identifier)) {
            out += kSuffix;
        }
        at = end;
    }
    return out;
}

}  // namespace WexorNativeGame

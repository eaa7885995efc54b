#pragma once

// The messages with which fragment-shader generation may refuse a draw, for the sweeps and the fuzz
// driver: exact texts, and the prefixes of the messages that name the refused value.

#include <string_view>

namespace wexor::test {

inline bool IsFragmentShaderRefusal(std::string_view message) {
    static constexpr std::string_view kExact[] = {
        "offline register-only shader input lacks procedural LUT payload",
        "invalid native procedural texture configuration",
        "PICA fragment-lighting bump texture type is not supported",
        "PICA fragment-lighting shadow texture type is not supported",
        "PICA gas fragment shader path is not connected",
        "PICA fog mode is invalid",
        "PICA TEV stage uses an unsupported source or operation",
        "PICA fragment-lighting bump mode is invalid",
        "PICA fragment-lighting bump texture unit is invalid",
        "PICA fragment-lighting environment configuration is invalid",
        "PICA fragment-lighting LUT state is unavailable",
    };
    static constexpr std::string_view kPrefixes[] = {
        "PICA TEV stage ",
        "PICA procedural texture configuration is invalid: ",
    };
    for (std::string_view exact : kExact) {
        if (message == exact) return true;
    }
    for (std::string_view prefix : kPrefixes) {
        if (message.starts_with(prefix) && message.size() > prefix.size()) return true;
    }
    return false;
}

}  // namespace wexor::test

#include "game/ui/render/OrbinUiTextureFailureLog.h"

namespace wexor::ui {

namespace {

// Keys and messages may carry bytes from the game's textures or a provider; control and non-ASCII
// bytes are written as \xNN so no line can be forged.
std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || byte == '\\') {
            char buffer[5];
            std::snprintf(buffer, sizeof(buffer), "\\x%02X", byte);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::size_t OrbinUiTextureFailureLog::Log(std::span<const OrbinUiTextureFailure> failures, std::string_view prefix,
                                          std::FILE* out) {
    std::size_t lines = 0;
    for (const OrbinUiTextureFailure& failure : failures) {
        if (!mLogged.insert(failure.key).second) {
            continue;
        }
        std::fprintf(out, "%.*sUI texture %s skipped: %s\n", static_cast<int>(prefix.size()), prefix.data(),
                     Escaped(failure.key).c_str(), Escaped(failure.message).c_str());
        ++lines;
    }
    return lines;
}

}  // namespace wexor::ui

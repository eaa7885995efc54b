// Shortest round-trip GLSL float literals, independent of the locale.

#include "runtime/pica/shaders/GlslFloatLiteral.h"

#include <charconv>

namespace WexorNativeGame {

std::string FloatLiteral(float value) {
    // std::to_chars without a format picks the shortest round-trip text, fixed on a tie, and is
    // locale-independent (printf would write a comma in some locales and break the GLSL).
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

}  // namespace WexorNativeGame

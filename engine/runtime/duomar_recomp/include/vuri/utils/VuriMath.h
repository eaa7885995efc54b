#pragma once

// Numeric helpers of the engine: clamping, hash combining and strict number parsing.

#include <cstddef>
#include <sstream>
#include <string>

namespace Vuri::Math {

// min first, then max, so max wins when min > max; NaN stays NaN.
float clamp(float value, float min, float max);
std::size_t HashCombine(std::size_t seed, std::size_t value);

// True when the text holds exactly one formatted number of type T, followed only by white space.
template <typename T>
bool IsNumber(const std::string& text) {
    std::istringstream stream(text);
    T value{};
    stream >> value;
    if (stream.fail()) {
        return false;
    }
    stream >> std::ws;
    return stream.eof();
}

}  // namespace Vuri::Math

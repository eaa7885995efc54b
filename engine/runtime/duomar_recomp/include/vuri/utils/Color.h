#pragma once

// Plain 8-bit colour records with and without alpha, as console variables store them.

#include <cstdint>

struct Color_RGBA8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
};

struct Color_RGB8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

inline bool operator==(const Color_RGBA8& x, const Color_RGBA8& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
inline bool operator==(const Color_RGB8& x, const Color_RGB8& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b;
}

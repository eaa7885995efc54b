#pragma once
// Combiner programs of the legacy path with what a full-screen draw of each must show, evaluated on the
// CPU: shared by the rendering backends' draw tests, so that every backend is held to the same formulas.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/frelk/support/CombinerIds.h"

namespace wexor::test::combiner {

using CombinerColour = std::array<double, 4>;  // red, green, blue, alpha in 0..1

inline double ByteRound(double value) {
    return std::round(std::clamp(value, 0.0, 1.0) * 255.0) / 255.0;
}

struct CombinerDrawCase {
    const char* name;
    std::uint64_t id0;
    std::uint64_t id1;
    std::array<std::uint8_t, 4> texel;  // slot 0; alpha 0 leaves the slot's texture without an image
    std::vector<float> vertexExtra;     // texture coordinates and inputs after the position
    std::function<CombinerColour(const CombinerColour& texel, const std::vector<float>& extra)> expected;
    bool compareAlpha;
};

inline std::vector<CombinerDrawCase> CombinerDrawCases() {
    return {
        {"texel times input",
         Cycle(0, {8, 0, 1, 0, 0, 0, 0, 0}),
         0,
         {200, 100, 50, 255},
         {0.5f, 0.5f, 0.5f, 1.0f, 0.25f},
         [](const CombinerColour& t, const std::vector<float>& e) {
             return CombinerColour{t[0] * e[2], t[1] * e[3], t[2] * e[4], 1.0};
         },
         true},
        {"an image-less texture samples white",
         Cycle(0, {8, 0, 1, 0, 0, 0, 0, 0}),
         0,
         {0, 0, 0, 0},
         {0.5f, 0.5f, 0.3f, 0.6f, 0.9f},
         [](const CombinerColour&, const std::vector<float>& e) {
             return CombinerColour{e[2], e[3], e[4], 1.0};
         },
         true},
        {"native ui mix with byte rounding",
         Cycle(0, {8, 1, 9, 1, 9, 0, 1, 0}),
         kAlpha | Mode(-2),
         {200, 100, 50, 128},
         {0.5f, 0.5f, 0.2f, 0.4f, 0.6f, 0.5f},
         [](const CombinerColour& t, const std::vector<float>& e) {
             CombinerColour c;
             for (int k = 0; k < 3; ++k) {
                 c[k] = ByteRound(ByteRound(e[2 + k]) * (1.0 - t[3]) + t[k] * t[3]);
             }
             c[3] = ByteRound(t[3] * ByteRound(e[5]));
             return c;
         },
         true},
        {"two cycles",
         Cycle(0, {8, 0, 1, 0, 0, 0, 0, 0}) | Cycle(1, {13, 0, 2, 0, 0, 0, 0, 0}),
         kTwoCycles,
         {255, 128, 64, 255},
         {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.8f, 0.4f, 1.0f, 0.5f, 0.25f},
         [](const CombinerColour& t, const std::vector<float>& e) {
             return CombinerColour{t[0] * e[4] * e[7], t[1] * e[5] * e[8], t[2] * e[6] * e[9], 1.0};
         },
         false},
    };
}

}  // namespace wexor::test::combiner

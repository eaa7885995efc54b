// The one GLSL text of the procedural texture's noise, with the names and inputs each sampler form uses.

#include "runtime/pica/proctex/ProcTexNoiseGlsl.h"

namespace WexorNativeGame {

// Assembles three GLSL functions in which each later one calls the one before, so their order
// matters, and the lookup function must already be declared ahead of this text.
std::string ProcTexNoiseGlsl(const ProcTexNoiseGlslNames& names) {
    const std::string rand1(names.rand1);
    const std::string rand2(names.rand2);
    const std::string lookup(names.lookup);
    std::string text = "int " + rand1 + "(int v) {\n";
    text += "    const int table[16] = int[16](0, 4, 10, 8, 4, 9, 7, 12, 5, 15, 13, 14, 11, 15, 2, 11);\n";
    // Both XOR operands fit in four bits, so the result can index a 16-entry table: v = 10 gives 9
    // ^ 4 = 13.
    text += "    return (((v % 9 + 2) * 3) & 15) ^ table[(v / 9) & 15];\n";
    text += "}\n";
    text += "float " + rand2 + "(vec2 point) {\n";
    text += "    const int table[16] = int[16](10, 2, 15, 8, 0, 7, 4, 5, 5, 13, 2, 6, 13, 9, 3, 14);\n";
    text += "    int u2 = " + rand1 + "(int(point.x));\n";
    text += "    int v2 = " + rand1 + "(int(point.y));\n";
    text += "    v2 += ((u2 & 3) == 1) ? 4 : 0;\n";
    text += "    v2 ^= (u2 & 1) * 6;\n";
    text += "    v2 += 10 + u2;\n";
    // Masked before the XOR so that v2 ends in 0..15. Point (0, 0) has u2 = v2 = 6, then 22 & 15 =
    // 6 and 6 ^ 4 = 2, returning -11/15.
    text += "    v2 &= 15;\n";
    text += "    v2 ^= table[u2];\n";
    text += "    return -1.0 + float(v2) * (2.0 / 15.0);\n";
    text += "}\n";
    text += "float " + std::string(names.noise) + "(vec2 x) {\n";
    // Frequency is pasted in without parentheses, so a bare sum would regroup with the products.
    text += "    vec2 grid = 9.0 * " + std::string(names.frequency) + " * abs(x + " + std::string(names.phase) + ");\n";
    text += "    vec2 point = floor(grid);\n";
    text += "    vec2 frac = grid - point;\n";
    // Each corner's hash scales the summed x and y offsets from that corner, hence 2.0 at the far
    // one.
    text += "    float g0 = " + rand2 + "(point) * (frac.x + frac.y);\n";
    text += "    float g1 = " + rand2 + "(point + vec2(1.0, 0.0)) * (frac.x + frac.y - 1.0);\n";
    text += "    float g2 = " + rand2 + "(point + vec2(0.0, 1.0)) * (frac.x + frac.y - 1.0);\n";
    text += "    float g3 = " + rand2 + "(point + vec2(1.0, 1.0)) * (frac.x + frac.y - 2.0);\n";
    text += "    float x_noise = " + lookup + "(0, frac.x);\n";
    text += "    float y_noise = " + lookup + "(0, frac.y);\n";
    text += "    return mix(mix(g0, g1, x_noise), mix(g2, g3, x_noise), y_noise);\n";
    text += "}\n";
    return text;
}

}  // namespace WexorNativeGame

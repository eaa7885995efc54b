#include "runtime/pica/proctex/ProcTexNoiseGlsl.h"

namespace WexorNativeGame {

std::string ProcTexNoiseHashGlsl(std::string_view rand1, std::string_view rand2) {
    const std::string one(rand1);
    std::string text = "int " + one + "(int v) {\n";
    text += "    const int table[16] = int[16](0, 4, 10, 8, 4, 9, 7, 12, 5, 15, 13, 14, 11, 15, 2, 11);\n";
    text += "    return (((v % 9 + 2) * 3) & 15) ^ table[(v / 9) & 15];\n";
    text += "}\n";
    text += "float " + std::string(rand2) + "(vec2 point) {\n";
    text += "    const int table[16] = int[16](10, 2, 15, 8, 0, 7, 4, 5, 5, 13, 2, 6, 13, 9, 3, 14);\n";
    text += "    int u2 = " + one + "(int(point.x));\n";
    text += "    int v2 = " + one + "(int(point.y));\n";
    text += "    v2 += ((u2 & 3) == 1) ? 4 : 0;\n";
    text += "    v2 ^= (u2 & 1) * 6;\n";
    text += "    v2 += 10 + u2;\n";
    text += "    v2 &= 15;\n";
    text += "    v2 ^= table[u2];\n";
    text += "    return -1.0 + float(v2) * (2.0 / 15.0);\n";
    text += "}\n";
    return text;
}

}  // namespace WexorNativeGame

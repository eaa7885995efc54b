// Float literals baked into generated GLSL: shortest round-trip text in the shorter notation.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "runtime/pica/shaders/GlslFloatLiteral.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using WexorNativeGame::FloatLiteral;

struct LiteralRow {
    float value;
    const char* text;
};

// The shorter notation wins: 1e5 takes five characters as 1e+05 and six as 100000. Plain whole
// numbers get ".0" added, which keeps them floats in GLSL.
const LiteralRow kRows[] = {
    {100.0f, "100.0"},
    {1e10f, "1e+10"},
    {0.0001f, "1e-04"},
    {0.5f, "0.5"},
    {0.0f, "0.0"},
    {-0.0f, "-0.0"},
    {1.0f, "1.0"},
    {-2.5f, "-2.5"},
    {0.1f, "0.1"},
    {1e-5f, "1e-05"},
    {0.001f, "0.001"},  // plain wins a tie of lengths
    {1e5f, "1e+05"},
    {1024.0f, "1024.0"},
    {123456789.0f, "123456792.0"},  // as short as 123456790 and exact
    {3.4028235e38f, "3.4028235e+38"},
    {1.4e-45f, "1e-45"},
    {-0.375f, "-0.375"},
};

TEST(GlslFloatLiteral, Rows) {
    for (const LiteralRow& row : kRows)
        EXPECT_EQ(FloatLiteral(row.value), row.text) << row.text;
}

TEST(GlslFloatLiteral, EveryLiteralReadsBackAsTheSameFloat) {
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        // Random bits, unlike random numbers from a range, reach every exponent, both signs and
        // the subnormals. Infinities and NaNs come up too and are skipped, having no literal.
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (!std::isfinite(value)) continue;
        const std::string text = FloatLiteral(value);
        float parsed = 0.0f;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
        ASSERT_EQ(result.ec, std::errc()) << text;
        ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
        // Comparing bits tells -0.0 from 0.0, which == would not.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(parsed), std::bit_cast<std::uint32_t>(value)) << text;
        // A text with neither a point nor an exponent would be an integer literal in GLSL.
        ASSERT_TRUE(text.find('.') != std::string::npos || text.find('e') != std::string::npos) << text;
    }
}

TEST(GlslFloatLiteral, LiteralsCompileAsFloats) {
    std::string source = "#version 450\nlayout(location = 0) out vec4 result;\nvoid main() {\n    float sum = 0.0;\n";
    // Every row becomes a statement of one shader, such as "sum += -2.5;", so the signs and
    // exponents are also checked by a real compiler.
    for (const LiteralRow& row : kRows)
        source += "    sum += " + FloatLiteral(row.value) + ";\n";
    source += "    result = vec4(sum);\n}\n";
    EXPECT_TRUE(wexor::test::vulkan::CompilesToValidSpirv(source, wexor::test::vulkan::ShaderStage::Fragment,
                                                          "float_literals.frag"));
}

}  // namespace

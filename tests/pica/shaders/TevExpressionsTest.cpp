// GLSL expressions of single combiner settings: sources, texture samples, modifiers, operations and
// alpha-test conditions, with the placeholder and cleared flag of every value they cannot express.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/pica/shaders/TevExpressions.h"

namespace {

using namespace WexorNativeGame;

// Expected text for unit 0 with a plain 2D texture, with the y coordinate flipped. Comparisons are
// on the exact string, so a change of spacing in the generator also fails the tests.
constexpr const char* kTexture0 = "pica_sample_texture0(vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y))";

// Builds a draw state in which the enable applies to every unit but the type only to unit 0. The
// other units keep their default type.
WexorPicaDecodedDrawState Textures(bool enabled, WexorPicaTextureType type0, bool texture2_uses_coordinate1 = false) {
    WexorPicaDecodedDrawState decoded;
    for (WexorPicaTextureState& texture : decoded.textures)
        texture.enabled = enabled;
    decoded.textures[0].type = type0;
    decoded.texture2_uses_coordinate1 = texture2_uses_coordinate1;
    return decoded;
}

struct ExpressionRow {
    std::string expected;
    // State of the flag after a call that started with true. It is checked beside the text because
    // the zero placeholder also appears for values that are supported, such as a disabled texture.
    bool ok;
};

TEST(TevSourceExpression, EverySelector) {
    const WexorPicaDecodedDrawState decoded = Textures(true, WexorPicaTextureType::Plain2D);
    // The position in the list is the selector: 3 to 5 are the texture units, 6 the procedural
    // texture, and 7 to 12 are unsupported and clear the flag.
    const std::vector<ExpressionRow> rows = {
        {"rounded_primary_color", true},
        {"primary_fragment_color", true},
        {"secondary_fragment_color", true},
        {kTexture0, true},
        {"pica_sample_texture1(vec2(pica_texcoord1.x, 1.0 - pica_texcoord1.y))", true},
        {"pica_sample_texture2(vec2(pica_texcoord2.x, 1.0 - pica_texcoord2.y))", true},
        {"pica_sample_proctex()", true},
        {"vec4(0.0)", false},
        {"vec4(0.0)", false},
        {"vec4(0.0)", false},
        {"vec4(0.0)", false},
        {"vec4(0.0)", false},
        {"vec4(0.0)", false},
        {"combiner_buffer", true},
        {"fragment_uniforms.tev_constants[4]", true},
        {"combiner_output", true},
    };
    for (std::uint32_t selector = 0; selector < rows.size(); ++selector) {
        bool ok = true;
        // The second argument, 4, shows up only in the constant's index, for selector 14.
        EXPECT_EQ(SourceExpression(selector, 4, decoded, true, ok), rows[selector].expected) << selector;
        EXPECT_EQ(ok, rows[selector].ok) << selector;
    }
    bool ok = true;
    // With the fourth argument false, selector 6 yields the placeholder but leaves the flag set,
    // unlike selectors 7 to 12. The flag is shared with the next call and checked once after both.
    EXPECT_EQ(SourceExpression(6, 0, decoded, false, ok), "vec4(0.0)");
    EXPECT_EQ(SourceExpression(14, 0, decoded, false, ok), "fragment_uniforms.tev_constants[0]");
    EXPECT_TRUE(ok);

    // The flag is only ever cleared: a supported selector after an unsupported one keeps it cleared.
    ok = false;
    // The returned text is ignored, since only the flag matters here. Callers can thus pass one
    // flag through many calls and test it at the end.
    SourceExpression(0, 0, decoded, true, ok);
    EXPECT_FALSE(ok);
}

TEST(TevTextureSampleExpression, TypesUnitsAndCoordinates) {
    struct Row {
        const char* name;
        std::uint32_t unit;
        WexorPicaDecodedDrawState decoded;
        std::string expected;
        bool ok;
    };
    using Type = WexorPicaTextureType;
    // A disabled unit or type gives zeros with the flag kept, while cube maps, undefined types and
    // unit 3 clear it. The enable is decisive before the type: a disabled cube map keeps the flag.
    // In the projective row, textureProj divides by the last component, so w - y becomes 1 - y/w:
    // with y = 1 and w = 4 that is 3/4, the same flip as for plain 2D.
    const std::vector<Row> rows = {
        {"plain 2D", 0, Textures(true, Type::Plain2D), kTexture0, true},
        {"shadow 2D", 0, Textures(true, Type::Shadow2D), "pica_sample_shadow2d(pica_texcoord0, pica_texcoord0_w)",
         true},
        {"projective", 0, Textures(true, Type::Projective2D),
         "textureProj(pica_texture0, vec3(pica_texcoord0.x, pica_texcoord0_w - pica_texcoord0.y, pica_texcoord0_w))",
         true},
        {"type disabled", 0, Textures(true, Type::Disabled), "vec4(0.0)", true},
        {"cube map", 0, Textures(true, Type::CubeMap), "vec4(0.0)", false},
        {"shadow cube map", 0, Textures(true, Type::ShadowCubeMap), "vec4(0.0)", false},
        {"undefined type 6", 0, Textures(true, static_cast<Type>(6)), "vec4(0.0)", false},
        {"undefined type 7", 0, Textures(true, static_cast<Type>(7)), "vec4(0.0)", false},
        {"unit disabled, whatever its type", 0, Textures(false, Type::CubeMap), "vec4(0.0)", true},
        {"unit 1 ignores unit 0's type", 1, Textures(true, Type::CubeMap),
         "pica_sample_texture1(vec2(pica_texcoord1.x, 1.0 - pica_texcoord1.y))", true},
        {"unit 2 on coordinate set 1", 2, Textures(true, Type::Plain2D, true),
         "pica_sample_texture2(vec2(pica_texcoord1.x, 1.0 - pica_texcoord1.y))", true},
        {"unit 2 disabled", 2, Textures(false, Type::Plain2D, true), "vec4(0.0)", true},
        {"unit 3", 3, Textures(true, Type::Plain2D), "vec4(0.0)", false},
    };
    for (const Row& row : rows) {
        bool ok = true;
        EXPECT_EQ(TextureSampleExpression(row.unit, row.decoded, ok), row.expected) << row.name;
        EXPECT_EQ(ok, row.ok) << row.name;
    }
}

TEST(TevExpressionsModifiers, ColorAndAlpha) {
    // Indexed by modifier, where each odd supported number is the complement of the even one
    // before it. The numbers 6, 7, 10, 11, 14 and 15 have no expression.
    const std::vector<ExpressionRow> color = {
        {"x.rgb", true}, {"(vec3(1.0) - x.rgb)", true}, {"x.aaa", true},      {"(vec3(1.0) - x.aaa)", true},
        {"x.rrr", true}, {"(vec3(1.0) - x.rrr)", true}, {"vec3(0.0)", false}, {"vec3(0.0)", false},
        {"x.ggg", true}, {"(vec3(1.0) - x.ggg)", true}, {"vec3(0.0)", false}, {"vec3(0.0)", false},
        {"x.bbb", true}, {"(vec3(1.0) - x.bbb)", true}, {"vec3(0.0)", false}, {"vec3(0.0)", false},
    };
    for (std::uint32_t modifier = 0; modifier < color.size(); ++modifier) {
        bool ok = true;
        EXPECT_EQ(TevExpressions::ColorModifier("x", modifier, ok), color[modifier].expected) << modifier;
        EXPECT_EQ(ok, color[modifier].ok) << modifier;
    }
    // The numbering differs from colour: modifier 4 selects green here but red there, so the two
    // tables cannot be shared.
    const std::vector<std::string> alpha = {"x.a", "(1.0 - x.a)", "x.r", "(1.0 - x.r)",
                                            "x.g", "(1.0 - x.g)", "x.b", "(1.0 - x.b)"};
    for (std::uint32_t modifier = 0; modifier < alpha.size(); ++modifier) {
        bool ok = true;
        EXPECT_EQ(TevExpressions::AlphaModifier("x", modifier, ok), alpha[modifier]) << modifier;
        EXPECT_TRUE(ok) << modifier;
    }
    bool ok = true;
    // 8 is the first number past the alpha table. The placeholder is a scalar, to fit where an
    // alpha value is used.
    EXPECT_EQ(TevExpressions::AlphaModifier("x", 8, ok), "0.0");
    EXPECT_FALSE(ok);
}

TEST(TevExpressionsOperations, ColorAndAlphaFormsAndArgumentUse) {
    struct Row {
        std::string color;
        std::string alpha;  // empty: unsupported for alpha
        int arguments;
    };
    // Indexed by operation. mix(b, a, c) puts b first because GLSL returns the first argument at
    // weight 0, so c = 1 gives a. The last form clamps the sum before multiplying: 0.75 + 0.5 with
    // c = 0.5 gives 0.5, not 0.625.
    const std::vector<Row> rows = {
        {"a", "a", 1},
        {"a * b", "a * b", 2},
        {"a + b", "a + b", 2},
        {"a + b - vec3(0.5)", "a + b - 0.5", 2},
        {"mix(b, a, c)", "mix(b, a, c)", 3},
        {"a - b", "a - b", 2},
        {"vec3(dot(a - vec3(0.5), b - vec3(0.5)) * 4.0)", "", 2},
        {"vec3(dot(a - vec3(0.5), b - vec3(0.5)) * 4.0)", "", 2},
        {"fma(a, b, c)", "fma(a, b, c)", 3},
        {"min(a + b, vec3(1.0)) * c", "min(a + b, 1.0) * c", 3},
    };
    // Runs past the ten rows up to 15, so that 10 to 15 are checked for their placeholders as
    // well.
    for (std::uint32_t operation = 0; operation < 16; ++operation) {
        // Colour and alpha need separate flags because operations 6 and 7 exist for colour only.
        bool color_ok = true;
        bool alpha_ok = true;
        const std::string color = TevExpressions::ColorOperation(operation, "a", "b", "c", color_ok);
        const std::string alpha = TevExpressions::AlphaOperation(operation, "a", "b", "c", alpha_ok);
        if (operation < rows.size()) {
            const Row& row = rows[operation];
            EXPECT_EQ(color, row.color) << operation;
            EXPECT_TRUE(color_ok) << operation;
            EXPECT_EQ(alpha, row.alpha.empty() ? "0.0" : row.alpha) << operation;
            EXPECT_EQ(alpha_ok, !row.alpha.empty()) << operation;
            EXPECT_EQ(TevExpressions::OperationArgumentCount(operation), row.arguments) << operation;
        } else {
            EXPECT_EQ(color, "vec3(0.0)") << operation;
            EXPECT_EQ(alpha, "0.0") << operation;
            // Fails if either flag is still set, so both forms have to refuse the operation.
            EXPECT_FALSE(color_ok || alpha_ok) << operation;
            EXPECT_EQ(TevExpressions::OperationArgumentCount(operation), 0) << operation;
        }
    }
}

TEST(TevAlphaDiscardCondition, EveryCompareFunction) {
    // Each text says when to discard, so it is the opposite of the comparison that lets a fragment
    // pass. For function 4 with alpha and reference both 128, >= holds and the fragment is
    // dropped; function 5 uses > and keeps it. The ninth entry, function 8, lies past the eight
    // comparisons and discards nothing.
    const std::vector<std::string> rows = {
        "true",
        "false",
        "alpha_byte != fragment_uniforms.alpha_reference",
        "alpha_byte == fragment_uniforms.alpha_reference",
        "alpha_byte >= fragment_uniforms.alpha_reference",
        "alpha_byte > fragment_uniforms.alpha_reference",
        "alpha_byte <= fragment_uniforms.alpha_reference",
        "alpha_byte < fragment_uniforms.alpha_reference",
        "false",
    };
    for (std::uint32_t function = 0; function < rows.size(); ++function) {
        EXPECT_EQ(AlphaDiscardCondition(function), rows[function]) << function;
    }
}

}  // namespace

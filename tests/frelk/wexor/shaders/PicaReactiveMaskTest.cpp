// The reactive-mask classification table, its lines and key salt, and the variant inserted into generated
// fragment shaders that carry a material guide (shaderc and spirv-val).

#include <gtest/gtest.h>

#include <string>

#include "frelk/wexor/shaders/PicaReactiveMask.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace Frelk::Wexor;
using Coverage = PicaReactiveCoverage;

// Blend factors and equations by their shared numbers.
enum : std::uint8_t {
    // These numbers go unconverted into blend.factors, so each name must keep the value the
    // classifier expects. The values 9 and 11 to 13 have no name here because no row of the table
    // uses them.
    kZero = 0,
    kOne = 1,
    kSrcColor = 2,
    kOneMinusSrcColor = 3,
    kDstColor = 4,
    kOneMinusDstColor = 5,
    kSrcAlpha = 6,
    kOneMinusSrcAlpha = 7,
    kDstAlpha = 8,
    kConstantColor = 10,
    kSrcAlphaSaturate = 14,
};
// Equation numbers are stored raw as well. 2 is left out, so the values must stay explicit rather
// than count up by themselves.
enum : std::uint8_t { kAdd = 0, kSubtract = 1, kMin = 3, kMax = 4 };

// A scene draw that tests depth and writes RGB, blending with the given factors.
PicaReactiveDrawInfo WorldDraw(std::uint8_t source, std::uint8_t destination, std::uint8_t equation = kAdd) {
    // The result is the base that every table row starts from: it meets all the conditions for a
    // mask apart from the blend factors, so a row that edits one field tests that field alone.
    PicaReactiveDrawInfo info;
    info.blend.enabled = 1;
    // Index 0 is the colour equation and index 1 the alpha equation; both get the same value here.
    info.blend.equation = {equation, equation};
    // The order is source colour, destination colour, source alpha, destination alpha. Only the
    // first two decide the coverage, which a row of the coverage table checks by changing the
    // other two.
    info.blend.factors = {source, destination, source, destination};
    info.domain = 1;
    info.depth_test = 1;
    // Bits 0 to 2 are the RGB channels and bit 3 is alpha. The table later uses 8 for alpha alone
    // and 4 for blue alone.
    info.color_mask = 0x0F;
    return info;
}

TEST(PicaReactiveMask, CoverageTable) {
    struct Case {
        const char* name;
        PicaReactiveDrawInfo info;
        Coverage expected;
    };
    // The draw comes in by value, so each edit works on its own copy and the shared base draw
    // stays as it was for the next row.
    auto edited = [](PicaReactiveDrawInfo info, auto edit) {
        edit(info);
        return info;
    };
    const PicaReactiveDrawInfo alpha = WorldDraw(kSrcAlpha, kOneMinusSrcAlpha);
    // Coverage follows from both colour factors together. Source alpha over zero keeps nothing of
    // the destination and gives None, while one over one keeps all of it and gives
    // DestinationDependent. Min and max ignore the factors in Vulkan, so even (one, zero), a plain
    // replacement under add, depends on the destination under max.
    const Case cases[] = {
        {"alpha blending", alpha, Coverage::SourceAlpha},
        {"multiplicative (destination colour, zero)", WorldDraw(kDstColor, kZero), Coverage::DestinationDependent},
        {"source alpha over zero", WorldDraw(kSrcAlpha, kZero), Coverage::None},
        {"replacement (one, zero)", WorldDraw(kOne, kZero), Coverage::None},
        {"additive (one, one)", WorldDraw(kOne, kOne), Coverage::DestinationDependent},
        {"source colour over one", WorldDraw(kSrcColor, kOne), Coverage::SourceColor},
        {"one minus source colour destination", WorldDraw(kOne, kOneMinusSrcColor), Coverage::SourceColor},
        {"saturate over zero", WorldDraw(kSrcAlphaSaturate, kZero), Coverage::SourceAlpha},
        {"destination alpha over zero", WorldDraw(kDstAlpha, kZero), Coverage::DestinationDependent},
        {"constant colour over one", WorldDraw(kConstantColor, kOne), Coverage::DestinationDependent},
        {"max with replacement factors", WorldDraw(kOne, kZero, kMax), Coverage::DestinationDependent},
        {"min with alpha factors", WorldDraw(kSrcAlpha, kOneMinusSrcAlpha, kMin), Coverage::DestinationDependent},
        {"subtract with alpha factors", WorldDraw(kSrcAlpha, kOneMinusSrcAlpha, kSubtract), Coverage::SourceAlpha},
        {"the alpha equation and factors do not count",
         edited(alpha,
                [](auto& i) {
                    // These three slots belong to alpha. If the classifier read them, max would
                    // turn the result into DestinationDependent, or (one, zero) would turn it into
                    // None; SourceAlpha shows that it reads neither.
                    i.blend.equation[1] = kMax;
                    i.blend.factors[2] = kOne;
                    i.blend.factors[3] = kZero;
                }),
         Coverage::SourceAlpha},
        {"blending off", edited(alpha, [](auto& i) { i.blend.enabled = 0; }), Coverage::None},
        {"enable bit 0 only counts", edited(alpha, [](auto& i) { i.blend.enabled = 2; }), Coverage::None},
        {"ui domain", edited(alpha, [](auto& i) { i.domain = 2; }), Coverage::None},
        {"unknown domain", edited(alpha, [](auto& i) { i.domain = 0; }), Coverage::None},
        {"shadow fragment mode", edited(alpha, [](auto& i) { i.fragment_mode = 3; }), Coverage::None},
        {"no depth test", edited(alpha, [](auto& i) { i.depth_test = 0; }), Coverage::None},
        {"alpha-only colour mask", edited(alpha, [](auto& i) { i.color_mask = 8; }), Coverage::None},
        {"blue only", edited(alpha, [](auto& i) { i.color_mask = 4; }), Coverage::SourceAlpha},
    };
    for (const Case& c : cases) {
        // The case name is streamed because a bare enum mismatch in this loop would not tell which
        // row failed.
        EXPECT_EQ(ResolvePicaReactiveMaskPlan(c.info).coverage, c.expected) << c.name;
    }
}

TEST(PicaReactiveMask, LinesAndKeys) {
    // The comparison is exact down to the indent, the trailing comment and the newline, since the
    // text is pasted as a full line into a shader and the variant test searches for it literally.
    EXPECT_EQ(
        BuildPicaReactiveMaskAssignment({Coverage::SourceAlpha}),
        "    pica_material_guide.a = clamp(pica_color.a, 0.0, 1.0); // WEXOR reactive world draw: source alpha\n");
    EXPECT_EQ(BuildPicaReactiveMaskAssignment({Coverage::SourceColor}),
              "    pica_material_guide.a = clamp(max(max(abs(pica_color.r), abs(pica_color.g)), abs(pica_color.b)), "
              "0.0, 1.0); // WEXOR reactive world draw: source color\n");
    EXPECT_EQ(BuildPicaReactiveMaskAssignment({Coverage::DestinationDependent}),
              "    pica_material_guide.a = 1.0; // WEXOR reactive world draw: destination dependent\n");
    // None yields an empty string instead of an assignment of zero, so there is nothing to insert
    // for such a draw.
    EXPECT_EQ(BuildPicaReactiveMaskAssignment({Coverage::None}), "");
    // Starting from key 0 exposes the salt itself. Its low digits carry the coverage, 0 for None
    // here and 3 for DestinationDependent in the next check, so the kinds of one shader get
    // different keys.
    EXPECT_EQ(ResolvePicaReactiveFragmentKey(0, Coverage::None), 0x6d6f74696f6e0000u);
    EXPECT_EQ(ResolvePicaReactiveFragmentKey(0x0123456789abcdef, Coverage::DestinationDependent),
              0x0123456789abcdefu ^ 0x6d6f74696f6e0003u);
}

// A generated fragment shader with a material guide output written after the colour.
std::string WithMaterialGuide(std::string text) {
    // The output has to be declared at global scope, hence before main. The closing brace is
    // searched for only afterwards, because this insertion shifts every later position.
    text.insert(text.find("void main()"), "layout(location=2) out vec4 pica_material_guide;\n");
    // The last brace of the text closes main, so this write comes after everything the generator
    // emitted, including the colour.
    text.insert(text.rfind('}'), "    pica_material_guide = vec4(0.0);\n");
    return text;
}

TEST(PicaReactiveMask, VariantsOfGeneratedShaders) {
    using namespace wexor::test;
    FragmentShaderDraw draw;
    draw.Texture(0, true);
    const FragmentShaderBuild build = draw.Generate(WexorNativeGame::WexorPicaTevMode::Specialized);
    ASSERT_TRUE(build.ok) << build.error;
    const std::string source = WithMaterialGuide(build.shader->source);
    // Only the first element spells out std::pair; the type deduced from it lets the others be
    // plain braces. The three rows cover each coverage that produces a line.
    for (const auto& [info, coverage] : {std::pair{WorldDraw(kSrcAlpha, kOneMinusSrcAlpha), Coverage::SourceAlpha},
                                         {WorldDraw(kSrcColor, kOne), Coverage::SourceColor},
                                         {WorldDraw(kOne, kOne), Coverage::DestinationDependent}}) {
        // 9 stands in for the key of the unmodified shader; the check on the key below derives the
        // expected value from the same number.
        const PicaReactiveShaderVariant variant = BuildPicaReactiveShaderVariant(source, 9, info);
        ASSERT_TRUE(variant.applied);
        EXPECT_EQ(variant.key, ResolvePicaReactiveFragmentKey(9, coverage));
        const std::string line = BuildPicaReactiveMaskAssignment({coverage});
        // The line must end exactly where the last brace begins. It therefore runs after the
        // guide's vec4(0.0) write and replaces only the alpha; placed earlier, that write would
        // reset it to zero.
        EXPECT_EQ(variant.source.find(line) + line.size(), variant.source.rfind('}'));
        EXPECT_TRUE(vulkan::CompilesToValidSpirv(variant.source, vulkan::ShaderStage::Fragment, "reactive.frag"));
    }
    // Not applied: no coverage, no guide, no colour for a line that reads it, no closing brace.
    const std::string no_color = "pica_material_guide = vec4(0.0); }";
    EXPECT_FALSE(BuildPicaReactiveShaderVariant(source, 9, WorldDraw(kOne, kZero)).applied);
    // The generator's own source is passed here, without the guide that WithMaterialGuide adds.
    // The same blend is applied to the text that has one.
    EXPECT_FALSE(BuildPicaReactiveShaderVariant(build.shader->source, 9, WorldDraw(kOne, kOne)).applied);
    EXPECT_FALSE(BuildPicaReactiveShaderVariant(no_color, 9, WorldDraw(kSrcAlpha, kOne)).applied);
    // Destination-dependent coverage writes the constant 1.0, so the missing colour does not
    // matter, unlike for the source alpha line just above.
    EXPECT_TRUE(BuildPicaReactiveShaderVariant(no_color, 9, WorldDraw(kOne, kOne)).applied);
    // Both names are present and the blend gives coverage, which leaves the missing brace as the
    // only reason to refuse.
    const PicaReactiveShaderVariant unclosed =
        BuildPicaReactiveShaderVariant("pica_material_guide pica_color", 9, WorldDraw(kOne, kOne));
    EXPECT_FALSE(unclosed.applied);
    // A refusal hands back the caller's key without the salt, together with an empty source, so a
    // caller must look at applied before it uses the source.
    EXPECT_EQ(unclosed.key, 9u);
    EXPECT_TRUE(unclosed.source.empty());
}

}  // namespace

// Legacy combiner programs without a device: the vertex layout and pipeline attributes of a table of id
// pairs, every generated shader pair compiled and validated (the vertex inputs must be exactly the
// pipeline's attribute locations, and every fragment input must be a vertex output), the exact text of
// combiner items and formulas, and the pipeline key.
#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/legacy/CompatibilityShader.h"
#include "frelk/backends/vulkan/legacy/LegacyProgram.h"
#include "tests/frelk/support/CombinerIds.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using Frelk::VulkanShaderProgram;
using testing::ElementsAreArray;
using testing::HasSubstr;
using namespace wexor::test::combiner;

// One row of the layout table: an id pair and what the program built from it must report. Stride
// and offsets are in bytes, and an offset of -1 marks an attribute the pair does not use. The
// position has no offset entry and sits at location 0; the offsets then map to locations 1 to 3
// for the texture coordinates, 4 for fog, 5 for grayscale, 6 to 9 for the inputs and 14 for
// shadow.
struct LayoutCase {
    const char* name;
    std::uint64_t id0;
    std::uint64_t id1;
    std::uint32_t stride;
    std::array<std::int32_t, 10> offsets;  // texcoord 0, 1, 2, fog, grayscale, inputs 1-4, shadow
    std::vector<std::uint32_t> locations;  // empty: the pipeline is refused
};

// GeneratedPairs reuses these rows, so a new one is also compiled as a shader pair. Attributes are
// packed behind a 16-byte position: with texture 0, fog and an rgba input, two floats sit at 16,
// four at 24 and four at 40, which gives stride 56. An input takes 12 bytes without kAlpha and 16
// with it. In the row of texture coordinate extras the three bits add one float each, two to
// texture 0 and one to texture 1, hence 32 for texture 1 and a stride of 44.
const std::vector<LayoutCase>& LayoutCases() {
    static const std::vector<LayoutCase> cases = {
        {"nothing", 0, 0, 16, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {0}},
        {"shadow 2d with one rgb input",
         Cycle(0, {1, 0, 12, 0, 0, 0, 0, 0}),
         Mode(-3),
         40,
         {-1, -1, -1, -1, -1, 16, -1, -1, -1, 28},
         {0, 6, 14}},
        {"texture 0, fog and an rgba input",
         Cycle(0, {8, 0, 1, 0, 8, 0, 1, 0}),
         kAlpha | kFog,
         56,
         {16, -1, -1, 24, -1, 40, -1, -1, -1, -1},
         {0, 1, 4, 6}},
        {"texture coordinate extras",
         Cycle(0, {8, 0, 10, 0, 0, 0, 0, 0}),
         (1u << 8) | (1u << 9) | (1u << 10),
         44,
         {16, 32, -1, -1, -1, -1, -1, -1, -1, -1},
         {0, 1, 2}},
        {"two cycles mark both textures",
         Cycle(0, {10, 0, 12, 0, 0, 0, 0, 0}) | Cycle(1, {13, 0, 12, 0, 0, 0, 0, 0}),
         kTwoCycles,
         32,
         {16, 24, -1, -1, -1, -1, -1, -1, -1, -1},
         {0, 1, 2}},
        {"third texture with grayscale",
         Cycle(0, {8, 0, 1, 0, 0, 0, 0, 0}),
         Mode(-7) | kGrayscale,
         68,
         {16, 24, 32, -1, 40, 56, -1, -1, -1, -1},
         {0, 1, 2, 3, 5, 6}},
        {"four rgba inputs",
         Cycle(0, {1, 2, 3, 4, 1, 2, 3, 4}),
         kAlpha,
         80,
         {-1, -1, -1, -1, -1, 16, 32, 48, 64, -1},
         {0, 6, 7, 8, 9}},
        {"input 7 takes room but cannot be bound",
         Cycle(1, {0, 0, 0, 0, 7, 0, 12, 0}),
         0,
         100,
         {-1, -1, -1, -1, -1, 16, 28, 40, 52, -1},
         {}},
        {"native ui with every alpha feature",
         Cycle(0, {8, 1, 9, 1, 9, 0, 1, 0}) | Cycle(1, {13, 0, 14, 0, 13, 0, 12, 0}),
         Mode(-2) | kAlpha | kFog | kEdge | kNoise | kTwoCycles | kAlphaTest | kInvisible | kPrimDepth,
         64,
         {16, 24, -1, 32, -1, 48, -1, -1, -1, -1},
         {0, 1, 2, 4, 6}},
    };
    return cases;
}

TEST(LegacyProgramTest, VertexLayoutAndPipelineAttributesFollowTheFeatures) {
    for (const LayoutCase& c : LayoutCases()) {
        SCOPED_TRACE(c.name);
        const VulkanShaderProgram program = Frelk::BuildShaderProgram(c.id0, c.id1);
        EXPECT_EQ(program.vertexStride, c.stride);
        EXPECT_THAT(program.attributeOffsets, ElementsAreArray(c.offsets));
        // The refused row still gets a layout: its seven inputs of 12 bytes follow the position
        // (16 + 84 = 100), and the first four have offsets. Only the request for its pipeline
        // attributes throws.
        if (c.locations.empty()) {
            EXPECT_THROW(
                {
                    try {
                        Frelk::LegacyVertexAttributes(program);
                    } catch (const std::runtime_error& error) {
                        // The message is checked here and the exception then passed on, so that
                        // EXPECT_THROW can check its type as well.
                        EXPECT_STREQ(error.what(), "WEXOR Vulkan shader exceeds supported vertex input count");
                        throw;
                    }
                },
                std::runtime_error);
            continue;
        }
        std::vector<std::uint32_t> locations;
        for (const Frelk::LegacyVertexAttribute& attribute : Frelk::LegacyVertexAttributes(program)) {
            locations.push_back(attribute.location);
        }
        // Vectors compare in order, so the attributes must come out by rising location, not merely
        // as the right set.
        EXPECT_EQ(locations, c.locations);
    }
}

// The modes and feature mixes each shader construct appears in, beyond the layout table.
std::vector<std::pair<std::uint64_t, std::uint64_t>> GeneratedPairs() {
    // The nine table rows, then 8 modes with and without alpha for two combiners: 9 + 8 * 2 * 2 =
    // 41 pairs.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    for (const LayoutCase& c : LayoutCases()) {
        pairs.emplace_back(c.id0, c.id1);
    }
    // One cycle of texture 0 times input 1; the alpha half reads the texture through item 9, its
    // alpha.
    const std::uint64_t textured = Cycle(0, {8, 0, 1, 0, 9, 0, 1, 0});
    // Fills all four slots of the first cycle, (texture 0 - input 2) * input 1 + 1, and lets the
    // second cycle read the first one's result through item 13.
    const std::uint64_t general = Cycle(0, {8, 2, 1, 12, 9, 2, 1, 12}) | Cycle(1, {13, 10, 11, 0, 13, 0, 11, 0});
    for (const std::int16_t mode : {0, -7, -6, -5, -4, -3, -2, 5}) {
        for (const std::uint64_t alpha : {std::uint64_t{0}, kAlpha}) {
            pairs.emplace_back(textured, Mode(mode) | alpha | kFog | kAlphaTest | kGrayscale);
            pairs.emplace_back(general, Mode(mode) | alpha | kTwoCycles | kNoise | kEdge | kInvisible | kPrimDepth);
        }
    }
    return pairs;
}

TEST(LegacyProgramTest, EveryGeneratedPairCompilesWithMatchingInterfaces) {
    using wexor::test::vulkan::CompilesToValidSpirv;
    using wexor::test::vulkan::ShaderStage;
    for (const auto& [id0, id1] : GeneratedPairs()) {
        const std::string name = std::to_string(id0) + "_" + std::to_string(id1);
        SCOPED_TRACE(name);
        const VulkanShaderProgram program = Frelk::BuildShaderProgram(id0, id1);
        std::vector<std::uint32_t> vertexWords;
        std::vector<std::uint32_t> fragmentWords;
        // A failed compile ends the test here, since the interface checks below need the words of
        // both modules.
        ASSERT_TRUE(CompilesToValidSpirv(Frelk::BuildVertexShaderSource(program), ShaderStage::Vertex, name + ".vert",
                                         &vertexWords));
        for (const bool srgb : {false, true}) {
            ASSERT_TRUE(CompilesToValidSpirv(Frelk::BuildFragmentShaderSource(id0, id1, srgb), ShaderStage::Fragment,
                                             name + ".frag", &fragmentWords));
        }
        // The order in which a module lists its inputs means nothing, so they are sorted to
        // compare with the attributes, which come by rising location.
        std::vector<std::uint32_t> vertexInputs = wexor::test::vulkan::SpirvInputLocations(vertexWords);
        std::sort(vertexInputs.begin(), vertexInputs.end());
        // LegacyVertexAttributes throws for a program with more than four inputs, so such a pair
        // skips this comparison; its vertex and fragment interfaces are still compared below.
        if (program.inputCount <= 4) {
            std::vector<std::uint32_t> attributes;
            for (const Frelk::LegacyVertexAttribute& attribute : Frelk::LegacyVertexAttributes(program)) {
                attributes.push_back(attribute.location);
            }
            EXPECT_EQ(vertexInputs, attributes);
        }
        // Each vertex input at location L is passed on as the output at L - 1.
        const std::set<std::uint32_t> inputs(vertexInputs.begin(), vertexInputs.end());
        // Checked in one direction only: a vertex output that the fragment shader ignores is fine,
        // but a fragment input without a source is not. Input 1, at vertex location 6, must arrive
        // as fragment location 5.
        for (const std::uint32_t location : wexor::test::vulkan::SpirvInputLocations(fragmentWords)) {
            EXPECT_TRUE(inputs.contains(location + 1)) << "fragment input " << location << " has no vertex output";
        }
    }
}

TEST(LegacyProgramTest, ATextureOneItemOfTheFirstCycleDeclaresBothSamplersWithTwoCycles) {
    // Item 10 in the first cycle reads the alpha of texture 1 alone. The second cycle swaps the
    // textures behind the items, so with two cycles on, the same item calls for both samplers.
    const std::uint64_t id0 = Cycle(0, {10, 0, 12, 0, 0, 0, 0, 0});
    const std::string fragment = Frelk::BuildFragmentShaderSource(id0, kTwoCycles, false);
    EXPECT_THAT(fragment, HasSubstr("uniform sampler2D uTex0;"));
    EXPECT_THAT(fragment, HasSubstr("uniform sampler2D uTex1;"));
    // With a single cycle nothing is swapped, and texture 0 must not be declared.
    EXPECT_THAT(Frelk::BuildFragmentShaderSource(id0, 0, false), testing::Not(HasSubstr("uTex0")));
}

TEST(LegacyProgramTest, NothingSetGivesBlackOpaqueOutput) {
    const std::string fragment = Frelk::BuildFragmentShaderSource(0, 0, false);
    // Item 0 in every slot reduces the formula to a zero constant, and without kAlpha the output
    // alpha is the literal 1.0.
    EXPECT_THAT(fragment, HasSubstr("    texel = vec3(0.0);\n"));
    EXPECT_THAT(fragment, HasSubstr("    outColor = vec4(texel, 1.0);\n"));
    // The whole call is matched, so a mere definition of the function in the text would not count
    // as a use.
    EXPECT_THAT(fragment, testing::Not(HasSubstr("fromLinear(outColor)")));
    EXPECT_THAT(Frelk::BuildFragmentShaderSource(0, 0, true), HasSubstr("outColor = fromLinear(outColor);"));
}

// The arguments of ShaderItemExpression in the order it takes them, and the exact text it must
// return.
struct ItemCase {
    int item;
    bool withAlpha;
    bool onlyAlpha;
    bool inputsHaveAlpha;
    bool firstCycle;
    bool singleElement;
    const char* text;
};

TEST(LegacyProgramTest, ItemExpressions) {
    // The rows pin which flag wins. onlyAlpha beats withAlpha, so item 13 with both gives texel.a.
    // An input gets a swizzle only when it carries alpha: item 3 is input3 as a vec3 but
    // input3.rgb as a vec4. Item 8 turns from texVal0 into texVal1 outside the first cycle, and
    // item 11 then reads texVal0. singleElement keeps item 9 a bare scalar where it would
    // otherwise be widened to a vector. Item 15 falls back to zero, as item 0 does.
    const ItemCase cases[] = {
        {1, false, false, false, true, false, "input1"},
        {3, false, false, true, true, false, "input3.rgb"},
        {3, true, false, true, true, false, "input3"},
        {7, true, true, true, true, false, "input7.a"},
        {8, false, false, false, true, false, "texVal0.rgb"},
        {8, true, false, true, false, false, "texVal1"},
        {9, false, false, false, true, true, "texVal0.a"},
        {9, true, false, true, true, false, "vec4(texVal0.a)"},
        {10, false, true, true, true, false, "texVal1.a"},
        {11, false, false, false, false, false, "vec3(texVal0.a)"},
        {12, false, false, false, true, false, "vec3(1.0)"},
        {12, true, true, true, true, false, "1.0"},
        {13, false, false, false, true, false, "texel.rgb"},
        {13, true, false, true, true, false, "texel"},
        {13, true, true, true, true, false, "texel.a"},
        {14, true, false, true, true, false, "vec4(drawRandom)"},
        {14, false, true, false, true, false, "drawRandom"},
        {0, false, false, false, true, false, "vec3(0.0)"},
        {15, true, true, true, true, false, "0.0"},
    };
    for (const ItemCase& c : cases) {
        EXPECT_EQ(Frelk::Renderer::ShaderItemExpression(c.item, c.withAlpha, c.onlyAlpha, c.inputsHaveAlpha,
                                                        c.firstCycle, c.singleElement),
                  c.text)
            << "item " << c.item;
    }
}

TEST(LegacyProgramTest, FormulaShapes) {
    // cycle and alphaChannel pick the four slots a formula is built from: of the eight items given
    // to Cycle, the first four are colour and the last four alpha.
    struct FormulaCase {
        std::uint64_t id0;
        std::uint64_t id1;
        int cycle;
        bool alphaChannel;
        bool withAlpha;
        const char* text;
    };
    // With slots a, b, c, d the general form is (a - b) * c + d, and the rows cover its shortcuts.
    // Zero b and d leave a * c; zero a, b and c leave d alone. Equal b and d become a mix:
    // (texture - input1) * alpha + input1 is mix(input1, texture, alpha), where the factor stays a
    // scalar.
    const FormulaCase cases[] = {
        {Cycle(0, {8, 0, 1, 0, 0, 0, 0, 0}), 0, 0, false, false, "texVal0.rgb * input1"},
        {Cycle(1, {8, 0, 1, 0, 0, 0, 0, 0}), kTwoCycles, 1, false, false, "texVal1.rgb * input1"},
        {Cycle(0, {8, 1, 9, 1, 0, 0, 0, 0}), 0, 0, false, false, "mix(input1, texVal0.rgb, texVal0.a)"},
        {Cycle(0, {8, 1, 14, 12, 0, 0, 0, 0}), kAlpha, 0, false, true,
         "(texVal0 - input1) * vec4(drawRandom) + vec4(1.0)"},
        {Cycle(0, {0, 0, 0, 11, 0, 0, 0, 0}), 0, 0, false, false, "vec3(texVal1.a)"},
        {Cycle(0, {0, 0, 0, 0, 9, 0, 1, 0}), kAlpha, 0, true, true, "texVal0.a * input1.a"},
    };
    for (const FormulaCase& c : cases) {
        Frelk::CCFeatures features;
        Frelk::gfx_cc_get_features(c.id0, c.id1, &features);
        EXPECT_EQ(Frelk::Renderer::BuildCombinerFormula(features, c.cycle, c.alphaChannel, c.withAlpha), c.text);
    }
}

TEST(LegacyProgramTest, PipelineKeyHoldsTheStateThatChangesPipelinesButNotTheBlendConstant) {
    const VulkanShaderProgram program = Frelk::BuildShaderProgram(Cycle(0, {8, 0, 1, 0, 8, 0, 1, 0}), kAlpha | kFog);
    Frelk::LegacyFixedState state;
    const Frelk::PipelineKey base = Frelk::BuildPipelineKey(program, state);
    // An absent attribute, -1 in the program, becomes 0xFFFFFFFF in the unsigned key. Fog fills
    // bytes 24 to 39, which puts input 1 at 40.
    EXPECT_EQ(base.texCoordOffsets, (std::array<std::uint32_t, 3>{16, 0xFFFFFFFFu, 0xFFFFFFFFu}));
    EXPECT_EQ(base.input1Offset, 40u);
    EXPECT_EQ(base.inputComponents, 4);
    EXPECT_EQ(base.hasInputs, 1);

    // Were the blend constant part of the key, each new value would ask for another pipeline
    // although the rest of the state is the same.
    state.blend.constant_color[0] = 0.5f;
    EXPECT_EQ(Frelk::BuildPipelineKey(program, state), base);
    // The changed blend constant is still set here, so the decal flag alone makes the keys differ.
    state.decal = true;
    EXPECT_NE(Frelk::BuildPipelineKey(program, state), base);

    // A missing input 1 is stored as offset 0, unlike the texture coordinates; hasInputs is what
    // tells it apart from a real offset.
    const Frelk::PipelineKey empty = Frelk::BuildPipelineKey(Frelk::BuildShaderProgram(0, 0), {});
    EXPECT_EQ(empty.input1Offset, 0u);
    EXPECT_EQ(empty.inputComponents, 0);
    EXPECT_EQ(empty.hasInputs, 0);
}

}  // namespace

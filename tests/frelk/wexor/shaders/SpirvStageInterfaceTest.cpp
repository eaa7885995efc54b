// The stage interface reader over modules that shaderc made from small shaders (locations of vectors,
// matrices, arrays and blocks; built-ins left out), and the strip of a vertex shader's unread outputs:
// over generated PICA vertex shaders paired with the surface lighting atlas's fragment shaders and with a
// fragment shader that declares every PICA input but uses two, and over hand-written pairs. Every stripped
// module passes spirv-val and writes exactly the locations its fragment shader reads, as spirv-val's own
// reading of the fragment module lists them.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/shaders/PicaShadowCasterShaders.h"
#include "frelk/wexor/shaders/PicaSurfaceLightingAtlasShaders.h"
#include "frelk/wexor/shaders/SpirvStageInterface.h"
#include "tests/pica/vertex/GameVertexProgram.h"
#include "tests/pica/vertex/VertexShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using Frelk::Wexor::MatchVertexStage;
using Frelk::Wexor::ReflectSpirvStageInterface;
using Frelk::Wexor::StripUnreadVertexOutputs;
using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ShaderStage;
using wexor::test::vulkan::SpirvInputLocations;
using wexor::test::vulkan::TargetEnvironment;
using wexor::test::vulkan::ValidateSpirv;
using Locations = std::vector<std::uint32_t>;

std::vector<std::uint32_t> Compile(const std::string& source, ShaderStage stage) {
    std::vector<std::uint32_t> words;
    EXPECT_TRUE(CompilesToValidSpirv(source, stage, stage == ShaderStage::Vertex ? "test.vert" : "test.frag", &words));
    return words;
}

// Writes 0 (vec4), 1 (vec2, one component at a time), 2-3 (mat2), 4-5 (float[2]) and 6 (a block member),
// and the position and point size.
constexpr const char* kWideVertex = R"glsl(#version 450
layout(location=0) out vec4 color;
layout(location=1) out vec2 uv;
layout(location=2) out mat2 basis;
layout(location=4) out float weights[2];
layout(location=6) out Extra { vec4 extra; } extra_block;
void main() {
    color = vec4(1.0);
    uv.x = 0.25;
    uv.y = 0.75;
    basis = mat2(2.0);
    weights[0] = 0.5;
    weights[1] = 1.5;
    extra_block.extra = vec4(3.0);
    gl_Position = vec4(float(gl_VertexIndex), 0.0, 0.0, 1.0);
    gl_PointSize = 1.0;
}
)glsl";

TEST(SpirvStageInterface, TheReaderCountsEveryLocationOfAVariableAndNoBuiltIn) {
    const auto vertex = ReflectSpirvStageInterface(Compile(kWideVertex, ShaderStage::Vertex));
    ASSERT_TRUE(vertex.valid);
    EXPECT_EQ(vertex.outputs, (Locations{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(vertex.inputs, Locations{});

    const auto fragment = ReflectSpirvStageInterface(Compile(R"glsl(#version 450
layout(location=2) in mat2 basis;
layout(location=5) in vec3 normal;
layout(location=0) out vec4 result;
layout(location=1) out vec4 second;
void main() { result = vec4(basis[1], normal.xy) + gl_FragCoord; second = vec4(1.0); }
)glsl",
                                                             ShaderStage::Fragment));
    ASSERT_TRUE(fragment.valid);
    EXPECT_EQ(fragment.inputs, (Locations{2, 3, 5}));
    EXPECT_EQ(fragment.outputs, (Locations{0, 1}));

    // Words that are no module.
    EXPECT_FALSE(ReflectSpirvStageInterface({}).valid);
    const std::vector<std::uint32_t> notSpirv(16, 0x12345678u);
    EXPECT_FALSE(ReflectSpirvStageInterface(notSpirv).valid);
    // The header and the first word of a two-word instruction.
    std::vector<std::uint32_t> cut = Compile(kWideVertex, ShaderStage::Vertex);
    cut.resize(6);
    EXPECT_FALSE(ReflectSpirvStageInterface(cut).valid);
}

// A fragment shader that declares every input of a generated PICA vertex shader, as the game's fragment
// shaders do, and uses two of them: shaderc keeps only those two.
constexpr const char* kGameInputsFragment = R"glsl(#version 450
layout(location=0) in vec4 pica_primary_color;
layout(location=1) in vec2 pica_texcoord0;
layout(location=2) in vec2 pica_texcoord1;
layout(location=3) in vec2 pica_texcoord2;
layout(location=4) in float pica_texcoord0_w;
layout(location=5) in vec4 pica_normquat;
layout(location=6) in vec3 pica_view;
layout(location=0) out vec4 pica_color;
void main() { pica_color = pica_primary_color * vec4(pica_texcoord0, 1.0, 1.0); }
)glsl";

struct StripCase {
    const char* name;
    std::string vertex;
    std::string fragment;
    // The locations the fragment module reads; when not given, spirv-val's helper lists them (for
    // fragment shaders of one location per input).
    std::optional<Locations> read;
};

std::vector<StripCase> StripCases() {
    using Frelk::RendererDuomar::BuildPicaSurfaceLightingFragmentShader;
    using Frelk::RendererDuomar::BuildPicaSurfaceLightingVertexShader;
    const wexor::test::VertexShaderBuild game = wexor::test::GameVertexDraw().Generate();
    EXPECT_TRUE(game.ok && game.shader.temporal_program != nullptr) << game.error;
    std::vector<StripCase> cases = {
        {"hand-written, partly read", kWideVertex, R"glsl(#version 450
layout(location=1) in vec2 uv;
layout(location=4) in float weights[2];
layout(location=0) out vec4 result;
void main() { result = vec4(uv, weights[1], 1.0); }
)glsl",
         Locations{1, 4, 5}},
        {"hand-written, nothing read", kWideVertex,
         "#version 450\nlayout(location=0) out vec4 result;\nvoid main() { result = gl_FragCoord; }\n", Locations{}},
        // The position is derived from an output after it was written: the output stays a variable.
        {"hand-written, an unread output read back", R"glsl(#version 450
layout(location=0) in vec4 position;
layout(location=0) out vec3 view;
layout(location=1) out vec2 uv;
layout(location=2) out vec4 colour;
void main() {
    view = position.xyz * 2.0;
    view.y += position.w;
    uv = position.xy;
    colour = position;
    gl_Position = vec4(-view, 1.0);
}
)glsl",
         "#version 450\nlayout(location=1) in vec2 uv;\nlayout(location=0) out vec4 result;\n"
         "void main() { result = vec4(uv, 0.0, 1.0); }\n",
         Locations{1}},
    };
    if (game.ok && game.shader.temporal_program != nullptr) {
        const auto& layout = game.shader.temporal_program->hook_layout;
        cases.push_back({"game program, game-like fragment", game.shader.source, kGameInputsFragment, {}});
        // The shadow caster places the position from the view vector the game's program wrote.
        auto viewLayout = layout;
        viewLayout.flags |= Frelk::RendererDuomar::kPicaVertexHookViewVector;
        const auto caster = Frelk::Wexor::BuildPicaDirectionalShadowCasterShader(game.shader.source, 1, viewLayout);
        EXPECT_EQ(caster.status, 0);
        cases.push_back(
            {"game program, directional caster", caster.source, "#version 450\nvoid main(){}\n", Locations{}});
        for (const bool surface : {false, true}) {
            for (const bool coefficients : {false, true}) {
                cases.push_back({surface ? (coefficients ? "atlas, surface, coefficients" : "atlas, surface")
                                         : (coefficients ? "atlas, coefficients" : "atlas"),
                                 BuildPicaSurfaceLightingVertexShader(game.shader.source, layout, surface),
                                 BuildPicaSurfaceLightingFragmentShader(surface, coefficients),
                                 {}});
            }
        }
    }
    return cases;
}

TEST(SpirvStageInterface, TheStrippedVertexShaderWritesWhatTheFragmentShaderReads) {
    for (const StripCase& test : StripCases()) {
        SCOPED_TRACE(test.name);
        ASSERT_FALSE(test.vertex.empty());
        const std::vector<std::uint32_t> vertex = Compile(test.vertex, ShaderStage::Vertex);
        const std::vector<std::uint32_t> fragment = Compile(test.fragment, ShaderStage::Fragment);
        Locations read = test.read.value_or(SpirvInputLocations(fragment));
        std::sort(read.begin(), read.end());
        EXPECT_EQ(ReflectSpirvStageInterface(fragment).inputs, read);
        // Every case starts with outputs nobody reads.
        EXPECT_NE(ReflectSpirvStageInterface(vertex).outputs, read);

        const std::vector<std::uint32_t> stripped = StripUnreadVertexOutputs(vertex, fragment);
        ASSERT_FALSE(stripped.empty());
        std::string log;
        EXPECT_TRUE(ValidateSpirv(stripped, TargetEnvironment::Vulkan1_1, log)) << log;
        const auto written = ReflectSpirvStageInterface(stripped);
        EXPECT_EQ(written.outputs, read);
        // Attributes that only fed the stripped outputs are no longer read either.
        const Locations attributes = ReflectSpirvStageInterface(vertex).inputs;
        EXPECT_TRUE(std::includes(attributes.begin(), attributes.end(), written.inputs.begin(), written.inputs.end()));
        // A pair that already matches is left as it is.
        EXPECT_EQ(StripUnreadVertexOutputs(stripped, fragment), stripped);
    }
}

TEST(SpirvStageInterface, AModuleThatCannotBeReadGivesNoStrippedShader) {
    const std::vector<std::uint32_t> vertex = Compile(kWideVertex, ShaderStage::Vertex);
    const std::vector<std::uint32_t> fragment = Compile(kGameInputsFragment, ShaderStage::Fragment);
    const std::vector<std::uint32_t> garbage(32, 0xFFFFFFFFu);
    EXPECT_TRUE(StripUnreadVertexOutputs(vertex, garbage).empty());
    EXPECT_TRUE(StripUnreadVertexOutputs(garbage, fragment).empty());
    EXPECT_TRUE(StripUnreadVertexOutputs({}, fragment).empty());
    // An array whose second location alone is read cannot lose its first: no stripped shader either.
    const std::vector<std::uint32_t> secondWeight = Compile(R"glsl(#version 450
layout(location=5) in float second_weight;
layout(location=0) out vec4 result;
void main() { result = vec4(second_weight); }
)glsl",
                                                            ShaderStage::Fragment);
    EXPECT_TRUE(StripUnreadVertexOutputs(vertex, secondWeight).empty());
}

// The vertex stage a pipeline is made from reads only the attributes that feed what is still written; a
// shader that cannot be read is used as it is, with every attribute kept.
TEST(SpirvStageInterface, TheMatchedVertexStageNamesTheAttributesItStillReads) {
    const std::vector<std::uint32_t> vertex = Compile(R"glsl(#version 450
layout(location=0) in vec4 position;
layout(location=1) in vec4 color;
layout(location=3) in vec2 uv;
layout(location=0) out vec4 out_color;
layout(location=1) out vec2 out_uv;
void main() { out_color = color; out_uv = uv; gl_Position = position; }
)glsl",
                                                      ShaderStage::Vertex);
    const std::vector<std::uint32_t> fragment = Compile(R"glsl(#version 450
layout(location=1) in vec2 uv;
layout(location=0) out vec4 result;
void main() { result = vec4(uv, 0.0, 1.0); }
)glsl",
                                                        ShaderStage::Fragment);
    const Frelk::Wexor::MatchedVertexStage stage = MatchVertexStage(vertex, fragment);
    EXPECT_EQ(stage.words, StripUnreadVertexOutputs(vertex, fragment));
    EXPECT_TRUE(stage.attributesKnown);
    EXPECT_EQ(stage.attributes, (Locations{0, 3}));
    struct Row {
        std::uint32_t location;
        bool read;
    };
    for (const Row row : {Row{0, true}, Row{1, false}, Row{2, false}, Row{3, true}}) {
        EXPECT_EQ(stage.ReadsAttribute(row.location), row.read) << row.location;
    }

    const std::vector<std::uint32_t> garbage(32, 0xFFFFFFFFu);
    const Frelk::Wexor::MatchedVertexStage unread = MatchVertexStage(garbage, fragment);
    EXPECT_EQ(unread.words, garbage);
    EXPECT_FALSE(unread.attributesKnown);
    EXPECT_TRUE(unread.ReadsAttribute(7));
}

}  // namespace

// The surface lighting atlas shaders: the vertex splice over generated vertex shaders of the PICA tests'
// programs (the game's text between the hooks unchanged, a layout of another length refused, the surface
// snippet only with surface uniforms) and every built text through shaderc and spirv-val.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "frelk/wexor/shaders/PicaSurfaceLightingAtlasShaders.h"
#include "runtime/pica/shaders/PicaVertexSurfaceShader.h"
#include "tests/frelk/wexor/shaders/support/GeneratedVertexShader.h"
#include "tests/pica/vertex/GameVertexProgram.h"
#include "tests/pica/vertex/VertexShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using Frelk::RendererDuomar::BuildPicaSurfaceLightingCoefficientsShader;
using Frelk::RendererDuomar::BuildPicaSurfaceLightingFragmentShader;
using Frelk::RendererDuomar::BuildPicaSurfaceLightingVertexShader;
using Frelk::RendererDuomar::BuildPicaVertexSurfaceShader;
using Frelk::RendererDuomar::PicaVertexShaderHookLayout;
using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ShaderStage;

// Expected text, written out here rather than taken from the builder, so any change to the block's
// wording or spacing fails the comparisons below.
constexpr std::string_view kBlock =
    "\nlayout(push_constant) uniform SurfaceAtlas { uvec4 allocation; } surface_atlas;\n";
// Gives each vertex its own atlas cell: x is the first index, y the cells per row and z the rows.
// With allocation (10, 4, 4), vertex 3 has index 13, so cell (1, 3); adding 0.5 aims at the cell's
// centre, and the position becomes (-0.25, 0.75). Since y is a divisor, it must not be zero.
constexpr std::string_view kPlacement =
    "\n"
    "    uint atlas_index = surface_atlas.allocation.x + uint(gl_VertexIndex);\n"
    "    vec2 cell = vec2(atlas_index % surface_atlas.allocation.y, atlas_index / surface_atlas.allocation.y);\n"
    "    gl_Position = vec4((cell + 0.5) / vec2(surface_atlas.allocation.yz) * 2.0 - 1.0, 0.0, 1.0);\n"
    "    gl_PointSize = 1.0;\n";

using Generated = wexor::test::GeneratedVertexShader;
using wexor::test::GenerateVertexShader;

TEST(PicaSurfaceLightingAtlasShaders, WithoutSurfaceUniformsOnlyTheBlockAndThePlacementAreAdded) {
    const Generated game = GenerateVertexShader(wexor::test::PassThroughDraw());
    const std::string text = BuildPicaSurfaceLightingVertexShader(game.source, game.layout, false);
    const std::size_t d = game.layout.program_end;
    const std::size_t e = game.layout.main_end;
    // Compares the whole text, so besides the two insertions not a single character may differ.
    const std::string expected = game.source.substr(0, d) + std::string(kBlock) + game.source.substr(d, e - d) +
                                 std::string(kPlacement) + game.source.substr(e);
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(CompilesToValidSpirv(text, ShaderStage::Vertex, "native_surface_lighting.vert"));
}

TEST(PicaSurfaceLightingAtlasShaders, TheSurfaceSnippetGoesAroundTheGamesCodeWhichStaysByteForByte) {
    const Generated game = GenerateVertexShader(wexor::test::GameVertexDraw());
    const auto snippet = BuildPicaVertexSurfaceShader(game.layout);
    // The expected text below is built from the snippet's parts, so the test stops here if the
    // program's surface was not recognised.
    ASSERT_TRUE(snippet.available);
    const std::string text = BuildPicaSurfaceLightingVertexShader(game.source, game.layout, true);
    const std::size_t d = game.layout.program_end;
    const std::size_t e = game.layout.main_end;
    // The push constant block comes before the snippet's declarations, both at the program's end
    // hook.
    const std::string head = game.source.substr(0, d) + std::string(kBlock) + snippet.declarations;
    // Keeps the offsets below inside the text; `substr` throws when it starts past the end.
    ASSERT_GE(text.size(), head.size());
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(head.size(), e - d), game.source.substr(d, e - d));
    // The placement follows the snippet's body and the game's code, so its `gl_Position` replaces
    // the one the game computed. Comparing up to the end of the text also rules out anything extra
    // after main.
    EXPECT_EQ(text.substr(head.size() + (e - d)), snippet.body + std::string(kPlacement) + game.source.substr(e));
    EXPECT_TRUE(CompilesToValidSpirv(text, ShaderStage::Vertex, "native_surface_lighting.vert"));
    // Without surface uniforms the same program takes no snippet.
    const std::string plain = BuildPicaSurfaceLightingVertexShader(game.source, game.layout, false);
    EXPECT_EQ(plain.find("pica_surface_normal"), std::string::npos);
    EXPECT_TRUE(CompilesToValidSpirv(plain, ShaderStage::Vertex, "native_surface_lighting.vert"));
}

TEST(PicaSurfaceLightingAtlasShaders, ALayoutThatDoesNotFitTheTextGivesAnEmptyShader) {
    const Generated game = GenerateVertexShader(wexor::test::GameVertexDraw());
    // One short and one long, so the length must match exactly; a check for "long enough" would
    // let one of them through.
    for (const int delta : {-1, 1}) {
        PicaVertexShaderHookLayout layout = game.layout;
        // Goes through a signed type so that -1 is a plain subtraction on the unsigned size.
        layout.source_size = static_cast<std::uint64_t>(static_cast<std::int64_t>(layout.source_size) + delta);
        EXPECT_EQ(BuildPicaSurfaceLightingVertexShader(game.source, layout, false), "") << delta;
        EXPECT_EQ(BuildPicaSurfaceLightingVertexShader(game.source, layout, true), "") << delta;
    }
    PicaVertexShaderHookLayout untagged = game.layout;
    // The length is right again here, so the tag alone must cause the refusal.
    untagged.tag = 9;
    EXPECT_EQ(BuildPicaSurfaceLightingVertexShader(game.source, untagged, false), "");
    // A program whose surface was not recognised has no snippet to give.
    const Generated plain = GenerateVertexShader(wexor::test::PassThroughDraw());
    ASSERT_FALSE(BuildPicaVertexSurfaceShader(plain.layout).available);
    // Asking for surface uniforms without a snippet gives an empty text, not the plain shader. The
    // caller has to pass false to get that one, as the first test does with the same draw.
    EXPECT_EQ(BuildPicaSurfaceLightingVertexShader(plain.source, plain.layout, true), "");
}

// Walks the four combinations of surface uniforms and coefficients.
TEST(PicaSurfaceLightingAtlasShaders, EveryFragmentFormCompilesAndCoefficientsNameTheSameText) {
    for (const bool surface : {false, true}) {
        for (const bool coefficients : {false, true}) {
            const std::string text = BuildPicaSurfaceLightingFragmentShader(surface, coefficients);
            EXPECT_TRUE(CompilesToValidSpirv(text, ShaderStage::Fragment, "native_surface_lighting.frag"))
                << surface << coefficients;
            // GLSL lets nothing but comments and white space come before `#version`, so the text
            // must open with it.
            EXPECT_EQ(text.rfind("#version 450\n", 0), 0u);
            // Comparing the two truth values checks both directions: the name must be there when
            // asked for and missing otherwise.
            EXPECT_EQ(text.find("pica_surface.") != std::string::npos, surface) << surface << coefficients;
            EXPECT_EQ(text.find("surface_directional") != std::string::npos, coefficients);
        }
        // The coefficients builder must return the same text as the general one with its second
        // flag set, so the two entry points cannot drift apart.
        EXPECT_EQ(BuildPicaSurfaceLightingFragmentShader(surface, true),
                  BuildPicaSurfaceLightingCoefficientsShader(surface));
    }
    // With both flags off, main is a single statement that passes the primary colour on with alpha
    // 1.
    EXPECT_NE(BuildPicaSurfaceLightingFragmentShader(false, false)
                  .find("void main() { surface_primary = vec4(pica_primary_color.rgb, 1.0); }"),
              std::string::npos);
}

}  // namespace

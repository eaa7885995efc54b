// The vertex surface snippet inside the generated vertex shaders of the game-idiom programs: every form
// (rigid, one to four bones, with and without the multiple-bones switch) spliced and compiled through
// shaderc and spirv-val, the bone conditions it writes, and the layouts that give no snippet.
#include <string>

#include <gtest/gtest.h>

#include "frelk/wexor/shaders/PicaSurfaceLightingAtlasShaders.h"
#include "runtime/pica/shaders/PicaVertexSurfaceShader.h"
#include "tests/frelk/wexor/shaders/support/GeneratedVertexShader.h"
#include "tests/pica/vertex/GameVertexProgram.h"
#include "tests/pica/vertex/VertexShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using Frelk::RendererDuomar::BuildPicaSurfaceLightingVertexShader;
using Frelk::RendererDuomar::BuildPicaVertexSurfaceShader;
using Frelk::RendererDuomar::PicaVertexShaderHookLayout;
using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ShaderStage;

using Generated = wexor::test::GeneratedVertexShader;
using wexor::test::GenerateVertexShader;

// Counts matches that do not overlap, as each search resumes behind the previous match. The part
// must not be empty, or the search would stay where it is.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

TEST(PicaVertexSurfaceShaderTest, EveryBoneFormCompilesInsideTheGeneratedShader) {
    const Generated game = GenerateVertexShader(wexor::test::GameVertexDraw());
    // The loop below skips a program whose layout gives no snippet; these two checks make sure
    // that the skinned program is not skipped.
    ASSERT_TRUE(game.layout.skeleton.Available());
    ASSERT_TRUE(BuildPicaVertexSurfaceShader(game.layout).available);
    const Generated rigid = GenerateVertexShader(wexor::test::GameVertexDraw({.skinned_switch = false}));
    for (const Generated* program : {&game, &rigid}) {
        const auto snippet = BuildPicaVertexSurfaceShader(program->layout);
        if (!snippet.available) {
            continue;
        }
        EXPECT_TRUE(CompilesToValidSpirv(BuildPicaSurfaceLightingVertexShader(program->source, program->layout, true),
                                         ShaderStage::Vertex, "surface_rigid.vert"));
    }
    for (std::uint8_t bones = 1; bones <= 4; ++bones) {
        for (const bool switched : {true, false}) {
            // Only this copy of the layout changes. The generated source stays that of the skinned
            // program, so differences between the rounds come from the layout alone.
            PicaVertexShaderHookLayout layout = game.layout;
            layout.skeleton.maximum_influences = bones;
            if (!switched) {
                // 255 here means that there is no switch: the snippet must then declare
                // pica_multiple_bones itself, as false, which is counted below.
                layout.skeleton.multiple_influence_boolean_uniform = 255;
            }
            const auto snippet = BuildPicaVertexSurfaceShader(layout);
            ASSERT_TRUE(snippet.available) << int(bones);
            const std::string label = "bones " + std::to_string(bones) + (switched ? "" : ", no switch");
            // For four bones the counts are 4 weights, 1 plain condition and 2 combined ones; for
            // one bone they are 1, 0 and 0.
            EXPECT_EQ(Count(snippet.body, "pica_bone_weight;\n"), bones) << label;
            EXPECT_EQ(Count(snippet.body, "if (pica_multiple_bones) {"), bones >= 2 ? 1u : 0u) << label;
            // The two conditions are searched with different endings, so neither count includes
            // the other. Testing for three bones first keeps the unsigned subtraction from
            // wrapping.
            EXPECT_EQ(Count(snippet.body, "if (pica_multiple_bones && "), bones >= 3 ? bones - 2u : 0u) << label;
            EXPECT_EQ(Count(snippet.body, "bool pica_multiple_bones = false;"), switched ? 0u : 1u) << label;
            EXPECT_TRUE(CompilesToValidSpirv(BuildPicaSurfaceLightingVertexShader(game.source, layout, true),
                                             ShaderStage::Vertex, "surface_skinned.vert"))
                << label;
        }
    }
}

TEST(PicaVertexSurfaceShaderTest, IncompleteLayoutsGiveNoSnippet) {
    const Generated game = GenerateVertexShader(wexor::test::GameVertexDraw());
    struct Case {
        const char* name;
        void (*edit)(PicaVertexShaderHookLayout&);
    };
    // Each edit spoils one thing in a layout that the test above asserts to be usable. The
    // register and input cases take the first value past the limit in their name, such as 93 for
    // 92.
    const Case cases[] = {
        {"a skeleton without skinned-normal scales",
         [](PicaVertexShaderHookLayout& l) { l.surface.normal_scale = {}; }},
        {"a projection register past 92",
         [](PicaVertexShaderHookLayout& l) { l.transform.projection_first_uniform = 93; }},
        {"a view row count of 4", [](PicaVertexShaderHookLayout& l) { l.transform.view_rows = 4; }},
        {"a normal input past 15", [](PicaVertexShaderHookLayout& l) { l.transform.normal_input = 16; }},
        {"a light row past 93", [](PicaVertexShaderHookLayout& l) { l.surface.light_rows[1] = 94; }},
    };
    for (const Case& c : cases) {
        PicaVertexShaderHookLayout layout = game.layout;
        c.edit(layout);
        const auto snippet = BuildPicaVertexSurfaceShader(layout);
        EXPECT_FALSE(snippet.available) << c.name;
        // A refused layout must leave no text either, not even declarations without a body.
        EXPECT_TRUE(snippet.declarations.empty() && snippet.body.empty()) << c.name;
    }
    // Without a skeleton the skinned-normal scales are not needed.
    PicaVertexShaderHookLayout rigid = game.layout;
    // Operation 0 takes the skeleton away, so clearing the normal scales, which the first case
    // above refuses, must now be accepted.
    rigid.skeleton.operation = 0;
    rigid.surface.normal_scale = {};
    const auto snippet = BuildPicaVertexSurfaceShader(rigid);
    EXPECT_TRUE(snippet.available);
    // Names such as pica_bone_weight start this way, so finding none shows that the per-bone code
    // is left out.
    EXPECT_EQ(snippet.body.find("pica_bone"), std::string::npos);
}

}  // namespace

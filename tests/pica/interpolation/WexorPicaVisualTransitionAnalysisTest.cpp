// The analysis's change flags: each set by exactly the change it names, and not by the values the sampler
// cannot or must not move (bone indices, texture coordinates, integer fragment state).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
#include "runtime/pica/interpolation/WexorPicaVisualTransitionAnalysis.h"
#include "tests/pica/interpolation/InterpolationFixtures.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

// Joins the names of the set flags with single spaces, in the fixed order of the table below, so
// that one string comparison checks all eight flags at once: an extra flag fails a row just as a
// missing one does. With changed and vertices set it returns "changed vertices". Expected texts
// must therefore list the names in this order.
std::string Describe(const VisualDrawDeltaFlags& f) {
    std::string text;
    const std::pair<bool, const char*> members[] = {
        {f.changed, "changed"},
        {f.vertexUniforms, "vertexUniforms"},
        {f.fragmentUniforms, "fragmentUniforms"},
        {f.viewport, "viewport"},
        {f.blendColor, "blendColor"},
        {f.lightBinding, "lightBinding"},
        {f.instanceVertices, "instanceVertices"},
        {f.vertices, "vertices"},
    };
    for (const auto& [set, name] : members) {
        if (set) {
            // The space goes in front of each name but the first, so the text has no leading or
            // trailing blank that would break the exact comparison.
            text += text.empty() ? name : std::string(" ") + name;
        }
    }
    return text.empty() ? "none" : text;
}

// Each row builds two draws from the same model, changes only the later one, and compares the
// resulting flags as text. The row "nothing" is the control: it shows that the two unchanged draws
// raise no flag by themselves.
TEST(WexorPicaVisualTransitionAnalysis, EachFlagIsSetByExactlyItsChange) {
    // Both draws share this one snapshot. The light binding counts as changed when the pointer
    // differs, even with equal content, so separate snapshots would add lightBinding to the other
    // rows.
    const auto points = std::make_shared<const Frelk::RendererDuomar::PicaScenePointLights>();
    struct Row {
        const char* name;
        std::function<void(WexorPicaVulkanDrawPlan&)> change;
        const char* flags;
    };
    const std::vector<Row> rows = {
        {"nothing", [](WexorPicaVulkanDrawPlan&) {}, "none"},
        {"a float uniform", [](WexorPicaVulkanDrawPlan& c) { c.vertexShader.uniforms.Mutable().f[0][1] = 7.0f; },
         "changed vertexUniforms"},
        {"the last blended vector's z",
         [](WexorPicaVulkanDrawPlan& c) { c.vertexShader.uniforms.Mutable().f[91][2] = 7.0f; },
         "changed vertexUniforms"},
        {"a layout vector", [](WexorPicaVulkanDrawPlan& c) { c.vertexShader.uniforms.Mutable().f[94][0] = 7.0f; },
         "none"},
        {"vector 89", [](WexorPicaVulkanDrawPlan& c) { c.vertexShader.uniforms.Mutable().f[89][3] = 1.0f; }, "none"},
        {"a TEV constant",
         [](WexorPicaVulkanDrawPlan& c) { c.fragmentShader.uniforms.Mutable().tev_constants[2][1] = 0.5f; },
         "changed fragmentUniforms"},
        {"a fragment light colour",
         [](WexorPicaVulkanDrawPlan& c) { c.fragmentShader.uniforms.Mutable().lighting_uniforms.diffuse[5][0] = 0.5f; },
         "changed fragmentUniforms"},
        {"the last fragment light position's w",
         [](WexorPicaVulkanDrawPlan& c) {
             // Index 7, component 3 is the far end of the position array, so a comparison that
             // stopped at seven lights or at xyz would miss this change.
             c.fragmentShader.uniforms.Mutable().lighting_uniforms.position[7][3] = 0.5f;
         },
         "changed fragmentUniforms"},
        {"the last fog entry's z",
         [](WexorPicaVulkanDrawPlan& c) { c.fragmentShader.uniforms.Mutable().fog_lut[63][2] = 0.5f; },
         "changed fragmentUniforms"},
        {"the alpha reference and shadow integers",
         [](WexorPicaVulkanDrawPlan& c) {
             // Three integer fields change together and the row still expects "none": a change
             // confined to them must not even set the general changed flag.
             c.fragmentShader.uniforms.Mutable().alpha_reference = 9;
             c.fragmentShader.uniforms.Mutable().shadow_texture_bias = 3;
             c.fragmentShader.uniforms.Mutable().shadow_orthographic = 1;
         },
         "none"},
        {"the viewport", [](WexorPicaVulkanDrawPlan& c) { c.drawState.near_plane = 0.25f; }, "changed viewport"},
        {"the blend colour", [](WexorPicaVulkanDrawPlan& c) { c.drawState.blend_constant[3] = 0.5f; },
         "changed blendColor"},
        {"a new point-light snapshot of equal content",
         [&](WexorPicaVulkanDrawPlan& c) {
             // A fresh allocation with the same default content, while the earlier draw keeps the
             // shared pointer, so only the identity of the snapshot differs.
             c.lightBinding.scenePointLights = std::make_shared<const Frelk::RendererDuomar::PicaScenePointLights>();
         },
         "changed lightBinding"},
        {"a selected light", [](WexorPicaVulkanDrawPlan& c) { c.lightBinding.selectedLights[1].radius = 2.0f; },
         "changed lightBinding"},
        {"the instance colour", [](WexorPicaVulkanDrawPlan& c) { PutVertex(c, 1, 0, 8, 0.5f); },
         "changed instanceVertices"},
        {"a position", [](WexorPicaVulkanDrawPlan& c) { PutVertex(c, 0, 2, 4, 3.0f); }, "changed vertices"},
        {"a bone index", [](WexorPicaVulkanDrawPlan& c) { PutVertex(c, 0, 3, 12, std::int16_t{0}); }, "none"},
        {"a texture coordinate", [](WexorPicaVulkanDrawPlan& c) { PutVertex(c, 0, 1, 20, 0.75f); }, "none"},
        {"a position under another base vertex",
         [](WexorPicaVulkanDrawPlan& c) {
             // The same write as in the row "a position", which does set vertices. With the base
             // vertices unequal the vertex data must not be reported as changed.
             c.baseVertex = 1;
             PutVertex(c, 0, 2, 4, 3.0f);
         },
         "none"},
        {"other bytes behind the same content identity",
         [](WexorPicaVulkanDrawPlan& c) {
             // The bytes really differ here, but both draws carry the valid identity 77, and equal
             // identities must be taken as equal content. The loop below gives the earlier draw
             // its half of the setup.
             PutVertex(c, 0, 2, 4, 3.0f);
             c.vertexBindings[0].contentIdentity = 77;
             c.vertexBindings[0].contentIdentityValid = true;
         },
         "none"},
    };
    for (const Row& row : rows) {
        WexorPicaVulkanDrawPlan before = ModelDraw(1, 0x100);
        before.lightBinding.scenePointLights = points;
        // A row's change function reaches only the later draw, so the earlier one gets its
        // identity here. The row is found by its name: renaming it in the table alone would leave
        // the earlier draw without identity 77 and the row would no longer test equal identities.
        if (std::string(row.name) == "other bytes behind the same content identity") {
            before.vertexBindings[0].contentIdentity = 77;
            before.vertexBindings[0].contentIdentityValid = true;
        }
        WexorPicaVulkanDrawPlan after = ModelDraw(2, 0x100);
        after.lightBinding.scenePointLights = points;
        // The change has to be applied before the draw is moved into its frame below; after that
        // this variable must not be relied on.
        row.change(after);
        const WexorPicaVisualFrame previous = FrameOf(1, {std::move(before)});
        const WexorPicaVisualFrame current = FrameOf(2, {std::move(after)});
        std::vector<VisualDrawDeltaFlags> flags;
        // The matching is handed in ready-made instead of being built from the frames, so a row's
        // change cannot influence which draws are compared.
        const WexorPicaVisualTransitionStats stats =
            AnalyzeVisualTransitionWithMatching(previous, current, MatchingOf({0}, 1), &flags);
        // An assertion rather than an expectation, because the checks below read flags[0].
        ASSERT_EQ(flags.size(), 1u);
        EXPECT_EQ(Describe(flags[0]), row.flags) << row.name;
        // With one draw per frame each counter can only be 0 or 1 and must agree with its flag.
        // The row "a position" gives 1 changed draw, 0 instance vertex changes and 1 vertex
        // change.
        EXPECT_EQ(stats.changedDraws, flags[0].changed ? 1u : 0u) << row.name;
        EXPECT_EQ(stats.instanceVertexChanges, flags[0].instanceVertices ? 1u : 0u) << row.name;
        EXPECT_EQ(stats.vertexChanges, flags[0].vertices ? 1u : 0u) << row.name;
    }
}

// Unmatched draws have no flags; the matching-building form counts the same as the analysis of its matching.
TEST(WexorPicaVisualTransitionAnalysis, UnmatchedDrawsAreNotFlaggedAndTheSelfMatchingFormAgrees) {
    // This draw shares 0x100 with the first draw of the previous frame and differs from it in one
    // uniform and one vertex value, so it should be paired and carry exactly those two flags.
    WexorPicaVulkanDrawPlan moved = ModelDraw(3, 0x100);
    moved.vertexShader.uniforms.Mutable().f[0][0] = 9.0f;
    PutVertex(moved, 0, 0, 0, 5.0f);
    WexorPicaVulkanDrawPlan extra = ModelDraw(4, 0x300);
    extra.vertexShader.uniforms.Mutable().f[0][0] = 9.0f;
    extra.vertexCount = 3;  // no layout of the previous frame fits it
    const WexorPicaVisualFrame previous = FrameOf(1, {ModelDraw(1, 0x100), ModelDraw(2, 0x200)});
    const WexorPicaVisualFrame current = FrameOf(2, {std::move(moved), std::move(extra)});
    std::vector<VisualDrawDeltaFlags> flags;
    const VisualDrawMatching matching = BuildVisualDrawMatching(previous, current);
    // The flag checks rest on this pairing: current draw 0 has a partner and draw 1 has none. If
    // that fails, the test stops here instead of reporting misleading flags.
    ASSERT_TRUE(matching.matches[0]);
    ASSERT_FALSE(matching.matches[1]);
    const WexorPicaVisualTransitionStats stats =
        AnalyzeVisualTransitionWithMatching(previous, current, matching, &flags);
    EXPECT_EQ(Describe(flags[0]), "changed vertexUniforms vertices");
    // The extra draw has the same uniform change as the moved one, yet without a partner there is
    // nothing to compare it with, so its entry stays clear.
    EXPECT_EQ(Describe(flags[1]), "none");
    // This form receives no matching and has to arrive at the same pairing itself: the moved draw
    // supplies the one vertex change, the extra draw the one unmatched count.
    const WexorPicaVisualTransitionStats again = AnalyzeWexorPicaVisualTransition(previous, current);
    EXPECT_EQ(again.changedDraws, stats.changedDraws);
    EXPECT_EQ(again.vertexChanges, 1u);
    EXPECT_EQ(again.unmatchedCurrent, 1u);
}

}  // namespace
}  // namespace wexor::test

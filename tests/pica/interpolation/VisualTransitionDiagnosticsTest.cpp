// The camera-cut line: its switch is read once per process, on the first analysis, and counts as set even
// when empty, so this runs as its own entry with WEXOR_VISUAL_TRANSITION_DIAGNOSTICS set to the empty string.

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "runtime/pica/interpolation/WexorPicaVisualTransitionAnalysis.h"
#include "tests/pica/interpolation/InterpolationFixtures.h"
#include "tests/pica/support/PresentationWorkBuilder.h"
#include "tests/support/Isolated.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

// A rigid scene draw whose view turns by 90 degrees about y (projection 0..3, view 4..6, model 7..9).
WexorPicaVulkanDrawPlan CameraDraw(std::uint64_t id, bool turned) {
    WexorPicaVulkanDrawPlan plan = SyntheticPlan(id);
    auto program = std::make_shared<WexorPicaTemporalVertexProgram>();
    auto& layout = program->hook_layout.transform;
    layout = {1, 0, 4, 4, 3, 7, 3, 0, 1};
    plan.vertexShader.temporal_program = std::move(program);
    auto& f = plan.vertexShader.uniforms.Mutable().f;
    f[0] = {1, 0, 0, 0};
    f[1] = {0, 1, 0, 0};
    f[2] = {0, 0, -1, -0.2f};
    f[3] = {0, 0, -1, 0};
    f[4] = turned ? WexorPicaVec4{0, 0, -1, 0} : WexorPicaVec4{1, 0, 0, 0};
    f[5] = {0, 1, 0, 0};
    f[6] = turned ? WexorPicaVec4{1, 0, 0, 0} : WexorPicaVec4{0, 0, 1, 0};
    f[7] = {1, 0, 0, 0};
    f[8] = {0, 1, 0, 0};
    f[9] = {0, 0, 1, 0};
    return plan;
}

TEST(VisualTransitionDiagnostics, AnEmptySwitchPrintsTheCameraCutLine) {
    WEXOR_REQUIRE_ISOLATED("pica_visual_transition_diagnostics");
    const WexorPicaVisualFrame previous = FrameOf(7, {CameraDraw(1, false)});
    const WexorPicaVisualFrame current = FrameOf(8, {CameraDraw(2, true)});
    // The first analysis of the process reads the switch, cut or not: clearing it afterwards changes nothing.
    EXPECT_EQ(AnalyzeWexorPicaVisualTransition(previous, previous).cutDraws, 0u);
    ::unsetenv("WEXOR_VISUAL_TRANSITION_DIAGNOSTICS");
    testing::internal::CaptureStderr();
    const WexorPicaVisualTransitionStats stats = AnalyzeWexorPicaVisualTransition(previous, current);
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(stats.cutDraws, 1u);
    EXPECT_EQ(printed,
              "[visual-camera-cut] previous=7 current=8 camera_draws=1 cut_draws=1 coverage=1.0000 rejected=1\n");
}

}  // namespace
}  // namespace wexor::test

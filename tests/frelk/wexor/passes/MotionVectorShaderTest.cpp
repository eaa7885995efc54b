// The motion kernel's text: the C++ uniform record against glslangValidator's reflection of the block,
// the text through shaderc and spirv-val, and the surface orientation codes the record carries.
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "frelk/wexor/passes/MotionVectorPass.h"
#include "tests/frelk/wexor/passes/support/GlslBlockReflection.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using Frelk::Wexor::MotionState;
using Frelk::Wexor::PicaSurfaceCoordinates;

TEST(MotionVectorShader, TheUniformRecordMatchesTheBlockTheKernelDeclares) {
    // Map equality also fails on a member that exists on one side only, so a field added to the
    // record or to the block needs an entry here, under its GLSL name and with its C++ offset.
    const std::map<std::string, int> layout = {
        {"inverse_current_world_to_clip", offsetof(MotionState, inverseCurrentWorldToClip)},
        {"previous_world_to_clip", offsetof(MotionState, previousWorldToClip)},
        {"eye", offsetof(MotionState, eye)},
        {"forward", offsetof(MotionState, forward)},
        {"depth_state", offsetof(MotionState, depthState)},
        {"jitter_state", offsetof(MotionState, jitterState)},
        {"extent", offsetof(MotionState, extent)},
    };
    EXPECT_EQ(wexor::test::ReflectBlockOffsets(Frelk::Wexor::BuildMotionVectorComputeShader(), "MotionState", "motion"),
              layout);
}

TEST(MotionVectorShader, KernelCompilesForTheEffectPassTarget) {
    namespace vk = wexor::test::vulkan;
    // The kernel text is built at run time, so nothing checks it when the C++ compiles; a syntax
    // error in it would first show here.
    const std::string text = Frelk::Wexor::BuildMotionVectorComputeShader();
    EXPECT_TRUE(vk::CompilesToValidSpirv(text, vk::ShaderStage::Compute, Frelk::Wexor::kMotionVectorShaderName, nullptr,
                                         vk::TargetEnvironment::Vulkan1_2));
}

TEST(MotionVectorShader, OrientationCodeIsZeroWithoutCoordinatesElseOnePlusTwiceTheValue) {
    // Zero is kept for absent coordinates. QuarterTurn has the value 0 and gives 1 + 2 * 0 = 1,
    // QuarterTurnMirrored has the value 1 and gives 1 + 2 * 1 = 3, so an odd code means that
    // coordinates were given.
    EXPECT_EQ(Frelk::Wexor::MotionSurfaceOrientationCode(std::nullopt), 0u);
    EXPECT_EQ(Frelk::Wexor::MotionSurfaceOrientationCode(PicaSurfaceCoordinates::QuarterTurn), 1u);
    EXPECT_EQ(Frelk::Wexor::MotionSurfaceOrientationCode(PicaSurfaceCoordinates::QuarterTurnMirrored), 3u);
}

}  // namespace

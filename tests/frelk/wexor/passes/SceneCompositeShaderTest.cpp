// The scene composite's text and push block: the C++ record against glslangValidator's reflection of the
// block the kernel declares, the kernel through shaderc and spirv-val, and the block's values from the
// composite's parameters (the outline width scaled to the output's smaller side, the debug views only
// with their effect on); and the one codec text of the geometry guide in every shader that reads it.
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/passes/DiffuseGiAdapterShader.h"
#include "frelk/wexor/passes/SceneCompositePass.h"
#include "frelk/wexor/passes/ToonOutlineComputeShaderLibrary.h"
#include "frelk/wexor/scanout/PicaScanoutShaders.h"
#include "frelk/wexor/shaders/PicaGeometryNormalCodec.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "tests/frelk/wexor/passes/support/GlslBlockReflection.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using Frelk::Wexor::BuildCompositeState;
using Frelk::Wexor::CompositeState;
using Frelk::Wexor::SceneColorEncoding;
using Frelk::Wexor::SceneCompositeParameters;

// A block member's byte offset is part of the contract between the C++ record and the GLSL: the
// push constants are raw bytes, so a field that moves on one side alone makes the kernel read its
// neighbour's value without any error.
TEST(SceneCompositeShader, ThePushRecordMatchesTheBlockTheKernelDeclares) {
    // Keys are the kernel's names, values the C++ byte offsets. The two padding members of the
    // block share one C++ array, so reserved1 is the start of that array plus 4 bytes.
    const std::map<std::string, int> layout = {
        {"extent", offsetof(CompositeState, extent)},
        {"ambient_occlusion", offsetof(CompositeState, ambientOcclusion)},
        {"reflections", offsetof(CompositeState, reflections)},
        {"reflection_strength", offsetof(CompositeState, reflectionStrength)},
        {"reflection_debug", offsetof(CompositeState, reflectionDebug)},
        {"outline", offsetof(CompositeState, outline)},
        {"input_linear", offsetof(CompositeState, inputLinear)},
        {"inverse_size", offsetof(CompositeState, inverseSize)},
        {"outline_width", offsetof(CompositeState, outlineWidth)},
        {"outline_depth_sensitivity", offsetof(CompositeState, outlineDepthSensitivity)},
        {"outline_normal_sensitivity", offsetof(CompositeState, outlineNormalSensitivity)},
        {"outline_softness", offsetof(CompositeState, outlineSoftness)},
        {"reserved0", offsetof(CompositeState, reserved)},
        {"reserved1", offsetof(CompositeState, reserved) + 4},
        {"outline_color", offsetof(CompositeState, outlineColor)},
        {"outline_opacity", offsetof(CompositeState, outlineOpacity)},
        {"global_illumination", offsetof(CompositeState, globalIllumination)},
        {"diffuse_intensity", offsetof(CompositeState, diffuseIntensity)},
        {"global_illumination_debug", offsetof(CompositeState, globalIlluminationDebug)},
        {"ambient_occlusion_debug", offsetof(CompositeState, ambientOcclusionDebug)},
    };
    // Whole maps are compared, so a member the kernel adds, drops or renames fails here just as a
    // shifted offset does.
    EXPECT_EQ(wexor::test::ReflectBlockOffsets(Frelk::Wexor::BuildSceneCompositeComputeShader(), "CompositeState",
                                               "composite"),
              layout);
}

TEST(SceneCompositeShader, KernelCompilesForTheEffectPassTarget) {
    namespace vk = wexor::test::vulkan;
    // To the C++ build the kernel is a plain string, so a GLSL mistake first shows when a shader
    // compiler reads it; this case does that without a device.
    const std::string text = Frelk::Wexor::BuildSceneCompositeComputeShader();
    EXPECT_TRUE(vk::CompilesToValidSpirv(text, vk::ShaderStage::Compute, Frelk::Wexor::kSceneCompositeShaderName,
                                         nullptr, vk::TargetEnvironment::Vulkan1_2));
}

TEST(SceneCompositeState, TheOutlineWidthIsAWidthAt1080Lines) {
    Frelk::Wexor::ToonStyleSettings toon;
    toon.OutlineWidth = 1.25f;
    SceneCompositeParameters parameters;
    // The parameters hold a pointer, so toon has to outlive the BuildCompositeState calls below.
    parameters.toon = &toon;
    struct Case {
        std::uint32_t width, height;
        float outline;
    };
    // The expected factor is min(width, height) / 1080. 1280 x 720 and its upright twin 720 x 1280
    // both give 1.25 * 720 / 1080 = 0.833, and 400 x 240 gives 0.278, so a width below one pixel
    // is not raised to 1.
    for (const Case& c : {Case{1920, 1080, 1.25f}, Case{1280, 720, 1.25f * 720.0f / 1080.0f},
                          Case{720, 1280, 1.25f * 720.0f / 1080.0f}, Case{400, 240, 1.25f * 240.0f / 1080.0f}}) {
        const CompositeState state = BuildCompositeState(c.width, c.height, parameters, 0);
        EXPECT_FLOAT_EQ(state.outlineWidth, c.outline) << c.width << " x " << c.height;
        EXPECT_EQ(state.extent[0], c.width);
        EXPECT_FLOAT_EQ(state.inverseSize[1], 1.0f / c.height);
    }
}

// The two debug selectors arrive by different routes: the occlusion view through mxaoView, the GI
// view as the last argument. Both must become 0 while their effect is off, or the kernel would be
// asked to show an image that was not made.
TEST(SceneCompositeState, DebugViewsAndTheEncodingFollowTheirEffects) {
    SceneCompositeParameters parameters;
    parameters.mxaoView = 4;
    parameters.colorEncoding = SceneColorEncoding::Srgb;
    CompositeState state = BuildCompositeState(8, 8, parameters, 2);
    EXPECT_EQ(state.globalIlluminationDebug, 0u) << "GI off";
    EXPECT_EQ(state.ambientOcclusionDebug, 0u) << "AO off";
    EXPECT_EQ(state.inputLinear, 0u);
    // Neither mxaoView nor the argument 2 changes between the two builds, so the step from 0 to 4
    // and from 0 to 2 comes from these flags alone.
    parameters.globalIlluminationRan = true;
    parameters.ambientOcclusionBound = true;
    parameters.colorEncoding = SceneColorEncoding::Linear;
    state = BuildCompositeState(8, 8, parameters, 2);
    EXPECT_EQ(state.globalIlluminationDebug, 2u);
    EXPECT_EQ(state.ambientOcclusionDebug, 4u);
    EXPECT_EQ(state.inputLinear, 1u);
    EXPECT_EQ(state.globalIllumination, 1u);
    EXPECT_EQ(state.ambientOcclusion, 1u);
}

TEST(GeometryGuideNormalCodec, EveryShaderOfTheGuideCarriesTheOneText) {
    const std::string codec(Frelk::Wexor::PicaGeometryNormalCodecShaderText());
    const std::vector<std::pair<const char*, std::string>> shaders = {
        {"scanout", Frelk::Wexor::BuildPicaScanoutFragmentShader(true, 0, Frelk::Wexor::PicaScanoutOrientation{})},
        {"composite outline library", Frelk::Wexor::ToonOutlineComputeShaderLibrary()},
        {"GI adapter", Frelk::Wexor::BuildDiffuseGiAdapterShader()},
    };
    // The codec must appear letter for letter, so an edited copy in one shader fails. The second
    // check compares the first and last place of the encoder's signature, which are equal when it
    // occurs once; a second body with the same signature would not compile as GLSL.
    for (const auto& [name, text] : shaders) {
        EXPECT_NE(text.find(codec), std::string::npos) << name;
        EXPECT_EQ(text.find("uint pica_geometry_encode_normal"), text.rfind("uint pica_geometry_encode_normal"))
            << name << " defines the encoder twice";
    }
}

}  // namespace

// The Hi-Z reflection trace and filter texts: both compile for the effect passes' target and pass spirv-val,
// and glslangValidator's reflection puts every member of the push block and of the water block at the
// offset of the C++ records. What they compute is tested on lavapipe in HiZReflectionPassLavapipeTest.cpp.
#include "frelk/wexor/passes/HiZReflectionShader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>

#include "frelk/wexor/passes/HiZWaterUniforms.h"
#include "tests/frelk/wexor/passes/support/GlslBlockReflection.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

namespace vk = wexor::test::vulkan;
using Frelk::Wexor::HiZWaterUniforms;
using Frelk::Wexor::ReflectionPush;

// Both texts go through one loop against the same two maps, so the filter has to declare the push
// block and the water block just as the trace does, member for member. A field moved or added in a
// C++ record needs the same edit in both shaders.
TEST(HiZReflectionShader, BothTextsCompileWithTheRecordsLayouts) {
    // Keys are the GLSL member names and values the byte offsets of the C++ fields. Since the
    // offsets come from offsetof, moving a field in the record changes the expectation here
    // without an edit, and the comparison below fails until the shader block follows.
    const std::map<std::string, int> push = {
        {"extent", offsetof(ReflectionPush, extent)},
        {"inverse_size", offsetof(ReflectionPush, inverseSize)},
        {"strength", offsetof(ReflectionPush, strength)},
        {"max_distance", offsetof(ReflectionPush, maxDistance)},
        {"thickness", offsetof(ReflectionPush, thickness)},
        {"edge_fade", offsetof(ReflectionPush, edgeFade)},
        {"max_steps", offsetof(ReflectionPush, maxSteps)},
        {"hiz_mip_count", offsetof(ReflectionPush, hizMipCount)},
        {"projection_scale_x", offsetof(ReflectionPush, projectionScaleX)},
        {"projection_scale_y", offsetof(ReflectionPush, projectionScaleY)},
        {"projection_offset_x", offsetof(ReflectionPush, projectionOffsetX)},
        {"projection_offset_y", offsetof(ReflectionPush, projectionOffsetY)},
        {"near_plane", offsetof(ReflectionPush, nearPlane)},
        {"far_plane", offsetof(ReflectionPush, farPlane)},
        {"roughness_bias", offsetof(ReflectionPush, roughnessBias)},
        {"normal_sigma", offsetof(ReflectionPush, normalSigma)},
        {"surface_orientation", offsetof(ReflectionPush, surfaceOrientation)},
    };
    // Array members such as footprints, map_levels and rings have one entry with the offset at
    // which the array starts; the stride of their elements is not compared.
    const std::map<std::string, int> water = {
        {"view_to_world", offsetof(HiZWaterUniforms, viewToWorld)},
        {"footprints", offsetof(HiZWaterUniforms, footprints)},
        {"heights", offsetof(HiZWaterUniforms, heights)},
        {"parameters", offsetof(HiZWaterUniforms, parameters)},
        {"medium", offsetof(HiZWaterUniforms, medium)},
        {"rings", offsetof(HiZWaterUniforms, rings)},
        {"map_info", offsetof(HiZWaterUniforms, mapInfo)},
        {"map_levels", offsetof(HiZWaterUniforms, mapLevels)},
        {"map_counts", offsetof(HiZWaterUniforms, mapCounts)},
        {"map_extent", offsetof(HiZWaterUniforms, mapExtent)},
    };
    struct Text {
        const char* name;
        std::string source;
    };
    const Text texts[] = {
        {Frelk::Wexor::kHiZReflectionShaderName, Frelk::Wexor::BuildHiZReflectionComputeShader()},
        {Frelk::Wexor::kHiZReflectionFilterShaderName, Frelk::Wexor::BuildHiZReflectionBilateralFilterShader()},
    };
    for (const Text& text : texts) {
        // EXPECT rather than ASSERT, so a text that does not compile still lets the loop go on to
        // the other one.
        EXPECT_TRUE(vk::CompilesToValidSpirv(text.source, vk::ShaderStage::Compute, text.name, nullptr,
                                             vk::TargetEnvironment::Vulkan1_2))
            << text.name;
        // A plain substring search: the spacing and the order of the three sizes must match
        // exactly, and an equivalent layout written differently would fail.
        EXPECT_NE(text.source.find("local_size_x = 8, local_size_y = 8, local_size_z = 1"), std::string::npos);
        // Whole maps are compared, so a reflected member with no entry above fails just as a
        // shifted one does.
        EXPECT_EQ(wexor::test::ReflectBlockOffsets(text.source, "ReflectionPush", text.name), push) << text.name;
        EXPECT_EQ(wexor::test::ReflectBlockOffsets(text.source, "HiZWater", text.name), water) << text.name;
    }
}

}  // namespace

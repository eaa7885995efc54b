// The uniform block of the generated fragment shaders, as shaderc lays it out (the member offsets of the
// compiled SPIR-V), against the uniform record the renderer copies into it: equal offsets up to
// "alpha_reference", 12 bytes more for "fog_color" up to "shadow_bias_linear" (the three depth members
// sit between), equal again for the parametric programs, and a block of the record's size.

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "runtime/pica/fragment/WexorPicaFragmentUniformState.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/pica/support/SpirvBlockOffsets.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace WexorNativeGame;
using wexor::test::BlockMemberOffsets;
using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ShaderStage;

TEST(WexorPicaFragmentUniformBlock, CompiledOffsetsFollowTheUniformRecord) {
    using Record = WexorPicaFragmentUniformState;
    constexpr std::size_t kShift = 12;
    const std::vector<std::uint32_t> expected_common = {
        offsetof(Record, tev_constants),
        offsetof(Record, combiner_buffer_color),
        offsetof(Record, alpha_reference),
        116,  // depth_scale
        120,  // depth_offset
        124,  // w_buffering
        offsetof(Record, fog_color) + kShift,
        offsetof(Record, fog_lut) + kShift,
        offsetof(Record, texture_lod_bias) + kShift,
        offsetof(Record, lighting_uniforms) + offsetof(WexorPicaFragmentLightingUniformState, specular0) + kShift,
        offsetof(Record, lighting_uniforms) + offsetof(WexorPicaFragmentLightingUniformState, specular1) + kShift,
        offsetof(Record, lighting_uniforms) + offsetof(WexorPicaFragmentLightingUniformState, diffuse) + kShift,
        offsetof(Record, lighting_uniforms) + offsetof(WexorPicaFragmentLightingUniformState, ambient) + kShift,
        offsetof(Record, lighting_uniforms) + offsetof(WexorPicaFragmentLightingUniformState, position) + kShift,
        offsetof(Record, lighting_uniforms) + offsetof(WexorPicaFragmentLightingUniformState, spot_direction) + kShift,
        offsetof(Record, lighting_uniforms) + offsetof(WexorPicaFragmentLightingUniformState, attenuation) + kShift,
        offsetof(Record, lighting_uniforms) + offsetof(WexorPicaFragmentLightingUniformState, global_ambient) + kShift,
        offsetof(Record, shadow_texture_bias) + kShift,
        offsetof(Record, shadow_orthographic) + kShift,
        offsetof(Record, shadow_bias_constant) + kShift,
        offsetof(Record, shadow_bias_linear) + kShift,
    };
    const std::vector<std::uint32_t> expected_parametric = {
        offsetof(Record, tev_program),
        offsetof(Record, lighting_program),
        offsetof(Record, fragment_control),
        offsetof(Record, proctex_program),
    };
    EXPECT_EQ(expected_common[6], 128u);
    EXPECT_EQ(expected_common.back() + 4, 2112u);
    EXPECT_EQ(offsetof(Record, proctex_program) + sizeof(WexorPicaProcTexProgram), 6112u);
    EXPECT_EQ(sizeof(Record), 6112u);

    for (WexorPicaTevMode mode : {WexorPicaTevMode::Specialized, WexorPicaTevMode::Parametric}) {
        wexor::test::FragmentShaderDraw draw;
        // Fog and lighting, so that their members are read and the block is not trimmed by use.
        draw.Fog(5, false).Lighting().Enable(true).LightCount(1);
        const wexor::test::FragmentShaderBuild build = draw.Generate(mode);
        ASSERT_TRUE(build.ok) << build.error;
        std::vector<std::uint32_t> words;
        ASSERT_TRUE(CompilesToValidSpirv(build.shader->source, ShaderStage::Fragment, "uniform_block.frag", &words));
        const std::map<std::uint32_t, std::uint32_t> offsets = BlockMemberOffsets(words, 4);
        std::vector<std::uint32_t> expected = expected_common;
        if (mode == WexorPicaTevMode::Parametric) {
            expected.insert(expected.end(), expected_parametric.begin(), expected_parametric.end());
        }
        ASSERT_EQ(offsets.size(), expected.size());
        for (std::uint32_t member = 0; member < expected.size(); ++member) {
            EXPECT_EQ(offsets.at(member), expected[member]) << "member " << member;
        }
    }
}

}  // namespace

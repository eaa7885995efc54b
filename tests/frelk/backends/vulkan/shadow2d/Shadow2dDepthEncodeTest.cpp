// The Shadow 2D encode pass's shaders compiled and validated like every generated shader (the vertex
// stage must read exactly the pipeline's one attribute), and the texel word of a depth at the ends of
// the range, outside it and halfway, where truncation to 24 bits shows.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/shadow2d/Shadow2dDepthEncode.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace wexor::test::vulkan;

TEST(Shadow2dDepthEncodeTest, BothShadersCompileToValidSpirvAndReadOnlyThePosition) {
    std::vector<std::uint32_t> vertex;
    ASSERT_TRUE(CompilesToValidSpirv(Frelk::Renderer::BuildShadow2dDepthEncodeVertexShader(), ShaderStage::Vertex,
                                     "wexor_shadow2d_depth_encode.vert", &vertex));
    EXPECT_THAT(SpirvInputLocations(vertex), testing::ElementsAre(0u));
    EXPECT_TRUE(CompilesToValidSpirv(Frelk::Renderer::BuildShadow2dDepthEncodeFragmentShader(), ShaderStage::Fragment,
                                     "wexor_shadow2d_depth_encode.frag"));
}

TEST(Shadow2dDepthEncodeTest, DepthsBecomeTwentyFourBitsAboveFullCoverage) {
    struct Case {
        float depth;
        std::uint32_t texel;
    };
    const std::vector<Case> cases = {
        {0.0f, 0x000000FFu},   {1.0f, 0xFFFFFFFFu}, {0.5f, 0x7FFFFFFFu},  // 8388607.5 truncates
        {-0.25f, 0x000000FFu}, {3.0f, 0xFFFFFFFFu}, {std::numeric_limits<float>::quiet_NaN(), 0x000000FFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        EXPECT_EQ(Frelk::Renderer::EncodeShadow2dDepth(c.depth), c.texel);
    }
    EXPECT_EQ(Frelk::Renderer::EncodeShadow2dDepth(1.0f), Frelk::Renderer::kShadow2dClearTexel);
}

}  // namespace

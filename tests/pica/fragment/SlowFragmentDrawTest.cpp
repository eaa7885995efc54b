// The fragment-shader benchmark's draw is a shader the generator makes, in both combiner modes, and the
// text compiles to valid SPIR-V: a fixture the generator refuses would leave the benchmark measuring
// nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "tests/pica/support/SlowFragmentDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace WexorNativeGame;
using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ShaderStage;

TEST(SlowFragmentDraw, GeneratesAndCompilesInBothCombinerModes) {
    const wexor::test::SlowFragmentDraw draw = wexor::test::BuildSlowFragmentDraw();
    for (const WexorPicaTevMode mode : {WexorPicaTevMode::Specialized, WexorPicaTevMode::Parametric}) {
        SCOPED_TRACE(mode == WexorPicaTevMode::Specialized ? "specialised" : "parametric");
        auto shader = std::make_unique<WexorPicaGeneratedFragmentShader>();
        std::string error;
        ASSERT_TRUE(GenerateWexorPicaFragmentShader(*draw.packet, draw.decoded, *shader, &error,
                                                    WexorPicaShaderBuildPurpose::Draw, mode))
            << error;
        EXPECT_TRUE(CompilesToValidSpirv(shader->source, ShaderStage::Fragment, "slow_fragment.frag"));
        if (mode == WexorPicaTevMode::Specialized) {
            // What makes it the slow case: the lighting with its bump and shadow samples, and the
            // procedural texture.
            EXPECT_NE(shader->source.find("pica_sample_proctex()"), std::string::npos);
        }
    }
}

}  // namespace

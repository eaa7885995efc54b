// The linear scene colour's policy per encoding, the scalar sRGB rules at their branch points, and the
// pass's kernel text through shaderc and spirv-val. The kernel's results on lavapipe are tested against
// these CPU rules in LinearSceneColorPassLavapipeTest.cpp.
#include "frelk/wexor/passes/LinearSceneColorPolicy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "frelk/wexor/passes/LinearSceneColorPass.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

namespace vk = wexor::test::vulkan;
using Frelk::Wexor::BuildLinearSceneColorPolicy;
using Frelk::Wexor::LinearToSrgb;
using Frelk::Wexor::SceneColorEncoding;
using Frelk::Wexor::SrgbToLinear;

// Checks the policy record for known and unknown encoding values, the two scalar curves against
// closed forms computed in double, and the generated compute shader as text and as SPIR-V. The
// three tests share no state and may run in any order. The policy test casts raw bytes to the
// enum, because values outside the known encodings must come back unsupported with source 0, as 3
// and 255 do.
TEST(LinearSceneColorPolicy, CopiesLinearDecodesSrgbAndRefusesEverythingElse) {
    struct Case {
        std::uint8_t encoding;
        std::uint8_t source;
        bool decode;
        bool supported;
    };
    for (const Case& c : {Case{0, 0, false, false}, Case{1, 1, false, true}, Case{2, 2, true, true},
                          Case{3, 0, false, false}, Case{255, 0, false, false}}) {
        // Widened to int, since a uint8_t would be streamed as a character and leave the trace
        // unreadable.
        SCOPED_TRACE(int{c.encoding});
        const auto policy = BuildLinearSceneColorPolicy(static_cast<SceneColorEncoding>(c.encoding));
        EXPECT_EQ(static_cast<std::uint8_t>(policy.sourceEncoding), c.source);
        EXPECT_EQ(policy.decodeSrgb, c.decode);
        EXPECT_EQ(policy.supported, c.supported);
    }
}

TEST(LinearSceneColorPolicy, ScalarRulesTakeTheirBranchAtEachThreshold) {
    struct Case {
        const char* name;
        float x;
        float toLinear;
        float toSrgb;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The curved branches against the closed forms in double precision.
    const auto curveToLinear = [](double x) { return static_cast<float>(std::pow((x + 0.055) / 1.055, 2.4)); };
    const auto curveToSrgb = [](double x) { return static_cast<float>(1.055 * std::pow(x, 1.0 / 2.4) - 0.055); };
    // NaN must come out as 0: EXPECT_NEAR against a finite number fails on a NaN result. 0.0031308
    // maps to about 0.04045 and 0.04045 back to about 0.0031308, so the threshold rows pin the
    // linear branch of both functions where it ends.
    for (const Case& c : {
             Case{"negative", -1.0f, 0.0f, 0.0f},
             Case{"NaN", nan, 0.0f, 0.0f},
             Case{"zero", 0.0f, 0.0f, 0.0f},
             Case{"linear threshold", 0.0031308f, 0.0031308f / 12.92f, 12.92f * 0.0031308f},
             Case{"sRGB threshold", 0.04045f, 0.04045f / 12.92f, curveToSrgb(0.04045)},
             Case{"above the sRGB threshold", 0.5f, curveToLinear(0.5), curveToSrgb(0.5)},
             Case{"one", 1.0f, 1.0f, 1.0f},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(SrgbToLinear(c.x), c.toLinear, 2e-7f + 1e-6f * c.toLinear);
        EXPECT_NEAR(LinearToSrgb(c.x), c.toSrgb, 2e-7f + 1e-6f * c.toSrgb);
    }
    // Just above the linear threshold the curve takes over and meets the line.
    EXPECT_NEAR(LinearToSrgb(0.0031309f), 12.92f * 0.0031309f, 1e-6f);
    EXPECT_NEAR(SrgbToLinear(0.5f), 0.214041f, 1e-6f);
    // 1/64 is exact in binary, so the sum reaches 1.0 without drift and the loop tests 65 values,
    // both ends included.
    for (float x = 0.0f; x <= 1.0f; x += 1.0f / 64.0f) {
        EXPECT_NEAR(LinearToSrgb(SrgbToLinear(x)), x, 1e-5f) << x;
    }
}

TEST(LinearSceneColorPolicy, KernelCompilesForTheEffectPassTarget) {
    const std::string text = Frelk::Wexor::BuildLinearSceneColorComputeShader();
    EXPECT_TRUE(vk::CompilesToValidSpirv(text, vk::ShaderStage::Compute, Frelk::Wexor::kLinearSceneColorShaderName,
                                         nullptr, vk::TargetEnvironment::Vulkan1_2));
    // A plain text match, so changing the group size or just the spacing of that layout line fails
    // here.
    EXPECT_NE(text.find("local_size_x = 8, local_size_y = 8"), std::string::npos);
}

}  // namespace

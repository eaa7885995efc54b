// The pass-shader compiler: which source answers a request (added artifacts, then the ahead-of-time
// callback for requests without defines, then the pass compile through a define set's cache), the miss
// line, the counters, and the compiled output checked by spirv-val for Vulkan 1.2.
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test {
namespace {

using Frelk::Renderer::CachedPassShaderCompiler;
using Frelk::Renderer::PassShaderArtifact;
using Frelk::Renderer::PassShaderDefines;
using Frelk::Renderer::PassShaderDefineView;
using Frelk::Renderer::SpirvStage;

constexpr const char* kCompute = R"(#version 450
layout(local_size_x = WIDTH) in;
layout(set = 0, binding = 0) buffer Values { uint values[]; };
void main() { values[gl_GlobalInvocationID.x] = uint(SCALE) * gl_GlobalInvocationID.x; }
)";

// Words that look like SPIR-V to a lookup; the last word tells them apart.
constexpr std::array<std::uint32_t, 5> kArtifactWords{0x07230203, 0x10000, 0, 1, 11};
constexpr std::array<std::uint32_t, 5> kOtherWords{0x07230203, 0x10000, 0, 1, 22};
constexpr std::array<std::uint32_t, 5> kNoMagic{0x12345678, 0x10000, 0, 1, 33};
constexpr std::array<std::uint32_t, 4> kShort{0x07230203, 0x10000, 0, 1};
constexpr std::array<std::uint32_t, 5> kAotWords{0x07230203, 0x10000, 0, 1, 44};
const std::array<PassShaderDefineView, 2> kDefines{{{"WIDTH", "8"}, {"SCALE", "3"}}};

std::string Resolve(CachedPassShaderCompiler& compiler, std::string_view source, const PassShaderDefines& defines,
                    std::vector<std::uint32_t>& words) {
    testing::internal::CaptureStderr();
    words = compiler.Resolve(source, SpirvStage::Compute, "values.comp", defines);
    return testing::internal::GetCapturedStderr();
}

TEST(CachedPassShaderCompiler, ArtifactsThenTheCallbackThenShadercAnswer) {
    // Broken artifacts come first in their span and are skipped; the second span serves what the first lacks.
    const PassShaderArtifact first[] = {
        {SpirvStage::Compute, kCompute, kDefines, kShort, 2},
        {SpirvStage::Compute, kCompute, kDefines, kNoMagic, 2},
        {SpirvStage::Compute, kCompute, kDefines, kArtifactWords, 1},  // the backend's own variant
        {SpirvStage::Compute, kCompute, kDefines, kArtifactWords, 2},
    };
    const PassShaderArtifact second[] = {{SpirvStage::Compute, "void main() {}", {}, kOtherWords, 2}};
    CachedPassShaderCompiler compiler;
    compiler.Configure("");
    compiler.AddArtifacts(first);
    compiler.AddArtifacts({});
    compiler.AddArtifacts(second);
    compiler.AddArtifacts(first);
    int callbackCalls = 0;
    compiler.aot_source = [&](std::string_view, SpirvStage) {
        ++callbackCalls;
        return std::span<const std::uint32_t>(kAotWords);
    };

    const PassShaderDefines defines{{"WIDTH", "8"}, {"SCALE", "3"}};
    std::vector<std::uint32_t> words;
    EXPECT_EQ(Resolve(compiler, kCompute, defines, words), "");
    EXPECT_EQ(words.back(), 11u);
    EXPECT_EQ(Resolve(compiler, "void main() {}", {}, words), "");
    EXPECT_EQ(words.back(), 22u);
    EXPECT_EQ(compiler.artifact_hits, 2u);

    // One byte of text apart: the callback answers a request without defines.
    EXPECT_EQ(Resolve(compiler, "void main() { }", {}, words), "");
    EXPECT_EQ(words.back(), 44u);
    EXPECT_EQ(compiler.aot_hits, 1u);
    // Defines in another order miss the artifact, and a request with defines never asks the callback.
    const PassShaderDefines swapped{{"SCALE", "3"}, {"WIDTH", "8"}};
    EXPECT_EQ(Resolve(compiler, kCompute, swapped, words),
              "KESTROWE_PASS_ARTIFACT_MISS name=values.comp stage=3 defines=2\n");
    EXPECT_EQ(callbackCalls, 1);
    std::string log;
    EXPECT_TRUE(vulkan::ValidateSpirv(words, vulkan::TargetEnvironment::Vulkan1_2, log)) << log;
    EXPECT_EQ(compiler.Stats().compiled, 1u);
    EXPECT_EQ(compiler.Stats().requests, 1u);

    compiler.Configure("");
    EXPECT_EQ(compiler.artifact_hits, 0u);
    EXPECT_EQ(compiler.aot_hits, 0u);
    EXPECT_EQ(compiler.Stats().compiled, 0u);
    EXPECT_FALSE(compiler.Enabled());  // no directory
}

TEST(CachedPassShaderCompiler, FailuresThrowAndAreCounted) {
    CachedPassShaderCompiler compiler;
    testing::internal::CaptureStderr();
    try {
        compiler.Resolve("#version 450\nvoid main() { undefined_call(); }\n", SpirvStage::Fragment, "broken.frag", {});
        ADD_FAILURE() << "a shader that does not compile was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), testing::StartsWith("broken.frag: "));
        EXPECT_THAT(error.what(), testing::HasSubstr("undefined_call"));
    }
    EXPECT_THROW(compiler.Resolve(kCompute, static_cast<SpirvStage>(4), nullptr, {}), std::invalid_argument);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_THAT(printed, testing::HasSubstr("KESTROWE_PASS_ARTIFACT_MISS name=broken.frag stage=2 defines=0\n"));
    EXPECT_THAT(printed, testing::HasSubstr("KESTROWE_PASS_ARTIFACT_MISS name= stage=4 defines=0\n"));
    EXPECT_EQ(compiler.Stats().compile_failed, 2u);
}

}  // namespace
}  // namespace wexor::test

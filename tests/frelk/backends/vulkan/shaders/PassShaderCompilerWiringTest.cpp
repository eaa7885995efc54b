// The backend's pass-shader compiler as Init leaves it: configured with the renderer's cache folder, fed
// the title's pass programs through RegisterTitlePassPrograms, and reported at shutdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/shadow2d/Shadow2dDepthEncode.h"
#include "frelk/wexor/shaders/BuiltinPassShaderPack.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/frelk/vulkan/support/VulkanBackendFixture.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::VulkanBackendProbe;
using Frelk::Renderer::PassShaderArtifact;
using Frelk::Renderer::SpirvStage;
using testing::ElementsAre;
using testing::StartsWith;

constexpr const char* kTitlePass =
    "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(0.25); }\n";
constexpr const char* kOtherPass =
    "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(0.5); }\n";

TEST_F(VulkanBackendTest, TitlePassProgramsReachThePassCompilerAndItsFiguresTheReport) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_pass_compiler");
    std::vector<std::uint32_t> words;
    ASSERT_TRUE(CompilesToValidSpirv(kTitlePass, ShaderStage::Fragment, "title", &words, TargetEnvironment::Vulkan1_2));
    const PassShaderArtifact artifacts[] = {{SpirvStage::Fragment, kTitlePass, {}, words, 2}};

    StderrCapture capture;
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
    vulkan.Init();
    Frelk::Renderer::CachedPassShaderCompiler& compiler = VulkanBackendProbe::PassShaderCompiler(vulkan);
    EXPECT_FALSE(compiler.Directory().empty()) << "configured with the renderer's cache folder";
    EXPECT_TRUE(compiler.aot_source) << "the AOT pack is installed as the source of title shaders";

    vulkan.RegisterTitlePassPrograms(artifacts);
    EXPECT_EQ(compiler.Resolve(kTitlePass, SpirvStage::Fragment, "title", {}), words);
    EXPECT_EQ(compiler.Resolve(kOtherPass, SpirvStage::Fragment, "other", {}).front(), 0x07230203u);
    vulkan.Shutdown();

    // The title's program, and what Init found in the built-in pass pack: the three compute shaders of the
    // upscaler guide and orientation passes, the two GTAO kernels, the scanout pass's two shaders for its base and
    // again for its overlay pipeline, the two shaders of each of the three display copy passes, the Hi-Z reduction
    // kernel, the linear scene colour kernel, the motion vector kernel, the three SMAA 1x kernels, the temporal AA
    // kernel, the native UI overlay kernel, the Hi-Z reflections' trace and filter kernels, the scene composite kernel
    // and the reflection IBL's two and the material resolve's kernels. Compiled: the other program and the
    // interactive grass pass's nine (its blade vertex program, four fragment variants and the GPU selection
    // and compaction kernels), which the built-in pack does not hold.
    EXPECT_THAT(capture.Lines("KESTROWE_BUILTIN_PASS_ARTIFACTS "),
                ElementsAre("KESTROWE_BUILTIN_PASS_ARTIFACTS hits=30 title_hits=0"));
    EXPECT_THAT(capture.Lines("KESTROWE_PASS_SHADER_CACHE "),
                ElementsAre(StartsWith("KESTROWE_PASS_SHADER_CACHE requests=10 hits=0 compiled=10 compile_failed=0 ")));
}

constexpr const char* kLegacyVertex =
    "#version 450\nlayout(location = 0) in vec4 position;\n"
    "void main() { gl_Position = position.wzyx; }\n";

// The report lines of one backend start that, once Init is done, resolves the other pass program and
// compiles a vertex text through the backend's own compile path (neither is in a pack), and asks that
// path for the Shadow 2D encode text, which the pass pack holds for it.
std::vector<std::string> StartResolvingTextsOutsideThePack(Frelk::GfxRenderingAPIVulkan& vulkan) {
    StderrCapture capture;
    vulkan.Init();
    VulkanBackendProbe::PassShaderCompiler(vulkan).Resolve(kOtherPass, SpirvStage::Fragment, "other", {});
    EXPECT_EQ(vulkan.CompileShaderSpirv(kLegacyVertex, true, "legacy.vert").front(), 0x07230203u);
    const std::string shadow = Frelk::Renderer::BuildShadow2dDepthEncodeVertexShader();
    const std::span<const std::uint32_t> packed =
        Frelk::Renderer::FindBuiltinPassShaderSpirv(shadow, SpirvStage::Vertex, {}, 1);
    EXPECT_FALSE(packed.empty());
    EXPECT_EQ(vulkan.CompileShaderSpirv(shadow, true, "wexor_shadow2d_depth_encode.vert"),
              std::vector<std::uint32_t>(packed.begin(), packed.end()));
    vulkan.Shutdown();
    std::vector<std::string> lines;
    for (const char* topic : {"KESTROWE_BUILTIN_PASS_ARTIFACTS ", "KESTROWE_PASS_SHADER_CACHE ",
                              "KESTROWE_SPIRV_CACHE ", "KESTROWE_SHADERC_AUDIT "}) {
        const std::vector<std::string> found = capture.Lines(topic);
        lines.push_back(found.size() == 1 ? found.front() : "");
    }
    return lines;
}

// A field's value in a report line ("compiled=3" gives 3 for "compiled").
std::uint64_t Field(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(" " + key + "=");
    return at == std::string::npos ? ~std::uint64_t{0} : std::stoull(line.substr(at + key.size() + 2));
}

TEST_F(VulkanBackendTest, ASecondStartReadsFromDiskWhatTheFirstCompiledOutsideThePack) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_pass_compiler_two_starts");
    // Both starts share the environment's one temporary renderer cache folder.
    const std::vector<std::string> first = StartResolvingTextsOutsideThePack(MakeVulkanBackend());
    const std::vector<std::string> second = StartResolvingTextsOutsideThePack(MakeVulkanBackend());
    for (const auto* lines : {&first, &second}) {
        // The upscaler guide and orientation shaders, the two GTAO kernels, the scanout pass's two for each of its two
        // pipelines, the display copy passes' six, the Hi-Z reduction kernel, the linear scene colour kernel, the
        // motion vector kernel, the three SMAA 1x kernels, the temporal AA kernel, the native UI overlay kernel and the
        // Hi-Z reflections' two kernels, the scene composite kernel, the reflection IBL's two kernels and the material
        // resolve kernel come from the built-in pass pack at every start.
        EXPECT_EQ((*lines)[0], "KESTROWE_BUILTIN_PASS_ARTIFACTS hits=29 title_hits=0");
        EXPECT_THAT((*lines)[1], testing::EndsWith(" enabled=1")) << "the pass shaders' disk cache is on";
    }
    // The other program and the interactive grass pass's nine (outside the pack): compiled by the first start,
    // read from disk by the second.
    EXPECT_THAT(first[1],
                StartsWith("KESTROWE_PASS_SHADER_CACHE requests=10 hits=0 compiled=10 compile_failed=0 writes=10 "));
    EXPECT_THAT(second[1],
                StartsWith("KESTROWE_PASS_SHADER_CACHE requests=10 hits=10 compiled=0 compile_failed=0 writes=0 "));
    // The backend's own compile path: the vertex text the first start compiled, the second reads back.
    EXPECT_THAT(first[2], StartsWith("KESTROWE_SPIRV_CACHE requests=1 hits=0 misses=1 rejected=0 compiled=1 "
                                     "compile_failed=0 writes=1 "));
    EXPECT_THAT(second[2], StartsWith("KESTROWE_SPIRV_CACHE requests=1 hits=1 misses=0 rejected=0 compiled=0 "
                                      "compile_failed=0 writes=0 "));
    // The process's shaderc calls did not grow over the second start.
    EXPECT_EQ(Field(second[3], "calls"), Field(first[3], "calls")) << first[3] << "\n" << second[3];
}

}  // namespace
}  // namespace wexor::test::vulkan

// The backend's pass-shader compiler as Init leaves it: configured with the renderer's cache folder, fed
// the title's pass programs through RegisterTitlePassPrograms, and reported at shutdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

    EXPECT_THAT(capture.Lines("KESTROWE_BUILTIN_PASS_ARTIFACTS "),
                ElementsAre("KESTROWE_BUILTIN_PASS_ARTIFACTS hits=1 title_hits=0"));
    // The other program, the three compute shaders of the upscaler guide and orientation passes that Init
    // compiled, and the two shaders of each of the three display copy passes: the first compiles them, the
    // other two find them in the cache.
    EXPECT_THAT(capture.Lines("KESTROWE_PASS_SHADER_CACHE "),
                ElementsAre(StartsWith("KESTROWE_PASS_SHADER_CACHE requests=10 hits=4 compiled=6 compile_failed=0 ")));
}

}  // namespace
}  // namespace wexor::test::vulkan

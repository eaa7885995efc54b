// The backend makes a shader module only from words that start with the SPIR-V magic: words from a damaged
// pack or cache are refused with the backend's own error before the driver is handed them, and real
// SPIR-V still becomes a module.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/frelk/vulkan/support/VulkanBackendFixture.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test::vulkan {
namespace {

constexpr const char* kFragment =
    "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(0.25); }\n";

TEST_F(VulkanBackendTest, ShaderModulesNeedWordsStartingWithTheSpirvMagic) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_shader_module_magic");
    std::vector<std::uint32_t> words;
    ASSERT_TRUE(
        CompilesToValidSpirv(kFragment, ShaderStage::Fragment, "fixture", &words, TargetEnvironment::Vulkan1_2));
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
    vulkan.Init();

    std::vector<std::uint32_t> swapped = words;
    swapped.front() = 0x03022307u;  // the magic read with the other byte order
    std::vector<std::uint32_t> shifted = words;
    shifted.erase(shifted.begin());  // a valid module one word short at the front
    const struct {
        const char* name;
        std::vector<std::uint32_t> words;
    } refused[] = {{"no words", {}}, {"byte-swapped magic", swapped}, {"first word missing", shifted}};
    for (const auto& entry : refused) {
        SCOPED_TRACE(entry.name);
        try {
            vulkan.CreateShaderModuleFromSpirv(entry.words);
            ADD_FAILURE() << "a module was made";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "native PICA SPIR-V module is invalid");
        }
    }

    const VkShaderModule module = vulkan.CreateShaderModuleFromSpirv(words);
    EXPECT_NE(module, VK_NULL_HANDLE);
    vkDestroyShaderModule(vulkan.Device(), module, nullptr);
    vulkan.Shutdown();
}

}  // namespace
}  // namespace wexor::test::vulkan

// The effect passes' owner without a device: every shutdown step answers idle before the Init steps and
// twice, and a retired scene surface leaves the owner's own resource states.
#include "frelk/backends/vulkan/passes/VulkanEffectPasses.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Frelk::VulkanEffectPasses;
using Frelk::Wexor::ResourceAccess;
using Frelk::Wexor::ResourceState;
using Frelk::Wexor::SceneSurface;
using Frelk::Wexor::SceneSurfaceKey;

// Checks VulkanEffectPasses without any device, so the handles and memory fills involved never
// reach a driver. This helper runs the shutdown steps in one fixed order, from scene state through
// the passes and the pipeline bridge to the swapchain and interop. The second test instead
// publishes scene surfaces and follows how retiring one affects the resource states kept by the
// same owner.
void ShutDownInBackendOrder(VulkanEffectPasses& passes, Frelk::Wexor::NriPicaMemoryFillClearPass& memoryFills) {
    passes.ShutdownSceneState();
    passes.ClearSurfaceState();
    passes.ShutdownPasses();
    passes.pipelineBridge_.Shutdown();
    passes.ShutdownNriPicaComponents(memoryFills);
    passes.ShutdownNriSwapchainAndInterop();
}

TEST(VulkanEffectPasses, ShutsDownSafelyBeforeInitAndTwice) {
    VulkanEffectPasses passes;
    Frelk::Wexor::NriPicaMemoryFillClearPass memoryFills;
    ShutDownInBackendOrder(passes, memoryFills);
    // The repeated run gets the same two objects, so each step must cope with state that has
    // already been torn down.
    ShutDownInBackendOrder(passes, memoryFills);
    EXPECT_FALSE(passes.interop_.Available());
    EXPECT_FALSE(passes.taa_.Available());
    EXPECT_FALSE(passes.textureImages_.Available());
    EXPECT_FALSE(passes.nriSwapchain_.Supported());
}

TEST(VulkanEffectPasses, RetiredSurfaceLeavesTheResourceStates) {
    VulkanEffectPasses passes;
    // An invented handle that serves purely as a number: it is the surface's image and, cast to an
    // integer, the key of its resource state.
    const VkImage image = reinterpret_cast<VkImage>(std::uintptr_t{0x5000});
    const auto resource = reinterpret_cast<std::uint64_t>(image);
    const ResourceState shaderRead{ResourceAccess::ShaderRead, 0};
    const SceneSurfaceKey retiredKey{7, 0x18000000, 0};
    // Differs from the retired key in the middle field alone, so retiring has to match on more
    // than the first value.
    const SceneSurfaceKey keptKey{7, 0x18100000, 0};
    const VkImage keptImage = reinterpret_cast<VkImage>(std::uintptr_t{0x6000});
    passes.resourceStates_.Transition(resource, shaderRead);
    passes.resourceStates_.Transition(reinterpret_cast<std::uint64_t>(keptImage), shaderRead);
    passes.sceneSurfaces_.Publish({retiredKey, image, 400, 240, 37, 0, 1, 0});
    passes.sceneSurfaces_.Publish({keptKey, keptImage, 400, 240, 37, 0, 1, 0});

    // The test does not touch resourceStates_ here; the entry must disappear as a consequence of
    // the retirement, while the other image keeps its state.
    ASSERT_TRUE(passes.sceneSurfaces_.Retire(retiredKey));

    EXPECT_FALSE(passes.resourceStates_.Find(resource).has_value());
    EXPECT_EQ(passes.resourceStates_.Find(reinterpret_cast<std::uint64_t>(keptImage)), shaderRead);
}

}  // namespace

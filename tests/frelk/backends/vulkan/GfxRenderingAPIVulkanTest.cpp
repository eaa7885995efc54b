// The backend object without a device: what construction sets up, what Shutdown does before Init,
// and the refusal of a window that is not a Vulkan window.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "tests/frelk/backends/gfx_sdl2/SdlWindowFixture.h"

namespace wexor::test {
namespace {

// Makes a handle out of a plain number. It serves just as a key to compare, and there is no device
// here that could be asked to use it.
VkImage FakeImage(std::uintptr_t value) {
    return reinterpret_cast<VkImage>(value);
}

TEST(GfxRenderingAPIVulkan, RetiredSceneSurfacesAreForgottenByTheStateTracker) {
    Frelk::GfxRenderingAPIVulkan vulkan(nullptr);
    const Frelk::Wexor::ResourceState sampled{Frelk::Wexor::ResourceAccess::ShaderRead, 0};
    // All three images start out tracked, so a later empty Find can only mean that the entry was
    // removed.
    for (std::uint64_t image : {0x10u, 0x20u, 0x0u}) {
        vulkan.ResourceStates().Transition(image, sampled);
    }
    // The two surfaces differ in the last number of their key, so the second does not replace the
    // first. The tracker knows an image by its handle's numeric value, which is how the handle
    // made from 0x10 matches the entry 0x10.
    vulkan.SceneSurfaces().Publish({{1, 0x100, 0}, FakeImage(0x10)});
    vulkan.SceneSurfaces().Publish({{1, 0x100, 1}, VK_NULL_HANDLE});
    vulkan.SceneSurfaces().Clear();
    // The surfaces' images, the null one included, are gone; the unrelated image stays tracked.
    EXPECT_FALSE(vulkan.ResourceStates().Find(0x10).has_value());
    EXPECT_FALSE(vulkan.ResourceStates().Find(0x0).has_value());
    EXPECT_EQ(vulkan.ResourceStates().Find(0x20), sampled);
}

TEST(GfxRenderingAPIVulkan, ConstructedBackendHasNoFrameAndShutsDownAtOnce) {
    std::vector<std::string> steps;  // outlives the backend, whose destructor reports its Shutdown too
    Frelk::GfxRenderingAPIVulkan vulkan(nullptr);
    // The observer holds a reference to the vector and copies each step's name into it, so nothing
    // depends on how long the viewed text lives.
    vulkan.SetLifecycleObserver([&](std::string_view step) { steps.emplace_back(step); });
    EXPECT_FALSE(vulkan.HasActiveFrame());
    EXPECT_EQ(vulkan.OverlayOutputSize(), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
    EXPECT_FALSE(vulkan.PicaSequenceDrawPreparationNeedsFragmentState());
    std::string error;
    // Outside a frame the overlay is refused through the return value and the error string, not by
    // an exception.
    EXPECT_FALSE(vulkan.PrepareOverlay(&error));
    EXPECT_EQ(error, "native PICA overlay requested outside an active frame");
    vulkan.Shutdown();
    vulkan.Shutdown();
    // Each Shutdown reports its step again, so two calls give two entries and a repeated call does
    // no harm. The comparison runs before the destructor adds its own report.
    EXPECT_EQ(steps, (std::vector<std::string>{"FinishNativePicaAotShaders", "FinishNativePicaAotShaders"}));
}

TEST_F(SdlWindowTest, VulkanBackendRefusesAWindowThatIsNotAVulkanWindow) {
    Frelk::GfxWindowBackendSDL2& window = OpenOpenGL();
    // A null window and a real OpenGL window must meet the same refusal. The cast gives both list
    // elements one pointer type, without which the list's type could not be deduced.
    for (Frelk::GfxWindowBackendSDL2* candidate : {static_cast<Frelk::GfxWindowBackendSDL2*>(nullptr), &window}) {
        Frelk::GfxRenderingAPIVulkan vulkan(candidate);
        try {
            vulkan.Init();
            ADD_FAILURE() << "Init accepted the window";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Vulkan renderer was paired with a non-Vulkan SDL backend");
        }
        // Shutdown has to work after an Init that threw, and the destructor at the end of the loop
        // body then follows it.
        vulkan.Shutdown();
    }
}

TEST(VulkanCheck, EveryResultButSuccessThrowsWithTheCallAndTheCode) {
    EXPECT_NO_THROW(Frelk::CheckVk(VK_SUCCESS, "vkCreateDevice"));
    // Vulkan counts positive codes such as VK_SUBOPTIMAL_KHR and VK_NOT_READY as non-errors, yet
    // CheckVk throws for them as well. A caller that can live with such a result must handle it
    // before calling CheckVk.
    const std::vector<std::pair<VkResult, std::string>> cases = {
        {VK_ERROR_OUT_OF_DEVICE_MEMORY, "vkAllocateMemory(texture) failed with VkResult -2"},
        {VK_SUBOPTIMAL_KHR, "vkAllocateMemory(texture) failed with VkResult 1000001003"},
        {VK_NOT_READY, "vkAllocateMemory(texture) failed with VkResult 1"},
    };
    for (const auto& [result, message] : cases) {
        try {
            Frelk::CheckVk(result, "vkAllocateMemory(texture)");
            ADD_FAILURE() << "no throw for " << result;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    try {
        // Without an instance the Vulkan loader resolves only global commands, and this is not one
        // of them. The lookup therefore fails on any machine, whatever its driver supports.
        Frelk::RequiredInstanceCommand<PFN_vkVoidFunction>(VK_NULL_HANDLE, "vkGetPhysicalDeviceFeatures2");
        ADD_FAILURE() << "an instance command was found without an instance";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "vkGetPhysicalDeviceFeatures2 is unavailable: the Vulkan loader predates Vulkan 1.1; update the "
                     "graphics driver");
    }
}

}  // namespace
}  // namespace wexor::test

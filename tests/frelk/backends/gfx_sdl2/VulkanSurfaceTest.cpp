// The backend's Vulkan window carries a surface a Vulkan device can present to: an instance with the
// extensions SDL names for the window, the validation layer on (any warning or error fails the test),
// and Mesa's lavapipe as the only driver.
#include <SDL.h>
#include <SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/backends/gfx_sdl2/SdlWindowFixture.h"
#include "tests/support/Isolated.h"

namespace wexor::test {
namespace {

// Opens the backend's Vulkan window, builds an instance from the extensions SDL lists for it,
// creates a surface and asks the one enumerated device whether it can present there. FailOnMessage
// turns messages that reach the messenger into test failures. The surface ties both halves
// together: SDL makes it from the window, and the device's answers about it are compared with the
// size the backend reports. Each step needs the handle from the one before, so the ASSERT checks
// stop the test at the first failed call.
VKAPI_ATTR VkBool32 VKAPI_CALL FailOnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                             const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    ADD_FAILURE() << "Vulkan: " << data->pMessage;
    // VK_FALSE lets the Vulkan call that raised the message carry on; VK_TRUE would ask the layer
    // to abort it.
    return VK_FALSE;
}

TEST_F(SdlWindowTest, VulkanWindowSurfaceIsPresentableOnLavapipe) {
    WEXOR_REQUIRE_ISOLATED("frelk_gfx_sdl2_vulkan_surface");
    Frelk::GfxWindowBackendSDL2& backend = OpenVulkan();
    SDL_Window* window = backend.GetNativeWindow();
    unsigned int count = 0;
    // With a null array SDL only writes the number of names; the second call fills an array of
    // that size.
    ASSERT_TRUE(SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr)) << SDL_GetError();
    std::vector<const char*> extensions(count);
    ASSERT_TRUE(SDL_Vulkan_GetInstanceExtensions(window, &count, extensions.data()));
    extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    const char* layer = "VK_LAYER_KHRONOS_validation";

    VkDebugUtilsMessengerCreateInfoEXT messengerInfo{};
    messengerInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    messengerInfo.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo.pfnUserCallback = FailOnMessage;
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo instanceInfo{};
    instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    // Chaining the messenger here covers vkCreateInstance and vkDestroyInstance, during which a
    // separate messenger object cannot exist.
    instanceInfo.pNext = &messengerInfo;
    instanceInfo.pApplicationInfo = &app;
    instanceInfo.enabledLayerCount = 1;
    instanceInfo.ppEnabledLayerNames = &layer;
    instanceInfo.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    instanceInfo.ppEnabledExtensionNames = extensions.data();
    VkInstance instance = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateInstance(&instanceInfo, nullptr, &instance), VK_SUCCESS);

    VkSurfaceKHR surface = VK_NULL_HANDLE;
    ASSERT_TRUE(SDL_Vulkan_CreateSurface(window, instance, &surface)) << SDL_GetError();
    std::uint32_t deviceCount = 1;
    VkPhysicalDevice device = VK_NULL_HANDLE;
    // The array holds one device. If there were more, the call would return VK_INCOMPLETE, which
    // is positive, so only negative error codes fail here; with no device, deviceCount becomes 0
    // and the next check stops the test.
    ASSERT_GE(vkEnumeratePhysicalDevices(instance, &deviceCount, &device), 0);
    ASSERT_EQ(deviceCount, 1u);
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(device, &properties);
    EXPECT_EQ(properties.deviceType, VK_PHYSICAL_DEVICE_TYPE_CPU) << properties.deviceName;
    VkBool32 presentable = VK_FALSE;
    // Presentation support belongs to a queue family, not to the whole device; family 0 is the one
    // asked.
    ASSERT_EQ(vkGetPhysicalDeviceSurfaceSupportKHR(device, 0, surface, &presentable), VK_SUCCESS);
    EXPECT_TRUE(presentable);
    VkSurfaceCapabilitiesKHR capabilities;
    ASSERT_EQ(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device, surface, &capabilities), VK_SUCCESS);
    // The size the backend reports is the surface's.
    const Frelk::GfxWindowRect reported = Dimensions(backend);
    EXPECT_EQ(capabilities.currentExtent.width, static_cast<std::uint32_t>(reported.width));
    EXPECT_EQ(capabilities.currentExtent.height, static_cast<std::uint32_t>(reported.height));

    // The surface is a child of the instance and must be destroyed before it.
    vkDestroySurfaceKHR(instance, surface, nullptr);
    vkDestroyInstance(instance, nullptr);
}

}  // namespace
}  // namespace wexor::test

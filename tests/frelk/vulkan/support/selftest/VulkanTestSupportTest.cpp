// The helpers themselves on lavapipe: the headless device comes up with the renderer's extensions under
// synchronisation validation, and the validation guard sees a message the layer logs for an instance
// created without any messenger of its own.
#include <vulkan/vulkan.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::VkStruct;

TEST(HeadlessLavapipeDevice, ComesUpWithTheRendererExtensionsUnderSynchronisationValidation) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_support_headless_device");
    HeadlessLavapipeDevice device({.synchronizationValidation = true});
    // Fatal on purpose: the queries below make sense only on a device that came up, so a failed
    // bring-up ends the test here.
    ASSERT_TRUE(device.Valid());
    EXPECT_NE(device.Queue(), VK_NULL_HANDLE);
    EXPECT_TRUE(device.Synchronization2());
    EXPECT_TRUE(device.DynamicRendering());
    EXPECT_TRUE(device.PipelineLibraries());
}

TEST(HeadlessLavapipeDevice, ComesUpWithOnlyTheRendererFeaturesUnderValidation) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_support_headless_renderer_features");
    HeadlessLavapipeDevice device({.synchronizationValidation = true, .rendererFeatures = true});
    ASSERT_TRUE(device.Valid());
    EXPECT_NE(device.Queue(), VK_NULL_HANDLE);
    // Dynamic rendering and pipeline libraries are checked only in the test above; with
    // rendererFeatures set, synchronization2 is the one feature this test insists on.
    EXPECT_TRUE(device.Synchronization2());
}

TEST(ValidationGuard, SeesWhatTheLayerLogsForAnInstanceWithoutMessenger) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_support_validation_guard");
    // Constructed before the instance, so that messages logged while the instance and device are
    // created fall within its lifetime too. As a local it also outlives the destroy calls at the
    // end of the test.
    ValidationGuard guard;
    VkApplicationInfo application = VkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    application.apiVersion = VK_API_VERSION_1_2;
    VkInstanceCreateInfo instanceInfo = VkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    instanceInfo.pApplicationInfo = &application;
    VkInstance instance = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateInstance(&instanceInfo, nullptr, &instance), VK_SUCCESS);
    // On input the count is the capacity of the output, here one handle. With several devices the
    // call returns VK_INCOMPLETE and still writes the first, so the handle is tested instead of
    // the result; with no device it stays null.
    std::uint32_t count = 1;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    vkEnumeratePhysicalDevices(instance, &count, &physicalDevice);
    ASSERT_NE(physicalDevice, VK_NULL_HANDLE);
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue = VkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkDeviceCreateInfo deviceInfo = VkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queue;
    VkDevice device = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateDevice(physicalDevice, &deviceInfo, nullptr, &device), VK_SUCCESS);
    // Baseline: creating the instance and device must log nothing, otherwise a line found later
    // could not be put down to the sampler.
    EXPECT_THAT(guard.Take(), testing::IsEmpty());

    // Anisotropic filtering without the feature enabled.
    VkSamplerCreateInfo samplerInfo = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    samplerInfo.anisotropyEnable = VK_TRUE;
    samplerInfo.maxAnisotropy = 4.0f;
    VkSampler sampler = VK_NULL_HANDLE;
    // The result is not checked because the test is about the logged message, not about whether
    // the driver accepts the sampler.
    vkCreateSampler(device, &samplerInfo, nullptr, &sampler);
    vkDestroySampler(device, sampler, nullptr);
    const std::vector<std::string> lines = guard.Take();
    // Looks only for the field name, so the rest of the layer's wording may change and other lines
    // may be present; on failure the whole log is printed.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("anisotropyEnable") != std::string::npos;
    })) << testing::PrintToString(lines);
    // Vulkan requires child objects to go first: the sampler before the device, the device before
    // the instance.
    vkDestroyDevice(device, nullptr);
    vkDestroyInstance(instance, nullptr);
}

}  // namespace
}  // namespace wexor::test::vulkan

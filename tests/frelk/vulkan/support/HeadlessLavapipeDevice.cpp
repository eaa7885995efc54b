// A lavapipe device without a window, with the renderer's extensions and the validation layer.

#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/DeviceFeatureChain.h"
#include "frelk/backends/vulkan/VulkanCheck.h"

namespace wexor::test::vulkan {
namespace {

// Brings up a Vulkan instance and a logical device on a CPU implementation, and turns validation
// warnings and errors into failures of the running test. The constructor creates the instance
// first and goes on to the device only if that worked. Device creation queries what the physical
// device supports, narrows it by the options, and enables the result. A step that fails reports a
// test failure and leaves its handle null, which the destructor checks, so an object may exist
// without a device.
VKAPI_ATTR VkBool32 VKAPI_CALL FailOnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                             const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    ADD_FAILURE() << "Vulkan: " << data->pMessage;
    // VK_FALSE lets the Vulkan call that caused the message carry on; the test is marked as failed
    // but not stopped.
    return VK_FALSE;
}

// The same description serves twice in CreateInstance: chained into the instance's creation and
// for the lasting messenger. Info and verbose messages are left out, since each message delivered
// fails the test; performance warnings do count.
VkDebugUtilsMessengerCreateInfoEXT MessengerInfo() {
    VkDebugUtilsMessengerCreateInfoEXT info =
        Frelk::VkStruct<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    info.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = FailOnMessage;
    return info;
}

std::vector<std::string> DeviceExtensions(VkPhysicalDevice device) {
    std::uint32_t count = 0;
    // The first call only yields the count, which sizes the array the second call fills.
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> properties(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, properties.data());
    std::vector<std::string> names;
    for (const VkExtensionProperties& property : properties) {
        names.emplace_back(property.extensionName);
    }
    return names;
}

}  // namespace

HeadlessLavapipeDevice::HeadlessLavapipeDevice(HeadlessDeviceOptions options) {
    CreateInstance(options);
    if (instance_ != VK_NULL_HANDLE) {
        CreateDevice(options);
    }
}

// Children go before their parent: the device and the messenger must be gone before the instance
// is destroyed. Each handle is tested because construction may have stopped early.
HeadlessLavapipeDevice::~HeadlessLavapipeDevice() {
    if (device_ != VK_NULL_HANDLE) {
        vkDestroyDevice(device_, nullptr);
    }
    if (messenger_ != VK_NULL_HANDLE) {
        // The function belongs to an extension, so its address is asked from the instance, which
        // must therefore still exist.
        const auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
        destroy(instance_, messenger_, nullptr);
    }
    if (instance_ != VK_NULL_HANDLE) {
        vkDestroyInstance(instance_, nullptr);
    }
}

// Creates the instance with the validation layer, then the messenger. The structures chained here
// are locals, which is enough because Vulkan reads them only during vkCreateInstance.
void HeadlessLavapipeDevice::CreateInstance(const HeadlessDeviceOptions& options) {
    const char* layer = "VK_LAYER_KHRONOS_validation";
    const char* extension = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;
    VkDebugUtilsMessengerCreateInfoEXT messenger = MessengerInfo();
    const VkValidationFeatureEnableEXT synchronization = VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;
    VkValidationFeaturesEXT features =
        Frelk::VkStruct<VkValidationFeaturesEXT>(VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT);
    features.enabledValidationFeatureCount = 1;
    features.pEnabledValidationFeatures = &synchronization;
    if (options.synchronizationValidation) {
        // With synchronization validation the chain is info, features, messenger; without it, info
        // points straight at the messenger and features stays out.
        features.pNext = &messenger;
    }
    VkApplicationInfo application = Frelk::VkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    application.apiVersion = VK_API_VERSION_1_2;
    VkInstanceCreateInfo info = Frelk::VkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    // A messenger object can exist only after the instance does, so the chained description is
    // what reports messages raised while the instance is being created or destroyed.
    info.pNext = options.synchronizationValidation ? static_cast<const void*>(&features) : &messenger;
    info.pApplicationInfo = &application;
    info.enabledLayerCount = 1;
    info.ppEnabledLayerNames = &layer;
    // The swapchain extension that CreateDevice adds for presentLayouts depends on the surface
    // extension at instance level, so both follow the same option. No surface is created here.
    const std::vector<const char*> extensions = options.presentLayouts
                                                    ? std::vector<const char*>{extension, VK_KHR_SURFACE_EXTENSION_NAME}
                                                    : std::vector<const char*>{extension};
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    const VkResult result = vkCreateInstance(&info, nullptr, &instance_);
    if (result != VK_SUCCESS) {
        ADD_FAILURE() << "vkCreateInstance failed with " << result << " (lavapipe and the validation layer needed)";
        // The constructor reads this null handle as the sign to skip CreateDevice.
        instance_ = VK_NULL_HANDLE;
        return;
    }
    const auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
    create(instance_, &messenger, nullptr, &messenger_);
}

namespace {

// The feature flags of one structure into another, keeping the target's place in its own chain.
void CopyFeatureValues(const VkPhysicalDeviceVulkan12Features& from, VkPhysicalDeviceVulkan12Features& to) {
    // Assigning the whole structure would also overwrite pNext and tie the target to the source's
    // chain, so the pointer is saved and put back.
    void* const next = to.pNext;
    to = from;
    to.pNext = next;
}

}  // namespace

// Uses one set of feature structures twice: first chained for the query, then relinked for
// vkCreateDevice, so the queried values become the enabled ones unless an option changes them.
void HeadlessLavapipeDevice::CreateDevice(const HeadlessDeviceOptions& options) {
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance_, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance_, &count, devices.data());
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(device, &properties);
        // Lavapipe runs on the processor and reports the CPU type, which keeps a real GPU in the
        // same machine from being chosen. If several devices match, the last one listed is used.
        if (properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) {
            physicalDevice_ = device;
        }
    }
    if (physicalDevice_ == VK_NULL_HANDLE) {
        ADD_FAILURE() << "no lavapipe device (VK_ICD_FILENAMES must name the lavapipe ICD)";
        return;
    }
    const std::vector<std::string> offered = DeviceExtensions(physicalDevice_);
    const auto offers = [&](const char* name) {
        return std::find(offered.begin(), offered.end(), name) != offered.end();
    };

    VkPhysicalDeviceExtendedDynamicStateFeaturesEXT dynamicState =
        Frelk::VkStruct<VkPhysicalDeviceExtendedDynamicStateFeaturesEXT>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTENDED_DYNAMIC_STATE_FEATURES_EXT);
    VkPhysicalDeviceGraphicsPipelineLibraryFeaturesEXT library =
        Frelk::VkStruct<VkPhysicalDeviceGraphicsPipelineLibraryFeaturesEXT>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GRAPHICS_PIPELINE_LIBRARY_FEATURES_EXT);
    library.pNext = &dynamicState;
    VkPhysicalDeviceDynamicRenderingFeaturesKHR rendering =
        Frelk::VkStruct<VkPhysicalDeviceDynamicRenderingFeaturesKHR>(
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES_KHR);
    rendering.pNext = &library;
    VkPhysicalDeviceSynchronization2FeaturesKHR sync2 = Frelk::VkStruct<VkPhysicalDeviceSynchronization2FeaturesKHR>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES_KHR);
    sync2.pNext = &rendering;
    VkPhysicalDeviceVulkan12Features v12 =
        Frelk::VkStruct<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    // The query chain runs supported, v12, sync2, rendering, library, dynamicState, so a single
    // call fills them all.
    v12.pNext = &sync2;
    VkPhysicalDeviceFeatures2 supported =
        Frelk::VkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    supported.pNext = &v12;
    vkGetPhysicalDeviceFeatures2(physicalDevice_, &supported);

    std::vector<const char*> extensions;
    // A capability needs both its extension in the offered list and its feature bit. Pipeline
    // libraries need three extensions and two bits, and one missing turns the whole group off.
    synchronization2_ = offers(VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME) && sync2.synchronization2;
    dynamicRendering_ = offers(VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME) && rendering.dynamicRendering;
    pipelineLibraries_ = offers(VK_EXT_GRAPHICS_PIPELINE_LIBRARY_EXTENSION_NAME) &&
                         offers(VK_KHR_PIPELINE_LIBRARY_EXTENSION_NAME) &&
                         offers(VK_EXT_EXTENDED_DYNAMIC_STATE_EXTENSION_NAME) && library.graphicsPipelineLibrary &&
                         dynamicState.extendedDynamicState;
    // The renderer's own selection replaces the full supported set, in the core features and in
    // the 1.2 features. The extension structures are not touched by it.
    if (options.rendererFeatures) {
        Frelk::DeviceFeatureChain offeredFeatures;
        offeredFeatures.core.features = supported.features;
        CopyFeatureValues(v12, offeredFeatures.v12);
        Frelk::DeviceFeatureChain chosen;
        Frelk::EnableDeviceFeatures(offeredFeatures, chosen);
        supported.features = chosen.core.features;
        CopyFeatureValues(chosen.v12, v12);
    }
    // This comes after the renderer's selection, which could otherwise switch the feature on
    // again.
    if (options.withoutDrawIndirectFirstInstance) {
        supported.features.drawIndirectFirstInstance = VK_FALSE;
    }
    // The chain keeps only the structures of enabled extensions, in front of the Vulkan 1.2 features.
    void* chain = &v12;
    // The query links must be cut first: v12 still points at sync2, and sync2 is about to point at
    // v12, which would make the chain a loop.
    v12.pNext = nullptr;
    if (options.presentLayouts) {
        extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    }
    if (synchronization2_) {
        extensions.push_back(VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME);
        sync2.pNext = chain;
        chain = &sync2;
    }
    if (dynamicRendering_) {
        extensions.push_back(VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME);
        rendering.pNext = chain;
        chain = &rendering;
    }
    if (pipelineLibraries_) {
        extensions.insert(extensions.end(),
                          {VK_EXT_GRAPHICS_PIPELINE_LIBRARY_EXTENSION_NAME, VK_KHR_PIPELINE_LIBRARY_EXTENSION_NAME,
                           VK_EXT_EXTENDED_DYNAMIC_STATE_EXTENSION_NAME});
        // Two structures go in together, library ahead of dynamicState. With everything enabled
        // the chain becomes library, dynamicState, rendering, sync2, v12.
        dynamicState.pNext = chain;
        library.pNext = &dynamicState;
        chain = &library;
    }
    // Every Vulkan 1.2 feature lavapipe supports stays on, as on the renderer's device.
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue =
        Frelk::VkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queue.queueFamilyIndex = queueFamily_;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkDeviceCreateInfo info = Frelk::VkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    info.pNext = chain;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    // The core features go through pEnabledFeatures, which Vulkan allows only while no
    // VkPhysicalDeviceFeatures2 is in the pNext chain; that is why supported itself is not linked
    // there.
    info.pEnabledFeatures = &supported.features;
    if (vkCreateDevice(physicalDevice_, &info, nullptr, &device_) != VK_SUCCESS) {
        ADD_FAILURE() << "vkCreateDevice failed on lavapipe";
        device_ = VK_NULL_HANDLE;
        return;
    }
    // Recorded only after success and after the options were applied, so it tells what the device
    // really has, not what lavapipe offers.
    enabledFeatures_ = supported.features;
    vkGetDeviceQueue(device_, queueFamily_, 0, &queue_);
}

}  // namespace wexor::test::vulkan

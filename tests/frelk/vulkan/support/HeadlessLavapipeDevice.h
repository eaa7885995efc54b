#pragma once
// A Vulkan device on Mesa's lavapipe without a window, for tests of renderer parts that need only a
// device: Vulkan 1.2 with the extensions and features the renderer enables where lavapipe offers them
// (synchronization2, dynamic rendering, graphics pipeline libraries with extended dynamic state, and
// the Vulkan 1.2 features of the renderer's device), one graphics queue, and the validation layer with
// a messenger that fails the running test on every warning and error. Synchronisation validation is
// added on request. Construction fails the test (and leaves Valid() false) when lavapipe or the layer
// is missing; run it in a lavapipe CTest entry.
#include <vulkan/vulkan.h>

#include <cstdint>

namespace wexor::test::vulkan {

struct HeadlessDeviceOptions {
    bool synchronizationValidation = false;
    // VK_KHR_surface and VK_KHR_swapchain on, so that images may be moved to and from the present layout.
    bool presentLayouts = false;
    // Only the core and Vulkan 1.2 features the renderer's device turns on (EnableDeviceFeatures) instead
    // of every one lavapipe supports, so that a test sees what the product's device lacks.
    bool rendererFeatures = false;
    // Leaves drawIndirectFirstInstance off, as on a device that lacks it.
    bool withoutDrawIndirectFirstInstance = false;
};

class HeadlessLavapipeDevice {
public:
    explicit HeadlessLavapipeDevice(HeadlessDeviceOptions options = {});
    ~HeadlessLavapipeDevice();
    HeadlessLavapipeDevice(const HeadlessLavapipeDevice&) = delete;
    HeadlessLavapipeDevice& operator=(const HeadlessLavapipeDevice&) = delete;

    bool Valid() const { return device_ != VK_NULL_HANDLE; }
    VkInstance Instance() const { return instance_; }
    VkPhysicalDevice PhysicalDevice() const { return physicalDevice_; }
    VkDevice Device() const { return device_; }
    VkQueue Queue() const { return queue_; }
    std::uint32_t QueueFamily() const { return queueFamily_; }
    bool Synchronization2() const { return synchronization2_; }
    bool DynamicRendering() const { return dynamicRendering_; }
    bool PipelineLibraries() const { return pipelineLibraries_; }
    // The core features the device was created with.
    const VkPhysicalDeviceFeatures& EnabledFeatures() const { return enabledFeatures_; }

private:
    void CreateInstance(const HeadlessDeviceOptions& options);
    void CreateDevice(const HeadlessDeviceOptions& options);

    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    std::uint32_t queueFamily_ = 0;
    bool synchronization2_ = false;
    bool dynamicRendering_ = false;
    bool pipelineLibraries_ = false;
    VkPhysicalDeviceFeatures enabledFeatures_{};
};

}  // namespace wexor::test::vulkan

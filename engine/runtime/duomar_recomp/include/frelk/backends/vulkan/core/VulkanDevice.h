#pragma once
// The device core of the renderer: the instance (with the renderer's validation when asked for), the
// window surface, the adapter, the logical device and its graphics and present queues, and what bring-up
// chose on the way (VulkanDeviceChoice): the adapter's identity and limits, the queue topology, the
// extensions and features enabled and whether the DLSS module's requirements were met.
//
// The backend drives the bring-up one step at a time, in the order below, naming each step for its
// lifecycle observer; a failing step throws std::runtime_error (std::invalid_argument for a bad
// KESTROWE_VULKAN_PRESENT_DISPATCH) and leaves what the earlier steps made for the teardown. The teardown
// goes in two steps: DestroyDevice once everything made on the device is gone, DestroyInstance (surface,
// validation, instance) at the very end; Forget then clears the handles for another run. Render thread
// only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frelk/wexor/device/VulkanAdapterSelection.h"

struct SDL_Window;

namespace Frelk::Wexor {
class RendererValidationTelemetry;
}  // namespace Frelk::Wexor

namespace Frelk {

class VulkanReleaseQueue;
class WexorVulkanValidation;
struct WexorVulkanAdapterDiagnostics;

// The features bring-up enabled, and whether the device has what two optional passes need.
struct VulkanDeviceFeatures {
    bool synchronization2 = false;
    bool dynamicRendering = false;
    bool pipelineLibraries = false;
    bool allPipelineLibraries = false;
    bool nis = false;                   // what the NIS upscaler needs of the device
    bool fsr = false;                   // what the FSR upscaler needs of the device
    bool surfaceCapabilities2 = false;  // VK_KHR_get_surface_capabilities2 joined the instance
};

// Whether the DLSS module's instance and device extensions could all be enabled, and why not.
struct VulkanNgxSupport {
    bool ready = false;
    std::string unavailableDetail;
    std::vector<std::string> deviceExtensions;
    std::string version;
};

// What bring-up chose; read by the backend and the parts it attaches.
struct VulkanDeviceChoice {
    std::uint32_t physicalDeviceCount = 0;
    std::uint32_t physicalDeviceIndex = 0;
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
    std::uint32_t graphicsQueueFamily = 0;
    std::uint32_t presentQueueFamily = 0;
    bool dedicatedPresentQueue = false;  // presents may go from a worker on a queue of their own
    bool sharedPresentFamily = false;    // the NRI swapchain may present on the graphics family
    VulkanDeviceFeatures features;
    VulkanNgxSupport ngx;
    VkSampleCountFlags msaaSampleCounts = 0;
    std::optional<VkResolveModeFlagBits> depthResolveMode;
    VkDeviceSize storageBufferAlignment = 16;
    VkDeviceSize uniformBufferAlignment = 16;
    std::vector<std::string> instanceExtensions;  // the names the instance was created with
    VkPhysicalDeviceMemoryProperties memoryProperties{};
};

class VulkanDevice {
public:
    // The queue bound to the device once it exists, and the validation the instance is created with and
    // its counts go to; all outlive the part.
    VulkanDevice(VulkanReleaseQueue& releaseQueue, WexorVulkanValidation& validation,
                 Wexor::RendererValidationTelemetry& validationTelemetry)
        : releaseQueue_(releaseQueue), validation_(validation), validationTelemetry_(validationTelemetry) {}
    VulkanDevice(const VulkanDevice&) = delete;
    VulkanDevice& operator=(const VulkanDevice&) = delete;

    // Bring-up, in this order.
    void CreateInstance(SDL_Window* window);
    void CreateSurface(SDL_Window* window);
    // Chooses among the adapters (WEXOR_GRAPHICS_VULKAN_ADAPTER picks one by index).
    void PickPhysicalDevice();
    // The device with the extensions and features the adapter offers for the preparation mode; returns
    // what the diagnostics report of the adapter and its queues.
    WexorVulkanAdapterDiagnostics CreateLogicalDevice(Wexor::ShaderPreparationMode preparationMode);

    // A lost surface is replaced on the same window.
    void RecreateSurface(SDL_Window* window);

    // Teardown: the device (everything made on it is gone), then the surface, validation and instance.
    void DestroyDevice();
    void DestroyInstance();
    // Forgets the handles, the sample counts and the depth resolve of a run whose device is gone.
    void Forget();

    VkInstance Instance() const { return instance_; }
    VkSurfaceKHR Surface() const { return surface_; }
    VkPhysicalDevice PhysicalDevice() const { return physicalDevice_; }
    // A reference, so that the backend's one name for the device reads this handle.
    const VkDevice& Handle() const { return device_; }
    VkQueue GraphicsQueue() const { return graphicsQueue_; }
    VkQueue PresentQueue() const { return presentQueue_; }
    const VulkanDeviceChoice& Choice() const { return choice_; }

    // The first memory type of the device with the property flags; for readbacks, cached host memory
    // when there is some.
    std::uint32_t FindMemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags required) const;
    std::uint32_t FindReadbackMemoryType(std::uint32_t typeBits) const;

private:
    friend struct VulkanBackendProbe;  // the tests force the choice's present queue, limits and alignment

    Wexor::VulkanQueueFamilies FindQueueFamilies(VkPhysicalDevice physicalDevice) const;
    bool DeviceSupportsSwapchain(VkPhysicalDevice physicalDevice) const;
    std::vector<VkQueueFamilyProperties> QueueFamilyProperties(VkPhysicalDevice physicalDevice) const;

    VulkanReleaseQueue& releaseQueue_;
    WexorVulkanValidation& validation_;
    Wexor::RendererValidationTelemetry& validationTelemetry_;

    VkInstance instance_ = VK_NULL_HANDLE;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue graphicsQueue_ = VK_NULL_HANDLE;
    VkQueue presentQueue_ = VK_NULL_HANDLE;
    VulkanDeviceChoice choice_;
};

}  // namespace Frelk

#pragma once
// The renderer's own Khronos validation, switched on by WEXOR_VULKAN_VALIDATION=1 (only the single
// character 1): the layer and VK_EXT_debug_utils join the instance, a debug-utils messenger reports every
// warning and error, and the counts go to the renderer's validation telemetry (source 0). Validation asked
// for but not available ends instance creation with a message naming what is missing; there is no
// silent fallback. Off (the default), the instance is created exactly as without this class.
//
// The callback may run on any thread that makes Vulkan calls; it only reads its arguments, counts
// through the telemetry's atomics and logs through the default logger.
#include <vulkan/vulkan.h>

#include <vector>

namespace Frelk::Wexor {
class RendererValidationTelemetry;
}

namespace Frelk {

class WexorVulkanValidation {
public:
    // The loader's enumeration entry points, replaceable so that a missing layer or extension can be
    // shown without another driver.
    struct Enumeration {
        PFN_vkEnumerateInstanceLayerProperties layers = vkEnumerateInstanceLayerProperties;
        PFN_vkEnumerateInstanceExtensionProperties extensions = vkEnumerateInstanceExtensionProperties;
    };

    WexorVulkanValidation() = default;
    ~WexorVulkanValidation();
    WexorVulkanValidation(const WexorVulkanValidation&) = delete;
    WexorVulkanValidation& operator=(const WexorVulkanValidation&) = delete;

    // Starts from off; when validation is asked for, checks the layer and the extension, appends
    // "VK_EXT_debug_utils" to `extensions` unless it is there, and prepares the messenger. Throws
    // std::runtime_error when the check fails (the list is then unchanged).
    void ConfigureFromEnvironment(std::vector<const char*>& extensions, Wexor::RendererValidationTelemetry* telemetry);
    // When enabled: the layer list and the messenger create info (so instance creation and destruction
    // are reported too).
    void ApplyTo(VkInstanceCreateInfo& createInfo);
    // When enabled: creates the messenger on the new instance; throws when it cannot.
    void Initialize(VkInstance instance);
    bool Enabled() const { return enabled_; }
    // Destroys the messenger; the telemetry keeps its enabled flag.
    void Shutdown();

    static VKAPI_ATTR VkBool32 VKAPI_CALL Callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT types,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data, void* userData);

    void SetEnumerationForTesting(Enumeration enumeration) { enumeration_ = enumeration; }

private:
    void TearDown();

    Wexor::RendererValidationTelemetry* telemetry_ = nullptr;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerCreateInfoEXT createInfo_{};
    std::vector<const char*> layers_;
    bool enabled_ = false;
    Enumeration enumeration_;
};

}  // namespace Frelk

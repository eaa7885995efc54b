// The Khronos validation layer and its messenger, on request.

#include "frelk/backends/wexor_vulkan_validation.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "frelk/backends/vulkan/RendererValidationTelemetry.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk {
namespace {

// Both names are string literals, so the pointers stored in layers_ and in the caller's extension
// list stay valid for the life of the program.
constexpr const char* kLayer = "VK_LAYER_KHRONOS_validation";
constexpr const char* kExtension = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;

// Only the exact text 1 turns validation on. Unset, 0 or true all leave it off.
bool ValidationRequested() {
    const char* value = std::getenv("WEXOR_VULKAN_VALIDATION");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Asks for the count, then fills a list of that size. A failure of the first call throws, while a
// failure of the second counts as not available and makes ConfigureFromEnvironment throw its own
// message.
bool LayerAvailable(PFN_vkEnumerateInstanceLayerProperties enumerate) {
    std::uint32_t count = 0;
    if (enumerate(&count, nullptr) != VK_SUCCESS) {
        throw std::runtime_error("cannot enumerate Vulkan validation layers");
    }
    std::vector<VkLayerProperties> layers(count);
    if (enumerate(&count, layers.data()) != VK_SUCCESS) {
        return false;
    }
    // The second call writes count again and may return fewer entries. With 5 announced and 4
    // filled, the list is cut to 4 so no blank entry is compared.
    layers.resize(std::min<std::size_t>(count, layers.size()));
    return std::any_of(layers.begin(), layers.end(),
                       [](const VkLayerProperties& layer) { return std::strcmp(layer.layerName, kLayer) == 0; });
}

bool ExtensionAvailable(PFN_vkEnumerateInstanceExtensionProperties enumerate) {
    std::uint32_t count = 0;
    // The null layer name asks for the extensions of the instance itself and not those of a named
    // layer.
    if (enumerate(nullptr, &count, nullptr) != VK_SUCCESS) {
        throw std::runtime_error("cannot enumerate Vulkan instance extensions");
    }
    std::vector<VkExtensionProperties> extensions(count);
    if (enumerate(nullptr, &count, extensions.data()) != VK_SUCCESS) {
        return false;
    }
    extensions.resize(std::min<std::size_t>(count, extensions.size()));
    return std::any_of(extensions.begin(), extensions.end(), [](const VkExtensionProperties& extension) {
        return std::strcmp(extension.extensionName, kExtension) == 0;
    });
}

}  // namespace

WexorVulkanValidation::~WexorVulkanValidation() {
    TearDown();
}

// Returns the object to its unconfigured state and may be repeated. The messenger goes first,
// while the handles are still known, so the VkInstance must still exist. The telemetry pointer is
// kept.
void WexorVulkanValidation::TearDown() {
    VulkanReleaseQueue::DestroyDebugMessengerNow(instance_, messenger_);
    instance_ = VK_NULL_HANDLE;
    messenger_ = VK_NULL_HANDLE;
    createInfo_ = {};
    layers_.clear();
    enabled_ = false;
}

// First step of the sequence: configure, ApplyTo before vkCreateInstance, Initialize after it, and
// Shutdown before the instance is destroyed. It adds to the caller's extension list, which must
// therefore be passed on to instance creation.
void WexorVulkanValidation::ConfigureFromEnvironment(std::vector<const char*>& extensions,
                                                     Wexor::RendererValidationTelemetry* telemetry) {
    TearDown();
    telemetry_ = telemetry;
    // Reported as off at the start, so the early return and both throws below leave the telemetry
    // saying so.
    if (telemetry_ != nullptr) {
        telemetry_->SetEnabled(Wexor::RendererValidationSource::Vulkan, false);
    }
    if (!ValidationRequested()) {
        return;
    }
    if (!LayerAvailable(enumeration_.layers)) {
        throw std::runtime_error("WEXOR_VULKAN_VALIDATION requested but VK_LAYER_KHRONOS_validation is unavailable");
    }
    if (!ExtensionAvailable(enumeration_.extensions)) {
        throw std::runtime_error("WEXOR_VULKAN_VALIDATION requested but VK_EXT_debug_utils is unavailable");
    }
    // Avoids listing the extension twice when the caller already asked for it. Null names are
    // passed over because strcmp cannot take them.
    if (std::none_of(extensions.begin(), extensions.end(),
                     [](const char* name) { return name != nullptr && std::strcmp(name, kExtension) == 0; })) {
        extensions.push_back(kExtension);
    }
    layers_ = {kLayer};
    createInfo_.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    // Info and verbose messages are not requested, so the callback only has to tell errors from
    // warnings.
    createInfo_.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    createInfo_.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                              VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                              VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    createInfo_.pfnUserCallback = &WexorVulkanValidation::Callback;
    // The callback gets this pointer back as userData. It may be null, and otherwise the telemetry
    // has to outlive the messenger.
    createInfo_.pUserData = telemetry_;
    enabled_ = true;
    if (telemetry_ != nullptr) {
        telemetry_->SetEnabled(Wexor::RendererValidationSource::Vulkan, true);
    }
}

// Hands out pointers into this object, so it must neither move nor be reconfigured until
// vkCreateInstance has returned. When validation is off, createInfo is left as it was.
void WexorVulkanValidation::ApplyTo(VkInstanceCreateInfo& createInfo) {
    if (!enabled_) {
        return;
    }
    createInfo.enabledLayerCount = static_cast<std::uint32_t>(layers_.size());
    createInfo.ppEnabledLayerNames = layers_.data();
    // Chaining the messenger description covers messages raised during vkCreateInstance and
    // vkDestroyInstance, when no messenger object exists. The assignment replaces pNext, so other
    // structures have to be chained after this call.
    createInfo.pNext = &createInfo_;
}

void WexorVulkanValidation::Initialize(VkInstance instance) {
    if (!enabled_) {
        return;
    }
    // This is an extension function, so its address is asked from the instance. It is null if the
    // extension was not enabled there.
    const auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    if (create == nullptr || create(instance, &createInfo_, nullptr, &messenger_) != VK_SUCCESS) {
        messenger_ = VK_NULL_HANDLE;
        throw std::runtime_error("cannot create Vulkan validation debug messenger");
    }
    // Stored only on success. After a failure both handles are null and TearDown has no messenger
    // to destroy.
    instance_ = instance;
}

void WexorVulkanValidation::Shutdown() {
    TearDown();
}

// Counts a message as an error only if it has error severity and is of the validation type. A
// performance message of error severity, for example, is recorded and logged as a warning.
VKAPI_ATTR VkBool32 VKAPI_CALL WexorVulkanValidation::Callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                               VkDebugUtilsMessageTypeFlagsEXT types,
                                                               const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                               void* userData) {
    const char* text = data != nullptr && data->pMessage != nullptr ? data->pMessage : "unspecified validation message";
    auto* telemetry = static_cast<Wexor::RendererValidationTelemetry*>(userData);
    if ((severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0 &&
        (types & VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT) != 0) {
        if (telemetry != nullptr) {
            telemetry->Record(Wexor::RendererValidationSource::Vulkan, Wexor::RendererValidationSeverity::Error);
        }
        // Errors are printed to stderr as well as logged; warnings go to the log alone.
        std::fprintf(stderr, "WEXOR Vulkan validation error: %s\n", text);
        SPDLOG_LOGGER_ERROR(spdlog::default_logger_raw(), "WEXOR Vulkan validation: {}", text);
    } else {
        if (telemetry != nullptr) {
            telemetry->Record(Wexor::RendererValidationSource::Vulkan, Wexor::RendererValidationSeverity::Warning);
        }
        SPDLOG_LOGGER_WARN(spdlog::default_logger_raw(), "WEXOR Vulkan validation: {}", text);
    }
    // False lets the Vulkan call that raised the message go on; true would ask the layer to abort
    // it.
    return VK_FALSE;
}

}  // namespace Frelk

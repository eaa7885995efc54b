// The device over the renderer's Vulkan device, its description, the interface lookup by name and the
// one path every refused call reports through.
#include <cstring>
#include <new>

#include "platform/nri/NriObjects.h"

namespace nri {
namespace {

// Wraps a Vulkan device that the caller already created and hands out tables of function pointers
// to work with it. Creation checks the handles, loads the barrier command it cannot do without,
// then copies driver limits and properties into a Device that later calls read. The interface
// lookup matches a name and a size, then copies out a table that the Make functions assembled once
// from the Fill calls. Refuse sends the text of a refused call to the callback stored at creation,
// and only while validation is on.
Vendor VendorOf(std::uint32_t vendorId) {
    switch (vendorId) {
        case 0x10DE:
            return Vendor::NVIDIA;
        case 0x1002:
            return Vendor::AMD;
        case 0x8086:
            return Vendor::INTEL;
        default:
            return Vendor::UNKNOWN;
    }
}

const DeviceDesc& GetDeviceDesc(const Device& device) {
    return device.desc;
}

VKHandle GetPhysicalDeviceVK(const Device& device) {
    return device.physicalDevice;
}
VKHandle GetDeviceVK(const Device& device) {
    return device.device;
}

// The table starts value-initialised, so an entry that no Fill call sets does not hold garbage.
CoreInterface MakeCoreInterface() {
    CoreInterface core{};
    core.GetDeviceDesc = GetDeviceDesc;
    FillResourceCalls(core);
    FillDescriptorCalls(core);
    FillDescriptorSetCalls(core);
    FillPipelineCalls(core);
    FillCommandCalls(core);
    FillGraphicsPipelineCalls(core);
    FillRenderingCalls(core);
    return core;
}

WrapperVKInterface MakeWrapperInterface() {
    WrapperVKInterface wrapper{};
    wrapper.GetPhysicalDeviceVK = GetPhysicalDeviceVK;
    wrapper.GetDeviceVK = GetDeviceVK;
    FillWrapperCalls(wrapper);
    return wrapper;
}

// Synchronisation2 and dynamic rendering are core from Vulkan 1.3; on a 1.2 device their entry points are
// the extensions' (named with the KHR suffix).
PFN_vkVoidFunction LoadPromoted(VkDevice device, std::uint32_t minorVersion, const char* coreName,
                                const char* extensionName) {
    PFN_vkVoidFunction function = nullptr;
    if (minorVersion >= 3) {
        function = vkGetDeviceProcAddr(device, coreName);
    }
    // Reached with null both on a 1.2 device, which skips the core name, and on a newer one whose
    // core lookup came back empty. With minorVersion 2 only the extension name is asked for; with
    // 3 it is the fallback.
    if (function == nullptr) {
        function = vkGetDeviceProcAddr(device, extensionName);
    }
    return function;
}

// Exact, case-sensitive match over the list the caller passed. Null entries are skipped, and a
// count of zero returns false without touching the array.
bool ExtensionEnabled(const DeviceCreationVKDesc& desc, const char* name) {
    for (std::uint32_t i = 0; i < desc.enabledExtensionNum; ++i) {
        if (desc.enabledExtensions[i] != nullptr && std::strcmp(desc.enabledExtensions[i], name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Reporting is optional and changes no result: callers return their own error code whether or not
// a message went out. A null device is accepted and stays silent.
void Refuse(const Device* device, const char* file, std::uint32_t line, const char* text) {
    if (device == nullptr || !device->validation || device->callbacks.MessageCallback == nullptr) {
        return;
    }
    device->callbacks.MessageCallback(Message::ERROR, file, line, text, device->callbacks.userArg);
}

}  // namespace nri

nri::Result nriCreateDeviceFromVKDevice(const nri::DeviceCreationVKDesc& desc, nri::Device*& device) {
    using namespace nri;
    // Cleared before the first check, so every failure leaves the caller with null.
    device = nullptr;
    // An empty queue family list is refused because queueFamilies[0] is read further down.
    if (desc.vkInstance == nullptr || desc.vkPhysicalDevice == nullptr || desc.vkDevice == nullptr ||
        desc.queueFamilies == nullptr || desc.queueFamilyNum == 0) {
        return Result::INVALID_ARGUMENT;
    }
    VkDevice vkDevice = static_cast<VkDevice>(desc.vkDevice);
    // Barriers are recorded as synchronisation2 barriers only.
    PFN_vkCmdPipelineBarrier2KHR barrier2 = nullptr;
    if (desc.minorVersion >= 3 || ExtensionEnabled(desc, "VK_KHR_synchronization2")) {
        barrier2 = reinterpret_cast<PFN_vkCmdPipelineBarrier2KHR>(
            LoadPromoted(vkDevice, desc.minorVersion, "vkCmdPipelineBarrier2", "vkCmdPipelineBarrier2KHR"));
    }
    // Decided before the allocation, so this exit has nothing to free.
    if (barrier2 == nullptr) {
        return Result::UNSUPPORTED;
    }
    Device* made = new (std::nothrow) Device;
    if (made == nullptr) {
        return Result::OUT_OF_MEMORY;
    }
    made->instance = static_cast<VkInstance>(desc.vkInstance);
    made->physicalDevice = static_cast<VkPhysicalDevice>(desc.vkPhysicalDevice);
    made->device = vkDevice;
    // Only the first family is kept; further entries in the list are ignored.
    made->queueFamily = desc.queueFamilies[0].familyIndex;
    made->callbacks = desc.callbackInterface;
    made->validation = desc.enableNRIValidation;
    made->cmdPipelineBarrier2 = barrier2;
    // Extended dynamic state became core in Vulkan 1.3, so the version alone is enough there.
    // Pipeline libraries on the next line depend on the extension list whatever the version.
    made->extendedDynamicState = desc.minorVersion >= 3 || ExtensionEnabled(desc, "VK_EXT_extended_dynamic_state");
    made->pipelineLibraries = ExtensionEnabled(desc, "VK_EXT_graphics_pipeline_library");
    // Unlike the barrier command, dynamic rendering is optional: creation still succeeds when
    // neither the version nor the extension offers it, or when a lookup returns null.
    if (desc.minorVersion >= 3 || ExtensionEnabled(desc, "VK_KHR_dynamic_rendering")) {
        made->cmdBeginRendering = reinterpret_cast<PFN_vkCmdBeginRenderingKHR>(
            LoadPromoted(vkDevice, desc.minorVersion, "vkCmdBeginRendering", "vkCmdBeginRenderingKHR"));
        made->cmdEndRendering = reinterpret_cast<PFN_vkCmdEndRenderingKHR>(
            LoadPromoted(vkDevice, desc.minorVersion, "vkCmdEndRendering", "vkCmdEndRenderingKHR"));
    }
    vkGetPhysicalDeviceProperties(made->physicalDevice, &made->properties);
    VkPhysicalDeviceDepthStencilResolveProperties resolve{};
    resolve.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEPTH_STENCIL_RESOLVE_PROPERTIES;
    VkPhysicalDeviceProperties2 properties2{};
    properties2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    // The driver fills resolve through this chain, and recognises it by its sType, so both must be
    // set before the query. The supported modes are copied out afterwards because resolve is a
    // local.
    properties2.pNext = &resolve;
    vkGetPhysicalDeviceProperties2(made->physicalDevice, &properties2);
    made->depthResolveModes = resolve.supportedDepthResolveModes;
    made->stencilResolveModes = resolve.supportedStencilResolveModes;
    vkGetPhysicalDeviceMemoryProperties(made->physicalDevice, &made->memory);
    const VkPhysicalDeviceLimits& limits = made->properties.limits;
    made->desc.vendor = VendorOf(made->properties.vendorID);
    made->desc.rootConstantMaxSize = limits.maxPushConstantsSize;
    // Vulkan reports these alignments as 64-bit sizes; the description holds 32-bit ones, hence
    // the casts.
    made->desc.uploadBufferTextureRowAlignment = static_cast<std::uint32_t>(limits.optimalBufferCopyRowPitchAlignment);
    made->desc.uploadBufferTextureSliceAlignment = static_cast<std::uint32_t>(limits.optimalBufferCopyOffsetAlignment);
    made->desc.constantBufferOffsetAlignment = static_cast<std::uint32_t>(limits.minUniformBufferOffsetAlignment);
    made->desc.storageBufferOffsetAlignment = static_cast<std::uint32_t>(limits.minStorageBufferOffsetAlignment);
    device = made;
    return Result::SUCCESS;
}

// Deleting null does nothing, so the null left by a failed creation may be passed here.
void nriDestroyDevice(nri::Device* device) {
    delete device;
}

nri::Result nriGetInterface(const nri::Device& device, const char* interfaceName, std::size_t size, void* table) {
    using namespace nri;
    (void)device;
    if (table == nullptr) {
        return Result::INVALID_ARGUMENT;
    }
    // The table is cleared before the name is looked at, so a refused lookup leaves zeros and not
    // stale pointers. The caller's memory must really span size bytes, since that many are written
    // even for an unknown name.
    std::memset(table, 0, size);
    if (interfaceName == nullptr) {
        return Result::INVALID_ARGUMENT;
    }
    // The size must match exactly. A caller compiled against a different layout of the table gets
    // UNSUPPORTED instead of a partly filled or overrun one.
    if (std::strcmp(interfaceName, "CoreInterface") == 0 && size == sizeof(CoreInterface)) {
        // Built on the first request and shared by all devices, which is why the device argument
        // is unused. C++ makes the initialisation of a local static thread-safe, so concurrent
        // first lookups are fine.
        static const CoreInterface core = MakeCoreInterface();
        std::memcpy(table, &core, size);
        return Result::SUCCESS;
    }
    if (std::strcmp(interfaceName, "WrapperVKInterface") == 0 && size == sizeof(WrapperVKInterface)) {
        static const WrapperVKInterface wrapper = MakeWrapperInterface();
        std::memcpy(table, &wrapper, size);
        return Result::SUCCESS;
    }
    return Result::UNSUPPORTED;
}

// A Vulkan layer for tests: the device it sits over answers that R8_UNORM cannot be a storage image in
// optimal tiling (lavapipe can), so a test can run a pass on a device without that feature. Every other
// call goes down the chain unchanged. The test entry enables it through its manifest's environment
// variable (without_r8_storage.cmake); it links no Vulkan library and exports only the loader's
// negotiation entry, so the process's own Vulkan symbols never resolve to it.
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// The entry points of the next element down the chain for one instance. A null pointer means the
// chain did not offer that function, or that the instance was not found.
struct InstanceChain {
    VkInstance instance = VK_NULL_HANDLE;
    PFN_vkGetInstanceProcAddr getInstanceProcAddr = nullptr;
    PFN_vkDestroyInstance destroyInstance = nullptr;
    PFN_vkCreateDevice createDevice = nullptr;
    PFN_vkGetPhysicalDeviceFormatProperties formatProperties = nullptr;
    PFN_vkGetPhysicalDeviceFormatProperties2 formatProperties2 = nullptr;
    PFN_vkGetPhysicalDeviceFormatProperties2 formatProperties2Khr = nullptr;
};

// The same for one device; both pointers are null when the device is not in the map.
struct DeviceChain {
    PFN_vkGetDeviceProcAddr getDeviceProcAddr = nullptr;
    PFN_vkDestroyDevice destroyDevice = nullptr;
};

// Dispatchable handles start with the loader's dispatch table pointer; a physical device carries its
// instance's, so one key finds the instance chain from either.
using DispatchKey = void*;

// Reads the first pointer-sized word of the object behind the handle, so the handle must be
// non-null and still alive.
template <typename Handle>
DispatchKey KeyOf(Handle handle) {
    return *reinterpret_cast<DispatchKey*>(handle);
}

// Guards both maps. It is held only for a lookup, insert or erase and never across a call down the
// chain.
std::mutex chainsMutex;
std::unordered_map<DispatchKey, InstanceChain> instances;
std::unordered_map<DispatchKey, DeviceChain> devices;

// Returns a copy, so the caller can use the pointers after the lock is released even if another
// thread changes the map. An unknown handle yields a chain of nulls.
template <typename Handle>
InstanceChain FindInstance(Handle handle) {
    std::lock_guard lock(chainsMutex);
    const auto found = instances.find(KeyOf(handle));
    return found != instances.end() ? found->second : InstanceChain{};
}

DeviceChain FindDevice(VkDevice device) {
    std::lock_guard lock(chainsMutex);
    const auto found = devices.find(KeyOf(device));
    return found != devices.end() ? found->second : DeviceChain{};
}

// Clears the one storage bit for this one format and leaves the linear-tiling and buffer features
// as the driver reported them.
void WithdrawStorage(VkFormat format, VkFormatProperties& properties) {
    if (format == VK_FORMAT_R8_UNORM) {
        properties.optimalTilingFeatures &= ~VkFormatFeatureFlags{VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT};
    }
}

void WithdrawStorage(VkFormat format, VkFormatProperties2& properties) {
    // The core properties are embedded in the extended struct, so the 32-bit overload handles them
    // first.
    WithdrawStorage(format, properties.formatProperties);
    if (format != VK_FORMAT_R8_UNORM) {
        return;
    }
    // The 64-bit feature words, when the caller chained them, say the same.
    for (auto* next = static_cast<VkBaseOutStructure*>(properties.pNext); next != nullptr; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3) {
            reinterpret_cast<VkFormatProperties3*>(next)->optimalTilingFeatures &=
                ~VkFormatFeatureFlags2{VK_FORMAT_FEATURE_2_STORAGE_IMAGE_BIT};
        }
    }
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceFormatProperties(VkPhysicalDevice physicalDevice, VkFormat format,
                                                             VkFormatProperties* properties) {
    // The pointer is called without a null check because GetInstanceProcAddr hands this function
    // out only when the chain has it. The driver must fill the struct first, as the edit works on
    // its answer.
    FindInstance(physicalDevice).formatProperties(physicalDevice, format, properties);
    WithdrawStorage(format, *properties);
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceFormatProperties2(VkPhysicalDevice physicalDevice, VkFormat format,
                                                              VkFormatProperties2* properties) {
    FindInstance(physicalDevice).formatProperties2(physicalDevice, format, properties);
    WithdrawStorage(format, *properties);
}

// Kept apart from the core version because a chain may offer only one of the two names; each
// forwards to the pointer obtained under its own name.
VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceFormatProperties2Khr(VkPhysicalDevice physicalDevice, VkFormat format,
                                                                 VkFormatProperties2* properties) {
    FindInstance(physicalDevice).formatProperties2Khr(physicalDevice, format, properties);
    WithdrawStorage(format, *properties);
}

// Finds the loader's link record in a pNext chain. The type alone is not enough, because the
// loader also chains records of the same type that carry other data, told apart by `function`.
// That field is read only after the type matches, since other structs have something else there.
template <typename Info>
Info* FindLinkInfo(const void* chain, VkStructureType type) {
    for (auto* next = static_cast<const VkBaseInStructure*>(chain); next != nullptr; next = next->pNext) {
        auto* info = reinterpret_cast<Info*>(const_cast<VkBaseInStructure*>(next));
        if (next->sType == type && info->function == VK_LAYER_LINK_INFO) {
            return info;
        }
    }
    return nullptr;
}

VKAPI_ATTR VkResult VKAPI_CALL CreateInstance(const VkInstanceCreateInfo* createInfo,
                                              const VkAllocationCallbacks* allocator, VkInstance* instance) {
    auto* link =
        FindLinkInfo<VkLayerInstanceCreateInfo>(createInfo->pNext, VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO);
    if (link == nullptr || link->u.pLayerInfo == nullptr) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    // Taken before the link is advanced below; afterwards pLayerInfo describes the element after
    // the next one, and that layer would be skipped.
    const PFN_vkGetInstanceProcAddr next = link->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    // No instance exists yet, so the lookup passes a null handle, which is allowed for global
    // commands such as this one.
    const auto create = reinterpret_cast<PFN_vkCreateInstance>(next(VK_NULL_HANDLE, "vkCreateInstance"));
    if (create == nullptr) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    // The next layer reads its own link.
    link->u.pLayerInfo = link->u.pLayerInfo->pNext;
    const VkResult result = create(createInfo, allocator, instance);
    if (result != VK_SUCCESS) {
        return result;
    }
    // The remaining pointers can be looked up only now, with the instance that the chain has just
    // created.
    InstanceChain chain;
    chain.instance = *instance;
    chain.getInstanceProcAddr = next;
    chain.destroyInstance = reinterpret_cast<PFN_vkDestroyInstance>(next(*instance, "vkDestroyInstance"));
    chain.createDevice = reinterpret_cast<PFN_vkCreateDevice>(next(*instance, "vkCreateDevice"));
    chain.formatProperties = reinterpret_cast<PFN_vkGetPhysicalDeviceFormatProperties>(
        next(*instance, "vkGetPhysicalDeviceFormatProperties"));
    chain.formatProperties2 = reinterpret_cast<PFN_vkGetPhysicalDeviceFormatProperties2>(
        next(*instance, "vkGetPhysicalDeviceFormatProperties2"));
    chain.formatProperties2Khr = reinterpret_cast<PFN_vkGetPhysicalDeviceFormatProperties2>(
        next(*instance, "vkGetPhysicalDeviceFormatProperties2KHR"));
    std::lock_guard lock(chainsMutex);
    // Assignment replaces an entry already stored under the same key, so a reused dispatch pointer
    // gets the new chain.
    instances[KeyOf(*instance)] = chain;
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyInstance(VkInstance instance, const VkAllocationCallbacks* allocator) {
    if (instance == VK_NULL_HANDLE) {
        return;
    }
    // The chain is copied and the entry erased before the call down, because the key is read
    // through the handle, which is no longer valid once the instance is destroyed.
    const InstanceChain chain = FindInstance(instance);
    {
        std::lock_guard lock(chainsMutex);
        instances.erase(KeyOf(instance));
    }
    chain.destroyInstance(instance, allocator);
}

VKAPI_ATTR VkResult VKAPI_CALL CreateDevice(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo* createInfo,
                                            const VkAllocationCallbacks* allocator, VkDevice* device) {
    auto* link = FindLinkInfo<VkLayerDeviceCreateInfo>(createInfo->pNext, VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO);
    // The physical device leads to its instance's chain through the shared key. An unknown one
    // gives a null createDevice and is refused below.
    const InstanceChain instance = FindInstance(physicalDevice);
    if (link == nullptr || link->u.pLayerInfo == nullptr || instance.createDevice == nullptr) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    // As with the instance, the next lookup function is read before the link moves on.
    const PFN_vkGetDeviceProcAddr next = link->u.pLayerInfo->pfnNextGetDeviceProcAddr;
    link->u.pLayerInfo = link->u.pLayerInfo->pNext;
    // Creation goes through the pointer stored at instance creation, while `next` serves lookups
    // on the finished device.
    const VkResult result = instance.createDevice(physicalDevice, createInfo, allocator, device);
    if (result != VK_SUCCESS) {
        return result;
    }
    DeviceChain chain;
    chain.getDeviceProcAddr = next;
    chain.destroyDevice = reinterpret_cast<PFN_vkDestroyDevice>(next(*device, "vkDestroyDevice"));
    std::lock_guard lock(chainsMutex);
    // Stored under the device's own dispatch key, in a separate map from the instances.
    devices[KeyOf(*device)] = chain;
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyDevice(VkDevice device, const VkAllocationCallbacks* allocator) {
    if (device == VK_NULL_HANDLE) {
        return;
    }
    // Same order as for instances: copy, erase, then destroy, with the lock released before the
    // call down.
    const DeviceChain chain = FindDevice(device);
    {
        std::lock_guard lock(chainsMutex);
        devices.erase(KeyOf(device));
    }
    chain.destroyDevice(device, allocator);
}

// Declared ahead because GetInstanceProcAddr returns its address and the definition comes later.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetDeviceProcAddr(VkDevice device, const char* name);

// The names above the null check are answered for any instance, even a null one, since the loader
// asks for vkCreateInstance before an instance exists. Other names need a known instance, and
// those not intercepted are passed to the next element.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetInstanceProcAddr(VkInstance instance, const char* name) {
    const auto ours = [name](const char* entry) { return std::strcmp(name, entry) == 0; };
    if (ours("vkGetInstanceProcAddr")) return reinterpret_cast<PFN_vkVoidFunction>(&GetInstanceProcAddr);
    if (ours("vkCreateInstance")) return reinterpret_cast<PFN_vkVoidFunction>(&CreateInstance);
    if (ours("vkDestroyInstance")) return reinterpret_cast<PFN_vkVoidFunction>(&DestroyInstance);
    if (ours("vkCreateDevice")) return reinterpret_cast<PFN_vkVoidFunction>(&CreateDevice);
    if (ours("vkGetDeviceProcAddr")) return reinterpret_cast<PFN_vkVoidFunction>(&GetDeviceProcAddr);
    if (ours("vkDestroyDevice")) return reinterpret_cast<PFN_vkVoidFunction>(&DestroyDevice);
    if (instance == VK_NULL_HANDLE) {
        return nullptr;
    }
    const InstanceChain chain = FindInstance(instance);
    if (chain.getInstanceProcAddr == nullptr) {
        return nullptr;
    }
    // The format queries are ours only where the chain below offers them.
    if (ours("vkGetPhysicalDeviceFormatProperties") && chain.formatProperties != nullptr) {
        return reinterpret_cast<PFN_vkVoidFunction>(&GetPhysicalDeviceFormatProperties);
    }
    if (ours("vkGetPhysicalDeviceFormatProperties2") && chain.formatProperties2 != nullptr) {
        return reinterpret_cast<PFN_vkVoidFunction>(&GetPhysicalDeviceFormatProperties2);
    }
    if (ours("vkGetPhysicalDeviceFormatProperties2KHR") && chain.formatProperties2Khr != nullptr) {
        return reinterpret_cast<PFN_vkVoidFunction>(&GetPhysicalDeviceFormatProperties2Khr);
    }
    return chain.getInstanceProcAddr(instance, name);
}

// Only the lookup itself and the destroy call are intercepted at device level, so other device
// functions resolve straight to the chain below and bypass this layer when called. A null or
// unknown device gives null for them.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetDeviceProcAddr(VkDevice device, const char* name) {
    if (std::strcmp(name, "vkGetDeviceProcAddr") == 0) return reinterpret_cast<PFN_vkVoidFunction>(&GetDeviceProcAddr);
    if (std::strcmp(name, "vkDestroyDevice") == 0) return reinterpret_cast<PFN_vkVoidFunction>(&DestroyDevice);
    if (device == VK_NULL_HANDLE) {
        return nullptr;
    }
    const DeviceChain chain = FindDevice(device);
    return chain.getDeviceProcAddr != nullptr ? chain.getDeviceProcAddr(device, name) : nullptr;
}

}  // namespace

// C linkage and default visibility let the loader find this entry by its exact name in the shared
// library.
extern "C" __attribute__((visibility("default"))) VKAPI_ATTR VkResult VKAPI_CALL
vkNegotiateLoaderLayerInterfaceVersion(VkNegotiateLayerInterface* version) {
    // Interface version 2 is the first in which a layer hands over its entry points through this
    // struct, so an older loader is refused.
    if (version == nullptr || version->sType != LAYER_NEGOTIATE_INTERFACE_STRUCT ||
        version->loaderLayerInterfaceVersion < 2) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    // Lowers the loader's offer to 2, the version this layer follows, even when the loader
    // supports a higher one.
    version->loaderLayerInterfaceVersion = 2;
    version->pfnGetInstanceProcAddr = &GetInstanceProcAddr;
    version->pfnGetDeviceProcAddr = &GetDeviceProcAddr;
    // Null tells the loader that the layer has no physical-device lookup of its own; the format
    // queries are reached through GetInstanceProcAddr instead.
    version->pfnGetPhysicalDeviceProcAddr = nullptr;
    return VK_SUCCESS;
}

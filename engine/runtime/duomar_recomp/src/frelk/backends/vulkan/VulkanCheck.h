#pragma once
// The one way the Vulkan backend calls Vulkan: a result other than VK_SUCCESS (positive ones too)
// becomes a std::runtime_error naming the call and the result, and instance commands the loader may
// lack are looked up with a message that tells the user what to update. Callers deal with the
// results they expect (suboptimal, out of date, not ready, timeout) before checking. Structures are
// made zeroed with their type set.
#include <vulkan/vulkan.h>

#include <stdexcept>
#include <string>

namespace Frelk {

inline void CheckVk(VkResult result, const char* what) {
    if (result != VK_SUCCESS) {
        throw std::runtime_error(std::string(what) + " failed with VkResult " +
                                 std::to_string(static_cast<int>(result)));
    }
}

// A zeroed Vulkan structure of the given type.
template <typename Structure>
Structure VkStruct(VkStructureType type) {
    Structure structure{};
    structure.sType = type;
    return structure;
}

template <typename Command>
Command RequiredInstanceCommand(VkInstance instance, const char* name) {
    const PFN_vkVoidFunction command = vkGetInstanceProcAddr(instance, name);
    if (command == nullptr) {
        throw std::runtime_error(std::string(name) +
                                 " is unavailable: the Vulkan loader predates Vulkan 1.1; update the graphics driver");
    }
    return reinterpret_cast<Command>(command);
}

}  // namespace Frelk

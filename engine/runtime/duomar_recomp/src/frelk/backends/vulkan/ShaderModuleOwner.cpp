/*
 * Delays the destruction of shader modules until their slot comes round again. An owner that
 * resets hands its module to the list, which files it under the current slot, and BeginSlot
 * destroys what that slot had gathered before. Bind must come first, because a release without a
 * device is ignored.
 */
#include "frelk/backends/vulkan/ShaderModuleOwner.h"

#include <utility>

namespace Frelk {

void ShaderModuleReleaseList::Bind(VkDevice device) {
    device_ = device;
}

void ShaderModuleReleaseList::BeginSlot(std::uint32_t slot) {
    // The modulo lets a running frame number be passed: with two slots, 5 selects slot 1.
    slot_ = slot % slots_.size();
    Destroy(slots_[slot_]);
}

void ShaderModuleReleaseList::Release(VkShaderModule module) {
    if (module == VK_NULL_HANDLE || device_ == VK_NULL_HANDLE) {
        return;
    }
    slots_[slot_].push_back(module);
}

void ShaderModuleReleaseList::DestroyAll() {
    for (std::vector<VkShaderModule>& modules : slots_) {
        Destroy(modules);
    }
}

std::size_t ShaderModuleReleaseList::Pending() const {
    return slots_[0].size() + slots_[1].size();
}

void ShaderModuleReleaseList::Destroy(std::vector<VkShaderModule>& modules) {
    for (VkShaderModule module : modules) {
        vkDestroyShaderModule(device_, module, nullptr);
    }
    modules.clear();
}

// The source is left null, so a module has one owner to release it.
ShaderModuleOwner::ShaderModuleOwner(ShaderModuleOwner&& other) noexcept
    : module_(std::exchange(other.module_, VK_NULL_HANDLE)), list_(other.list_) {}

ShaderModuleOwner& ShaderModuleOwner::operator=(ShaderModuleOwner&& other) noexcept {
    if (this != &other) {
        // The held module must go to the old list before the list pointer is replaced.
        Reset();
        module_ = std::exchange(other.module_, VK_NULL_HANDLE);
        list_ = other.list_;
    }
    return *this;
}

void ShaderModuleOwner::Reset() {
    if (module_ != VK_NULL_HANDLE && list_ != nullptr) {
        list_->Release(module_);
    }
    module_ = VK_NULL_HANDLE;
}

}  // namespace Frelk

#pragma once
// Shader modules of the renderer's programs and where they go when a program lets go of them. A module
// handed to the release list joins the list of the frame slot being recorded (or last recorded) and is
// destroyed when that slot is reused, after its fence: nothing a frame in flight was built from goes
// while the frame may still need it. At shutdown, with the device idle, the list destroys everything it
// holds; a module released after that (its device gone) is forgotten.
//
// Render thread only: programs are made, replaced and dropped there.
#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Frelk {

class ShaderModuleReleaseList {
public:
    // The device the modules belong to; null after the device is gone.
    void Bind(VkDevice device);
    // The slot's fence has passed: destroys what the slot held and makes it the slot later releases join.
    void BeginSlot(std::uint32_t slot);
    void Release(VkShaderModule module);
    // Destroys every module of every slot; the device must be idle.
    void DestroyAll();
    std::size_t Pending() const;

private:
    void Destroy(std::vector<VkShaderModule>& modules);

    VkDevice device_ = VK_NULL_HANDLE;
    std::uint32_t slot_ = 0;
    std::array<std::vector<VkShaderModule>, 2> slots_;
};

// Owns one module: moving hands the ownership on, destruction and Reset hand the module to its list.
class ShaderModuleOwner {
public:
    ShaderModuleOwner() = default;
    ShaderModuleOwner(VkShaderModule module, ShaderModuleReleaseList& list) noexcept : module_(module), list_(&list) {}
    ~ShaderModuleOwner() { Reset(); }
    ShaderModuleOwner(ShaderModuleOwner&& other) noexcept;
    ShaderModuleOwner& operator=(ShaderModuleOwner&& other) noexcept;
    ShaderModuleOwner(const ShaderModuleOwner&) = delete;
    ShaderModuleOwner& operator=(const ShaderModuleOwner&) = delete;

    VkShaderModule Get() const { return module_; }
    explicit operator bool() const { return module_ != VK_NULL_HANDLE; }
    void Reset();

private:
    VkShaderModule module_ = VK_NULL_HANDLE;
    ShaderModuleReleaseList* list_ = nullptr;
};

}  // namespace Frelk

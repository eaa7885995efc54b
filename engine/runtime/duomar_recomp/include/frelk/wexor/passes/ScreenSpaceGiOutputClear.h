#pragma once
// The kernel that clears the screen-space GI output (an R16G16B16A16_SFLOAT storage image) to zero when GI
// cannot run for a frame. The graph's transient images have no transfer usage, so the clear is a compute
// dispatch writing every texel. One small descriptor set per output view and frame slot is written at
// record time: a slot's sets are reused only once a new frame serial starts on that slot, when the slot's
// earlier work has completed, so a set is never rewritten while a recorded command buffer still reads it.
// The owner destroys its objects only after the device finished the work that used them.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <span>
#include <vector>

namespace Frelk::Wexor {

inline constexpr const char* kScreenSpaceGiClearShaderName = "wexor_screen_space_gi_clear.comp";

// The GLSL of the clear: 8 x 8 groups over the extent given as push constants.
const char* ScreenSpaceGiClearShader();

class ScreenSpaceGiOutputClear {
public:
    static constexpr std::uint32_t kSetsPerSlot = 8;  // distinct outputs cleared in one frame on one slot

    ScreenSpaceGiOutputClear() = default;
    ~ScreenSpaceGiOutputClear() { Destroy(); }
    ScreenSpaceGiOutputClear(const ScreenSpaceGiOutputClear&) = delete;
    ScreenSpaceGiOutputClear& operator=(const ScreenSpaceGiOutputClear&) = delete;

    // Refuses (false, creating nothing) without a device, slots or SPIR-V; a failed creation destroys what
    // was made.
    bool Create(VkDevice device, std::span<const std::uint32_t> spirv, std::uint32_t frameSlots);
    bool Valid() const { return pipeline_ != VK_NULL_HANDLE; }
    // Records the clear of `view` (in the general layout, writable by compute shaders) into the command
    // buffer; false, recording nothing, without a pipeline, view or extent, for a slot outside the slots,
    // or when the slot has no free set left in this frame.
    bool Record(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial, VkImageView view,
                std::uint32_t width, std::uint32_t height);
    // Forgets which views the sets name (the views may be destroyed): a view is written into a set again at
    // its next use. Sets already used in the current frame are not taken again before the slot's next frame.
    void ForgetViews();
    void Destroy();

private:
    struct Slot {
        std::uint64_t frameSerial = 0;
        bool used = false;
        std::vector<VkImageView> views;  // views[i] is what sets[slot * kSetsPerSlot + i] names this frame
    };

    VkDevice device_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout_ = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    std::vector<VkDescriptorSet> sets_;
    std::vector<Slot> slots_;
};

}  // namespace Frelk::Wexor

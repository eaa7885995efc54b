#pragma once
// The overlay's side of the Dear ImGui renderer (imgui/ImGuiVulkanRenderer.h) over a run: whether it is
// up, bringing it up on first use over the overlay render pass of the swapchain now, and the GUI handles
// of textures made and given back through it. The backend keeps the frame side (which pass the draw data
// is recorded in) and takes the overlay down with the swapchain's resources; it comes up again on the
// next use. Render thread only, except Up, which the GUI host may ask from any thread.
#include <vulkan/vulkan.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

struct ImDrawData;

namespace Frelk {

// What the overlay is brought up over: the device, its graphics queue, the overlay render pass and the
// swapchain's image count at the time.
struct ImGuiVulkanOverlayTarget {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    std::uint32_t queueFamily = 0;
    VkQueue queue = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    std::size_t imageCount = 0;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
};

class ImGuiVulkanOverlay {
public:
    ImGuiVulkanOverlay() = default;
    ImGuiVulkanOverlay(const ImGuiVulkanOverlay&) = delete;
    ImGuiVulkanOverlay& operator=(const ImGuiVulkanOverlay&) = delete;

    bool Up() const { return up_.load(std::memory_order_acquire); }
    // Up already, or brought up now over the target; false without a device, an overlay render pass or
    // two swapchain images, or when the renderer refuses.
    bool Init(const ImGuiVulkanOverlayTarget& target);
    // The renderer's frame start; nothing while it is down.
    void NewFrame();
    // Records the draw data into the command buffer, inside the overlay pass the caller has begun.
    void Record(ImDrawData* drawData, VkCommandBuffer commandBuffer);
    // Takes the renderer down, releasing every GUI handle it made; nothing when it is down.
    void Shutdown();

    // A GUI handle sampling the view in the layout; null while the renderer is down.
    VkDescriptorSet AddTexture(VkSampler sampler, VkImageView view, VkImageLayout layout);
    // Gives a GUI handle back once the device is idle (no recorded frame still uses it); a handle of a
    // renderer that went down since was already released with it. Throws std::runtime_error naming
    // vkDeviceWaitIdle when the wait fails.
    void RemoveTexture(VkDevice device, VkDescriptorSet handle);

private:
    std::atomic<bool> up_{false};
};

}  // namespace Frelk

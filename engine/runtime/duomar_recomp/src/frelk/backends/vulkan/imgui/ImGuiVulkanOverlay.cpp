// The overlay's Dear ImGui renderer glue: brought up on first use over the overlay render pass, drawn
// into the frame's command buffer, and GUI handles of textures made on demand.
#include "frelk/backends/vulkan/imgui/ImGuiVulkanOverlay.h"

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/imgui/ImGuiVulkanRenderer.h"

namespace Frelk {
namespace {

// Becomes the renderer's own pool size. The font atlas takes one set, so with 128 sets up to 127
// AddTexture handles can be live at once.
constexpr std::uint32_t kOverlayDescriptorPoolSize = 128;
constexpr std::uint32_t kOverlayMinImageCount = 2;

}  // namespace

// Repeat calls while the renderer is up return true without looking at the target, so a changed
// device or render pass takes effect after Shutdown and another Init.
bool ImGuiVulkanOverlay::Init(const ImGuiVulkanOverlayTarget& target) {
    if (up_.load()) {
        return true;
    }
    // An unready target gives a plain false here; the renderer's own refusal would also log an
    // error.
    if (target.device == VK_NULL_HANDLE || target.renderPass == VK_NULL_HANDLE ||
        target.imageCount < kOverlayMinImageCount) {
        return false;
    }
    ImGui_ImplVulkan_InitInfo info;
    info.ApiVersion = VK_API_VERSION_1_2;
    info.Instance = target.instance;
    info.PhysicalDevice = target.physicalDevice;
    info.Device = target.device;
    info.QueueFamily = target.queueFamily;
    info.Queue = target.queue;
    // A null pool makes the renderer create one from the size below and destroy it on shutdown.
    info.DescriptorPool = VK_NULL_HANDLE;
    info.DescriptorPoolSize = kOverlayDescriptorPoolSize;
    info.RenderPass = target.renderPass;
    info.MinImageCount = kOverlayMinImageCount;
    info.ImageCount = static_cast<std::uint32_t>(target.imageCount);
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.PipelineCache = target.pipelineCache;
    up_.store(ImGui_ImplVulkan_Init(&info));
    return up_.load();
}

void ImGuiVulkanOverlay::NewFrame() {
    if (up_.load()) {
        ImGui_ImplVulkan_NewFrame();
    }
}

void ImGuiVulkanOverlay::Record(ImDrawData* drawData, VkCommandBuffer commandBuffer) {
    ImGui_ImplVulkan_RenderDrawData(drawData, commandBuffer);
}

void ImGuiVulkanOverlay::Shutdown() {
    if (!up_.load()) {
        return;
    }
    ImGui_ImplVulkan_Shutdown();
    up_.store(false);
}

VkDescriptorSet ImGuiVulkanOverlay::AddTexture(VkSampler sampler, VkImageView view, VkImageLayout layout) {
    return ImGui_ImplVulkan_AddTexture(sampler, view, layout);
}

// Submitted frames may still sample through the set, and Vulkan forbids freeing it while they do,
// hence the wait first. Once the overlay is down its pool has already taken the set with it, so
// nothing is left to free.
void ImGuiVulkanOverlay::RemoveTexture(VkDevice device, VkDescriptorSet handle) {
    CheckVk(vkDeviceWaitIdle(device), "vkDeviceWaitIdle(release GUI texture)");
    if (up_.load()) {
        ImGui_ImplVulkan_RemoveTexture(handle);
    }
}

}  // namespace Frelk

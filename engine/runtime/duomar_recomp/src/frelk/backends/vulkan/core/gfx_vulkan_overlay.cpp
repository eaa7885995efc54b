// The overlay's Dear ImGui renderer glue: brought up on first use over the overlay render pass, drawn
// into the frame's command buffer, and GUI handles of legacy textures made on demand.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/imgui/ImGuiVulkanRenderer.h"

namespace Frelk {
namespace {

constexpr std::uint32_t kOverlayDescriptorPoolSize = 128;
constexpr std::uint32_t kOverlayMinImageCount = 2;

}  // namespace

bool GfxRenderingAPIVulkan::InitImGuiBackend() {
    if (imguiBackendUp_.load()) {
        return true;
    }
    if (device_ == VK_NULL_HANDLE || overlayRenderPass_ == VK_NULL_HANDLE ||
        swapchain_.ImageCount() < kOverlayMinImageCount) {
        return false;
    }
    ImGui_ImplVulkan_InitInfo info;
    info.ApiVersion = VK_API_VERSION_1_2;
    info.Instance = instance_;
    info.PhysicalDevice = physicalDevice_;
    info.Device = device_;
    info.QueueFamily = graphicsQueueFamily_;
    info.Queue = graphicsQueue_;
    info.DescriptorPool = VK_NULL_HANDLE;
    info.DescriptorPoolSize = kOverlayDescriptorPoolSize;
    info.RenderPass = overlayRenderPass_;
    info.MinImageCount = kOverlayMinImageCount;
    info.ImageCount = static_cast<std::uint32_t>(swapchain_.ImageCount());
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.PipelineCache = cacheFiles_.PipelineCache();
    imguiBackendUp_.store(ImGui_ImplVulkan_Init(&info));
    return imguiBackendUp_.load();
}

void GfxRenderingAPIVulkan::NewImGuiFrame() {
    if (InitImGuiBackend()) {
        ImGui_ImplVulkan_NewFrame();
    }
}

void GfxRenderingAPIVulkan::RenderImGuiDrawData(ImDrawData* drawData) {
    if (drawData == nullptr || !imguiBackendUp_.load() || !frameState_.frameActive) {
        return;
    }
    if (!frameState_.renderPassOpen) {
        std::string error;
        if (!PrepareOverlay(&error)) {
            return;
        }
        if (!frameState_.renderPassOpen) {
            BeginRenderPassIfNeeded();
        }
        if (!frameState_.renderPassOpen) {
            return;
        }
    }
    ImGui_ImplVulkan_RenderDrawData(drawData, frameCommandBuffers_[frameState_.frameSlot]);
    frameState_.renderPassUsed = true;
}

void GfxRenderingAPIVulkan::ShutdownImGuiBackend() {
    Step("ShutdownImGuiBackend");
    if (!imguiBackendUp_.load()) {
        return;
    }
    // The renderer's shutdown releases every descriptor it made, the textures' ones included.
    for (auto& [id, record] : legacyApi_.textures_) {
        record.guiHandle = VK_NULL_HANDLE;
    }
    ImGui_ImplVulkan_Shutdown();
    imguiBackendUp_.store(false);
}

void* GfxRenderingAPIVulkan::GetTextureById(int id) {
    if (id < 0) {
        return nullptr;
    }
    const auto found = legacyApi_.textures_.find(static_cast<std::uint32_t>(id));
    if (found == legacyApi_.textures_.end() || !found->second.imageValid || !InitImGuiBackend()) {
        return nullptr;
    }
    TextureRecord& record = found->second;
    if (record.guiHandle == VK_NULL_HANDLE) {
        record.guiHandle = ImGui_ImplVulkan_AddTexture(record.sampler, record.view, record.layout);
    }
    return reinterpret_cast<void*>(record.guiHandle);
}

void GfxRenderingAPIVulkan::ReleaseGuiTexture(TextureRecord& record) {
    if (record.guiHandle == VK_NULL_HANDLE) {
        return;
    }
    CheckVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(release GUI texture)");
    if (imguiBackendUp_.load()) {
        ImGui_ImplVulkan_RemoveTexture(record.guiHandle);
    }
    record.guiHandle = VK_NULL_HANDLE;
}

}  // namespace Frelk

// The frame side of the overlay: the GUI host's calls, the pass the draw data is recorded in, and the GUI
// handles of legacy textures (imgui/ImGuiVulkanOverlay.h brings the renderer up and down).
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

// Draws the ImGui overlay inside the backend's own frame. A GUI frame or a texture request brings
// the renderer up on demand from the handles collected here, and draw data is then recorded into
// the current frame slot's command buffer. Texture handles are made on first request and cached in
// guiHandle; they last no longer than the overlay renderer, so its shutdown clears them.
ImGuiVulkanOverlayTarget GfxRenderingAPIVulkan::ImGuiOverlayTarget() const {
    return {vulkanDevice_.Instance(),
            vulkanDevice_.PhysicalDevice(),
            device_,
            vulkanDevice_.Choice().graphicsQueueFamily,
            vulkanDevice_.GraphicsQueue(),
            overlayRenderPass_,
            swapchain_.ImageCount(),
            cacheFiles_.PipelineCache()};
}

bool GfxRenderingAPIVulkan::InitImGuiBackend() {
    return imguiOverlay_.Init(ImGuiOverlayTarget());
}

void GfxRenderingAPIVulkan::NewImGuiFrame() {
    if (InitImGuiBackend()) {
        imguiOverlay_.NewFrame();
    }
}

void GfxRenderingAPIVulkan::RenderImGuiDrawData(ImDrawData* drawData) {
    if (drawData == nullptr || !imguiOverlay_.Up() || !frameState_.frameActive) {
        return;
    }
    if (!frameState_.renderPassOpen) {
        std::string error;
        if (!PrepareOverlay(&error)) {
            return;
        }
        // PrepareOverlay may leave the pass open, so the flag is read again before one is begun.
        if (!frameState_.renderPassOpen) {
            BeginRenderPassIfNeeded();
        }
        // Draw commands need an open render pass; without one this frame goes without its overlay.
        if (!frameState_.renderPassOpen) {
            return;
        }
    }
    imguiOverlay_.Record(drawData, frameSync_.frameCommandBuffers_[frameState_.frameSlot]);
    frameState_.renderPassUsed = true;
}

void GfxRenderingAPIVulkan::ShutdownImGuiBackend() {
    Step("ShutdownImGuiBackend");
    if (!imguiOverlay_.Up()) {
        return;
    }
    // The renderer's shutdown releases every descriptor it made, the textures' ones included.
    for (auto& [id, record] : legacyApi_.textures_) {
        // A handle left here would pass the null test in GetTextureById and be returned after its
        // descriptor is gone.
        record.guiHandle = VK_NULL_HANDLE;
    }
    imguiOverlay_.Shutdown();
}

void* GfxRenderingAPIVulkan::GetTextureById(int id) {
    if (id < 0) {
        return nullptr;
    }
    const auto found = legacyApi_.textures_.find(static_cast<std::uint32_t>(id));
    // The overlay is brought up last, only for a texture that exists and has a valid image.
    if (found == legacyApi_.textures_.end() || !found->second.imageValid || !InitImGuiBackend()) {
        return nullptr;
    }
    TextureRecord& record = found->second;
    if (record.guiHandle == VK_NULL_HANDLE) {
        record.guiHandle = imguiOverlay_.AddTexture(record.sampler, record.view, record.layout);
    }
    return reinterpret_cast<void*>(record.guiHandle);
}

void GfxRenderingAPIVulkan::ReleaseGuiTexture(TextureRecord& record) {
    if (record.guiHandle == VK_NULL_HANDLE) {
        return;
    }
    imguiOverlay_.RemoveTexture(device_, record.guiHandle);
    // Cleared so that a second release does nothing and a later request makes a new descriptor.
    record.guiHandle = VK_NULL_HANDLE;
}

}  // namespace Frelk

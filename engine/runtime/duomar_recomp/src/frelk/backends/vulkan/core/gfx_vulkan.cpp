// The backend's own calls of the renderer host's rendering API beside the frame cycle: waiting for idle,
// resuming from the background, and the title side's scene view; and the legacy host's answers about the
// frame and the screen the legacy front's calls work in (legacy/VulkanLegacyHost.h).
#include <cstring>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/VisualClock.h"
#include "frelk/interfaces/TitleSceneViewSubmission.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/legacy/VulkanLegacyHost.h"

namespace Frelk {

// Built anew at each call from the current frame slot. The last three values point into that
// slot's resources, so what the legacy side allocates or counts through them lands in the slot
// itself, and a record kept past a change of slot would still point to the old one.
LegacyRenderingFrame GfxRenderingAPIVulkan::LegacyHost::LegacyFrame() {
    FrameResources& slot = backend_.commonResources_.frameResources_[backend_.frameState_.frameSlot];
    return {backend_.frameState_.frameNumber,
            backend_.frameState_.frameActive,
            backend_.frameState_.presentPending,
            backend_.frameSync_.inFlightFences_[backend_.frameState_.frameSlot],
            FilteringMode::ThreePoint,
            backend_.vulkanDevice_.Choice().storageBufferAlignment,
            backend_.swapchain_.DepthFormat(),
            &slot.uniformArena,
            &slot.uniformBytesUsed,
            &slot.descriptorSetCache};
}

// Gives out the slot's main command buffer and not its continuation buffer.
LegacyDrawFrame GfxRenderingAPIVulkan::LegacyHost::CurrentLegacyDrawFrame() {
    const std::uint32_t slot = backend_.frameState_.frameSlot;
    return {backend_.frameSync_.frameCommandBuffers_[slot], &backend_.commonResources_.frameResources_[slot],
            backend_.legacyPipelineLayout_, backend_.renderPass_, &backend_.fallbackTexture_};
}

void GfxRenderingAPIVulkan::LegacyHost::CheckLegacyScreenExtent() {
    FrameState& frameState = backend_.frameState_;
    // Before initialization there is no swapchain extent to compare with.
    if (!frameState.initialized) {
        return;
    }
    // Runs the full surface query, so the extent follows the same rule as the one the swapchain
    // was created with.
    const VkExtent2D extent =
        backend_.swapchain_.Choose(backend_.vulkanDevice_.Surface(), backend_.WindowSize(), frameState.vsync).extent;
    if (extent.width != backend_.swapchain_.Extent().width || extent.height != backend_.swapchain_.Extent().height) {
        // Only marks the swapchain; nothing is rebuilt inside this call.
        frameState.swapchainDirty = true;
    }
}

void GfxRenderingAPIVulkan::WaitForIdle() {
    // Goes first, because vkDeviceWaitIdle must not overlap a present on another thread, and a
    // present still in the worker's list would not be covered by the wait.
    WaitForAllPresents();
    if (device_ != VK_NULL_HANDLE) {
        CheckVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(background)");
    }
}
// Marks the swapchain dirty without first asking whether the surface changed.
void GfxRenderingAPIVulkan::ResumeFromBackground() {
    frameState_.swapchainDirty = true;
}

// Identity 0 means that the view names no scene, and the stored one is kept. With 7 stored, a view
// with 0 or 7 changes nothing, while 9 sets sceneChanged_ and is stored. The first identity after
// 0 is stored without counting as a change.
bool GfxRenderingAPIVulkan::PublishSceneView(const Wexor::TitleSceneViewSubmission& view) {
    if (view.sceneIdentity != 0) {
        // The native display graph restarts its global-illumination history on a new scene.
        if (sceneState_.sceneIdentity_ != 0 && sceneState_.sceneIdentity_ != view.sceneIdentity) {
            sceneState_.sceneChanged_ = true;
        }
        // Stored after the comparison above, which needs the previous identity.
        sceneState_.sceneIdentity_ = view.sceneIdentity;
    }
    Wexor::SceneViewRuntime& scene = Wexor::SceneViewRuntime::Instance();
    // Without a valid camera only the viewport and the frustum planes are published; eye and
    // target are left out.
    if (view.cameraValid) {
        scene.PublishPerspectiveCamera(view.viewportWidth, view.viewportHeight, view.left, view.right, view.bottom,
                                       view.top, view.nearPlane, view.farPlane, view.eye, view.target);
    } else {
        scene.PublishPerspective(view.viewportWidth, view.viewportHeight, view.left, view.right, view.bottom, view.top,
                                 view.nearPlane, view.farPlane);
    }
    return true;
}

}  // namespace Frelk

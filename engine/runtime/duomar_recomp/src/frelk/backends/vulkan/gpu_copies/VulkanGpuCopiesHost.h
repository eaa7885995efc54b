#pragma once
// The backend's answers to the GPU texture copies' host interface (gpu_copies/GpuTextureCopies.h): the frame
// the backend records now, from its frame state, frame sync and slot resources, the eviction of the texture
// cache's entries derived from a surface, and operations the rest of the backend, the draw anchors or the
// tests call too, which forward to the backend's own member of that name.
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/ForwardedImageCapture.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopies.h"

namespace Frelk {

class GfxRenderingAPIVulkan::GpuCopiesHost final : public ForwardedImageCapture<GpuTextureCopyHost> {
public:
    explicit GpuCopiesHost(GfxRenderingAPIVulkan& backend)
        : ForwardedImageCapture(backend.commonResources_), backend_(backend) {}

    void EndNativePicaRenderPass() override { backend_.EndNativePicaRenderPass(); }
    void EndLegacyRenderPassForNativePica() override { backend_.picaSceneSteps_->EndLegacyRenderPassForNativePica(); }
    bool ComposeNativePicaSceneForCopy(NativePicaRenderTarget& target, std::uint64_t drawId,
                                       GpuTextureCopySourceImport& source, std::string* error,
                                       const RendererDuomar::PicaCompositionStageAnchor* anchor) override {
        return backend_.ComposeNativePicaSceneForCopy(target, drawId, source, error, anchor);
    }
    GpuTextureCopyFrame TextureCopyFrame() override {
        const std::uint32_t slot = backend_.frameState_.frameSlot;
        return {backend_.PicaPhysicalMemory(),
                backend_.nativePicaTargets_.nativePicaRenderTargets_,
                backend_.commonResources_.frameResources_[slot].retiredBuffers,
                backend_.frameSync_.frameCommandBuffers_[slot],
                backend_.frameSync_.rawCopyFence_,
                backend_.vulkanDevice_.GraphicsQueue(),
                slot,
                backend_.frameState_.frameNumber,
                backend_.frameState_.frameActive,
                backend_.frameSync_.externalComputeSplit_,
                backend_.displayGraph_.scanoutPresented_};
    }
    void WaitForAllPresents() override { backend_.WaitForAllPresents(); }
    void SubmitFrameCommandBuffer(VkCommandBuffer commandBuffer, VkFence fence, VkSemaphore signalSemaphore,
                                  std::uint64_t signalValue) override {
        backend_.SubmitFrameCommandBuffer(commandBuffer, fence, signalSemaphore, signalValue);
    }
    // A derived texture samples nothing valid once its producer is gone: a later lookup derives it again
    // or falls back to the guest bytes.
    void EvictGpuTextureCopyConsumers(std::uint64_t key) override {
        NativePicaTextureCache& cache = backend_.picaTextureCache_;
        for (auto entry = cache.textureCache_.begin(); entry != cache.textureCache_.end();) {
            const std::vector<std::uint64_t>& keys = entry->second.copySurfaceKeys;
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
                cache.ForgetReplacementResidency(entry->second);
                backend_.DestroyTexture(entry->second);
                entry = cache.textureCache_.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    void RetireNativePicaTexture(TextureRecord& record) override { backend_.RetireNativePicaTexture(record); }
    void DestroyTexture(TextureRecord& record) override { backend_.DestroyTexture(record); }

private:
    GfxRenderingAPIVulkan& backend_;
};

}  // namespace Frelk

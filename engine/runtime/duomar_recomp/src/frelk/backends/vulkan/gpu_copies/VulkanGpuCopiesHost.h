#pragma once
// The backend's answers to the GPU texture copies' host interface (gpu_copies/GpuTextureCopies.h). Every one
// of them is an operation the rest of the backend, the draw anchors or the tests call too, so each answer
// forwards to the backend's own member of that name.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopies.h"

namespace Frelk {

class GfxRenderingAPIVulkan::GpuCopiesHost final : public GpuTextureCopyHost {
public:
    explicit GpuCopiesHost(GfxRenderingAPIVulkan& backend) : backend_(backend) {}

    void EndNativePicaRenderPass() override { backend_.EndNativePicaRenderPass(); }
    void EndLegacyRenderPassForNativePica() override { backend_.EndLegacyRenderPassForNativePica(); }
    bool ComposeNativePicaSceneForCopy(NativePicaRenderTarget& target, std::uint64_t drawId,
                                       GpuTextureCopySourceImport& source, std::string* error,
                                       const RendererDuomar::PicaCompositionStageAnchor* anchor) override {
        return backend_.ComposeNativePicaSceneForCopy(target, drawId, source, error, anchor);
    }
    bool CaptureGpuTextureCopySource(const GpuTextureCopySourceImport& source,
                                     GpuTextureCopySurface& surface) override {
        return backend_.CaptureGpuTextureCopySource(source, surface);
    }
    bool ReadGpuTextureCopyBytes(std::uint64_t key, std::uint32_t address, std::span<std::uint8_t> bytes) override {
        return backend_.ReadGpuTextureCopyBytes(key, address, bytes);
    }
    void FlushGpuTextureCopyPrefix() override { backend_.FlushGpuTextureCopyPrefix(); }
    void RetireGpuTextureCopyProducers(std::uint64_t completed) override {
        backend_.RetireGpuTextureCopyProducers(completed);
    }
    void WaitForAllPresents() override { backend_.WaitForAllPresents(); }
    void SubmitFrameCommandBuffer(VkCommandBuffer commandBuffer, VkFence fence, VkSemaphore signalSemaphore,
                                  std::uint64_t signalValue) override {
        backend_.SubmitFrameCommandBuffer(commandBuffer, fence, signalSemaphore, signalValue);
    }
    std::vector<std::uint8_t> CaptureNativePicaImageBytes(VkImage image, std::uint32_t width, std::uint32_t height,
                                                          std::uint32_t bytesPerTexel, VkImageLayout layout,
                                                          VkPipelineStageFlags stageMask, VkAccessFlags accessMask,
                                                          std::uint32_t level) override {
        return backend_.CaptureNativePicaImageBytes(image, width, height, bytesPerTexel, layout, stageMask, accessMask,
                                                    level);
    }
    void RetireNativePicaTexture(TextureRecord& record) override { backend_.RetireNativePicaTexture(record); }
    void DestroyTexture(TextureRecord& record) override { backend_.DestroyTexture(record); }

private:
    GfxRenderingAPIVulkan& backend_;
};

}  // namespace Frelk

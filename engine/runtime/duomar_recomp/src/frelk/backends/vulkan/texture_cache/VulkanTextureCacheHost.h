#pragma once
// The backend's answers to the texture cache's and its uploads' host interfaces
// (texture_cache/NativePicaTextureCache.h, texture_cache/NativePicaTextureUploads.h). What only they ask (the
// marking of read copy surfaces, the recording and dump of a derived texture, the shadow storage targets and
// the frame the uploads record in) is answered here; the rest forwards to the backend's own operations.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/ForwardedDeviceImages.h"
#include "frelk/backends/vulkan/core/ForwardedImageCapture.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureUploads.h"

namespace Frelk {

class GfxRenderingAPIVulkan::TextureCacheHost final
    : public NativePicaTextureHost,
      public ForwardedImageCapture<ForwardedDeviceImages<NativePicaTextureUploadHost>> {
public:
    explicit TextureCacheHost(GfxRenderingAPIVulkan& backend)
        : ForwardedImageCapture(backend.commonResources_, static_cast<NativePicaDeviceImages&>(backend)),
          backend_(backend) {}

    // The texture cache's lookup (texture_cache/gfx_vulkan_pica_texture_cache.cpp and, for the derived
    // textures, gpu_copies/gfx_vulkan_gpu_copy_derivation.cpp and gfx_vulkan_gpu_copy_encoder.cpp).
    bool BuildGpuTextureCopyDerivation(const RendererDuomar::PicaTextureView& view, std::uint64_t targetNamespace,
                                       GpuTextureCopyDerivation& derivation, GpuTextureCopyFallback* fallback,
                                       std::string* error) const override {
        return backend_.gpuCopies_.BuildGpuTextureCopyDerivation(view, targetNamespace, derivation, fallback, error);
    }
    void MarkGpuTextureCopySurfacesRead(std::span<const std::uint64_t> surfaceKeys, std::uint64_t frameNumber) override;
    // Records the nearest-texel fill of the whole derived texture from the decoded base image; false without
    // an image or a declared extent. A refusal of the derivation pass throws std::runtime_error.
    bool RecordGpuTextureCopyBaseFill(const GpuTextureCopyDerivation& derivation, VkImage baseImage,
                                      TextureRecord& record) override;
    // Records one derivation dispatch per copy region into the record's image, marks the surfaces used and
    // lists them in the record. False when nothing was recorded or a surface vanished; a refusal of the
    // derivation pass throws std::runtime_error.
    bool RecordGpuTextureCopyDerivation(const GpuTextureCopyDerivation& derivation, TextureRecord& record) override;
    // The GPU copies part's dump (gpu_copies/GpuTextureCopies.h), in the current frame.
    void DumpGpuTextureCopyConsumer(VkImage image, std::uint32_t width, std::uint32_t height,
                                    const RendererDuomar::PicaTextureView& view, std::uint64_t producer,
                                    std::uint8_t encoding, bool sceneEffects) override;
    const NativePicaRenderTarget* FindNativePicaShadowStorageTarget(
        const RendererDuomar::PicaTextureView& view) override;

    // The uploads (texture_cache/NativePicaTextureUploads.h).
    // The frame the uploads record in (texture_cache/gfx_vulkan_pica_texture_cache.cpp).
    NativePicaTextureUploadFrame TextureUploadFrame() override;
    void EndNativePicaRenderPass() override { backend_.EndNativePicaRenderPass(); }
    void EndLegacyRenderPassForNativePica() override { backend_.picaSceneSteps_->EndLegacyRenderPassForNativePica(); }
    void RecreateSampler(TextureRecord& record) override { backend_.RecreateSampler(record); }

private:
    GfxRenderingAPIVulkan& backend_;
};

}  // namespace Frelk

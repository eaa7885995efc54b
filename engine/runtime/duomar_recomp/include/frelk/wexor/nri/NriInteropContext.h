#pragma once
// The bridge between the Vulkan renderer and the render interface (NRI) on the same device: it makes an NRI
// device over the renderer's instance, physical device and device, wraps the renderer's command buffers,
// images and buffers on demand (cached by Vulkan handle), creates 2D textures that NRI owns, and records the
// renderer's resource-access transitions as NRI barriers. Every pass reaches NRI only through it and
// through NriInteropAccess.
// Promises: nothing throws; failures answer false, null or nothing and leave the maps as they were; a
// failed barrier batch records nothing. Texture generations start at 1 and never repeat within a context,
// so a cache keyed by VkImage can tell that a reused handle names another texture.
// Refuses: every call without an available device. No locks: callers serialise every use.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frelk/wexor/DlssFeatureKey.h"
#include "frelk/wexor/Upscalers.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/nri/ResourceState.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "frelk/wexor/upscalers/UpscalerContract.h"
#include "platform/nri/NRIDescs.h"

namespace nri {
struct CoreInterface;
struct UpscalerInterface;
}  // namespace nri

namespace Frelk::Wexor {

class RendererValidationTelemetry;
struct DlssModuleDescriptor;
struct NriTemporalUpscaleDispatchDesc;

struct NriOwnedTexture2DDesc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::uint32_t usage = 0;  // Vulkan image-usage bits
    std::uint32_t mipCount = 1;
    std::uint32_t layerCount = 1;
    std::uint32_t sampleCount = VK_SAMPLE_COUNT_1_BIT;
    bool cube = false;
};

// The native objects behind an owned texture; null where the usage asks for no such view.
struct NriOwnedTexture2D {
    VkImage image = VK_NULL_HANDLE;
    VkImageView shaderResourceView = VK_NULL_HANDLE;
    VkImageView storageView = VK_NULL_HANDLE;
    VkImageView colorAttachmentView = VK_NULL_HANDLE;
    VkImageView depthAttachmentView = VK_NULL_HANDLE;
};

struct NriTextureTransitionDesc {
    VkImage image = VK_NULL_HANDLE;
    ResourceTransition transition;
    std::uint32_t mipOffset = 0;
    std::uint32_t mipCount = 0;  // 0: every mip from the offset on
    std::uint32_t extraStagesBefore = nri::Stage::NONE;
};

// The NRI barrier side of an access; any value outside the access table waits for all stages.
nri::AccessLayoutStage NriBarrierState(ResourceAccess access);
// The before side of a barrier with the caller's extra stages merged in.
nri::AccessLayoutStage NriBarrierStateBefore(ResourceAccess access, nri::StageBits extraStages);

class NriInteropContext {
public:
    using RecordedWorkBoundary = std::function<bool()>;

    NriInteropContext();
    ~NriInteropContext();
    NriInteropContext(const NriInteropContext&) = delete;
    NriInteropContext& operator=(const NriInteropContext&) = delete;

    bool Initialize(VkInstance instance, VkPhysicalDevice physicalDevice, VkDevice device,
                    std::uint32_t queueFamilyIndex, bool synchronization2Available, bool dynamicRendering,
                    bool nisAllowed, bool fsrAllowed, RendererValidationTelemetry* telemetry, bool pipelineLibraries);
    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const;
    bool DynamicRenderingAvailable() const;

    bool WrapFrameCommandBuffer(std::uint32_t frameSlot, VkCommandBuffer commandBuffer);
    bool WrapTexture(VkImage image, VkFormat format, VkImageType type, std::uint32_t usage, std::uint32_t width,
                     std::uint32_t height, std::uint32_t mipCount, std::uint32_t layerCount,
                     VkSampleCountFlagBits samples);
    bool WrapBuffer(VkBuffer buffer, std::uint64_t size, void* mappedPointer);
    bool CreateOwnedTexture2D(const NriOwnedTexture2DDesc& desc, NriOwnedTexture2D& texture);
    bool CreateOwnedTexture2D(std::uint32_t width, std::uint32_t height, VkFormat format, NriOwnedTexture2D& texture,
                              std::uint32_t mipCount = 1, bool storage = false);
    bool OwnsTexture(VkImage image) const;
    std::uint64_t TextureGeneration(VkImage image) const;
    void DestroyOwnedTexture(VkImage image);
    void ForgetTexture(VkImage image);
    void ForgetBuffer(VkBuffer buffer);

    void SetRecordedWorkBoundary(RecordedWorkBoundary boundary);
    bool CompleteRecordedWork();

    // The upscalers this device offers, each with the reason when it does not. Dispatches record into the
    // frame slot's wrapped command buffer and answer false, recording nothing, when a provider is
    // unavailable or an argument is unusable. FSR upscalers and DLSS features are cached by key (three at
    // most, one quality and preset); a new one prints its creation line on standard error.
    bool NisAvailable() const;
    bool FsrAvailable() const;
    bool DlssAvailable() const;
    const std::string& NisUnavailableReason() const;
    const std::string& FsrUnavailableReason() const;
    const std::string& DlssUnavailableReason() const;
    bool DispatchNis(std::uint32_t frameSlot, VkImage inputImage, VkFormat inputFormat, std::uint32_t inputWidth,
                     std::uint32_t inputHeight, VkImage outputImage, VkFormat outputFormat, std::uint32_t outputWidth,
                     std::uint32_t outputHeight, UpscalerQuality quality, float sharpness, SceneColorEncoding encoding);
    bool DispatchFsr(const NriTemporalUpscaleDispatchDesc& desc);
    bool DispatchDlss(const NriTemporalUpscaleDispatchDesc& desc);
    // Makes sure a DLSS feature for the key exists (start-up, from the recorded feature list).
    bool PrepareDlss(std::uint32_t frameSlot, const NriDlssFeatureKey& key);
    bool EnsureDlssFeature(std::uint32_t frameSlot, const NriDlssFeatureKey& key);
    // The cached DLSS features in key order, and the cache's generation.
    std::vector<NriDlssFeatureKey> DlssFeatures() const;
    std::uint64_t DlssFeatureGeneration() const;

    // Where the next Initialize takes its upscaler providers from instead of NRI's own table and the
    // installed DLSS module (tests hand in fakes). Null fields keep the default; a non-zero adapter vendor
    // stands in for the physical device's own in the DLSS vendor check, so a fake module can be driven on
    // any adapter.
    struct UpscalerProviders {
        const nri::UpscalerInterface* upscaler = nullptr;
        const DlssModuleDescriptor* dlssModule = nullptr;
        std::uint32_t adapterVendorId = 0;
    };
    void OverrideUpscalerProviders(UpscalerProviders providers);

    // The renderer's pass-shader compiler: the backend configures it at start-up and every NRI pass
    // resolves its shaders through it.
    Renderer::CachedPassShaderCompiler passShaderCompiler;

    struct Impl;

private:
    friend struct NriInteropAccess;
    std::unique_ptr<Impl> impl_;
};

struct NriInteropAccess {
    static nri::Device* Device(NriInteropContext& context);
    static const nri::CoreInterface* Core(NriInteropContext& context);
    static nri::CommandBuffer* CommandBuffer(NriInteropContext& context, std::uint32_t frameSlot);
    static nri::Texture* Texture(NriInteropContext& context, VkImage image);
    static nri::Buffer* Buffer(NriInteropContext& context, VkBuffer buffer);
    static nri::Descriptor* TextureView(NriInteropContext& context, VkImage image, bool storage);
    // The view TextureView gives after WrapTexture (one sample, one layer) succeeds, null where either would
    // fail; an owned draw asks this for every texture slot, so the wrap and the view are found with one
    // look-up.
    static nri::Descriptor* WrappedTextureView(NriInteropContext& context, VkImage image, VkFormat format,
                                               VkImageType type, std::uint32_t usage, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t mipCount, bool storage);
    static nri::Descriptor* ColorAttachmentView(NriInteropContext& context, VkImage image);
    static nri::Descriptor* DepthAttachmentView(NriInteropContext& context, VkImage image);
    static nri::Descriptor* CreateTextureView(NriInteropContext& context, VkImage image, bool storage,
                                              std::uint32_t mipOffset, std::uint32_t mipCount);
    static bool DestroyTextureView(NriInteropContext& context, VkImage image, nri::Descriptor* view);
    // A count that advances whenever the context destroys a texture view it handed out, so never repeats
    // within the context's life and is never 0. A view named under one generation is still the same live
    // object under it: its address cannot have been reused for another view.
    static std::uint64_t TextureViewGeneration(NriInteropContext& context);
    static bool CmdTextureBarrier(NriInteropContext& context, std::uint32_t frameSlot, VkImage image,
                                  const ResourceTransition& transition, std::uint32_t mipOffset = 0,
                                  std::uint32_t mipCount = 0);
    static bool CmdTextureBarriers(NriInteropContext& context, std::uint32_t frameSlot,
                                   const NriTextureTransitionDesc* transitions, std::uint32_t count);
    static bool CmdGlobalBarrier(NriInteropContext& context, std::uint32_t frameSlot, nri::AccessStage before,
                                 nri::AccessStage after);
    static nri::Pipeline* WrapGraphicsPipeline(NriInteropContext& context, VkPipeline pipeline);
    static void DestroyPipelineWrapper(NriInteropContext& context, nri::Pipeline* pipeline);
    static nri::PipelineCache* PipelineCache(NriInteropContext& context);
    static void LendPipelineCache(NriInteropContext& context, nri::PipelineCache* cache);
    static bool CmdSetPipeline(NriInteropContext& context, std::uint32_t frameSlot, nri::Pipeline* pipeline);
};

}  // namespace Frelk::Wexor

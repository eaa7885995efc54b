#pragma once
// The GPU texture copies of the native PICA path: the store of the surfaces copies leave behind
// (GpuTextureCopySurface.h), the raw copy GPU encoder, which turns a render target's colour image into
// PICA framebuffer bytes (PicaFramebufferEncodeShader.h) and copies them into a mapped staging buffer the
// caller reads after waiting for the submission, the submission of texture copies whose source is a
// native render target, and the diagnostic dumps of the first captured and the first derived copy.
//
// The encoder's word image and staging buffer grow to the largest encode seen and are reused for smaller
// ones; the pipeline and its descriptor objects are made once, on the first encode. A replaced image or
// buffer may still be used by a frame in flight, so the part does not destroy it: it waits in Replaced()
// until RetireReplacedRawCopyObjects hands it to the current frame slot. DestroyRawCopyEncodeResources
// (shutdown, the device idle) destroys everything, what still waits included, and may be called again.
//
// Attach gives the device the part works on; until then (and after Detach) every Ensure refuses with its
// message. The submission, the dumps and the surface images also need the passes and the host the
// backend's constructor attaches (GpuTextureCopyPasses) and the frame of each call. Render thread only.
// Refusals of EnsureRawCopyEncodeResources and EnsureRawCopySampler return false with their message;
// failed Vulkan calls and a geometry the shader cannot encode throw std::runtime_error.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/BufferAllocation.h"
#include "frelk/backends/vulkan/NativePicaImageCapture.h"
#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/backends/vulkan/NativePicaTextureCopy.h"
#include "frelk/backends/vulkan/ReadbackBuffer.h"
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopyDerivation.h"
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopySurface.h"
#include "frelk/interfaces/PicaRenderBackend.h"

namespace Frelk::RendererDuomar {
struct PicaCompositionStageAnchor;
}  // namespace Frelk::RendererDuomar

namespace Frelk {

class NativePicaShaderResolution;
class NativePicaTextureCache;
class NativePicaTextureMaker;
struct TextureRecord;

namespace Wexor {
class NriInteropContext;
class NriPicaDisplayCopyPass;
class NriPicaTextureUploadPass;
}  // namespace Wexor

// What the part uses of the device core: given by the backend's Init once the device and the renderer's
// pipeline cache exist.
struct GpuTextureCopyDevice {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    std::uint32_t graphicsQueueFamily = 0;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memoryProperties{};
};

// The raw copy GPU encoder's objects: none until the first encode, then grown and never shrunk.
struct RawCopyEncodeResources {
    VkImage wordImage = VK_NULL_HANDLE;  // R32_UINT, one word per four output bytes
    VkDeviceMemory wordMemory = VK_NULL_HANDLE;
    VkImageView wordView = VK_NULL_HANDLE;
    std::uint64_t wordCapacity = 0;  // bytes
    std::uint32_t wordWidth = 0;     // at most 1024 words
    std::uint32_t wordHeight = 0;
    ReadbackBuffer staging;
    bool stagingCoherent = false;
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
};

// A word image an encode of a larger size replaced.
struct RawCopyWordImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

// What the growth replaced, in the order it was replaced.
struct RawCopyEncodeReplaced {
    std::vector<RawCopyWordImage> wordImages;
    std::vector<ReadbackBuffer> stagingBuffers;
};

struct GpuTextureCopyFrame;

// What the copies need of the backend that owns the frame: the end of its open render passes, the
// composed scene a copy samples, the frame a call runs in, the frame's submission once the present worker
// is idle, synchronous image read-back, the eviction of the cached textures derived from a surface and the
// retirement or destruction of a texture record. The backend implements it; each call answers or throws as
// the backend's own member of that name documents.
class GpuTextureCopyHost : public NativePicaImageCapture {
public:
    virtual ~GpuTextureCopyHost() = default;
    virtual void EndNativePicaRenderPass() = 0;
    virtual void EndLegacyRenderPassForNativePica() = 0;
    virtual bool ComposeNativePicaSceneForCopy(NativePicaRenderTarget& target, std::uint64_t drawId,
                                               GpuTextureCopySourceImport& source, std::string* error,
                                               const RendererDuomar::PicaCompositionStageAnchor* anchor) = 0;
    // The frame the backend records now (its slot's command buffer and retired buffers, whether it is active).
    virtual GpuTextureCopyFrame TextureCopyFrame() = 0;
    virtual void WaitForAllPresents() = 0;
    virtual void SubmitFrameCommandBuffer(VkCommandBuffer commandBuffer, VkFence fence, VkSemaphore signalSemaphore,
                                          std::uint64_t signalValue) = 0;
    // Evicts (and destroys) every cached texture derived from the surface `key`.
    virtual void EvictGpuTextureCopyConsumers(std::uint64_t key) = 0;
    virtual void RetireNativePicaTexture(TextureRecord& record) = 0;
    virtual void DestroyTexture(TextureRecord& record) = 0;
};

// What the submission records with besides the frame and what a copy image is made and released
// through; all of it outlives the part.
struct GpuTextureCopyPasses {
    Wexor::NriInteropContext& interop;
    Wexor::NriPicaDisplayCopyPass& rawCopyCapture;
    Wexor::NriPicaDisplayCopyPass& rawCopyDerivation;
    Wexor::NriPicaTextureUploadPass& textureUploads;
    NativePicaTextureMaker& textureMaker;
    NativePicaTextureCache& textureCache;  // keeps the plain images of restored surfaces
    GpuTextureCopyHost& host;
};

// The frame a call runs in: the guest memory, the native render targets a copy's source and destination
// are checked against, the slot's command buffer and retired buffers, the fence and queue the synchronous
// waits use, and whether the frame's work is still in order (no external compute split, no scanout yet).
struct GpuTextureCopyFrame {
    const RendererDuomar::PicaPhysicalMemoryAccess& memory;
    std::map<NativePicaRenderTargetKey, NativePicaRenderTarget>& targets;
    std::vector<BufferAllocation>& retiredBuffers;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkFence rawCopyFence = VK_NULL_HANDLE;
    VkQueue graphicsQueue = VK_NULL_HANDLE;
    std::uint32_t frameSlot = 0;
    std::uint32_t frameNumber = 0;
    bool frameActive = false;
    bool externalComputeSplit = false;
    bool scanoutPresented = false;
};

class GpuTextureCopies {
public:
    // The encoder's shader is compiled through the renderer's shader resolution (pass pack, SPIR-V
    // cache, shaderc), which outlives the part.
    explicit GpuTextureCopies(NativePicaShaderResolution& shaders) : shaders_(shaders) {}
    GpuTextureCopies(const GpuTextureCopies&) = delete;
    GpuTextureCopies& operator=(const GpuTextureCopies&) = delete;

    void Attach(const GpuTextureCopyDevice& device) { device_ = device; }
    // Forgets the device; the encoder's objects must have been destroyed.
    void Detach() { device_ = {}; }
    // What the submission and the dumps record with; given by the backend's constructor.
    void Attach(const GpuTextureCopyPasses& passes) { passes_.emplace(passes); }

    GpuTextureCopySurfaceStore& Surfaces() { return surfaces_; }
    const GpuTextureCopySurfaceStore& Surfaces() const { return surfaces_; }
    // The frame the host records now; throws std::logic_error before the passes are attached.
    GpuTextureCopyFrame CurrentFrame();

    // The copy surfaces (gfx_vulkan_gpu_copy_surfaces.cpp) and the recording of textures derived from them
    // (gfx_vulkan_gpu_copy_derivation.cpp). Pinning keeps every registered producer a reference names, in any
    // namespace and version, until the next pin list.
    void SetPinnedPicaTextureCopies(std::span<const RendererDuomar::PicaTextureCopyReference> copies) {
        surfaces_.Pin(copies);
    }
    // Publishes a surface that holds an image (key, token, registry entry); see GpuTextureCopySurfaceStore.
    void PublishGpuTextureCopySurface(GpuTextureCopySurface& surface) { surfaces_.Publish(surface); }
    // Captures the import into a new NRI-owned RGBA8 storage texture of its extent through the capture pass,
    // recorded into the frame, and gives it to the surface with the import's extent, encoding and
    // scene-effects flag. False, the surface without image, when the import has no image or extent, the
    // pass is unavailable or refuses, or the texture cannot be made.
    bool CaptureGpuTextureCopySource(const GpuTextureCopySourceImport& source, GpuTextureCopySurface& surface,
                                     const GpuTextureCopyFrame& frame);
    // The guest bytes the surface's copy wrote from `address` on: the first read flushes the prefix of the
    // host's current frame, reads the capture back once and encodes it in the copy's source format. False for
    // an unknown key, a byte outside every span or beyond the encoded bytes (pieces before it stay copied);
    // 0 bytes succeed without encoding.
    bool ReadGpuTextureCopyBytes(std::uint64_t key, std::uint32_t address, std::span<std::uint8_t> bytes);
    // Executes everything the frame recorded so far and waits for it, then goes on recording into the same
    // command buffer; nothing outside a recorded frame. Vulkan failures throw std::runtime_error.
    void FlushGpuTextureCopyPrefix(const GpuTextureCopyFrame& frame);
    // Gives every surface that holds savestate pixels of exactly its internal extent an image made from
    // them (recorded into the current frame); pixels of any other size are dropped.
    void MaterializeRestoredGpuTextureCopyProducers();
    // Destroys the surfaces the GPU finished with by `completed` that nothing holds, pins or keeps as the
    // latest copy of its destination, with every texture derived from them.
    void RetireGpuTextureCopyProducers(std::uint64_t completed);
    // The reset of the native render targets: destroys every surface no reader holds, whatever its serials,
    // and forgets the pins and the latest copies.
    void RetireGpuTextureCopySurfacesForTargetReset();
    // Evicts the textures derived from the surface, releases its images and forgets it; nothing when absent.
    void DestroyGpuTextureCopySurface(std::uint64_t key);
    // Destroys every surface and forgets the pins and the latest copies. While the guest memory's deferred
    // writes do not resolve, throws std::runtime_error "cannot retire GPU copies with unresolved guest
    // bytes" and changes nothing; the shutdown skips that check (the guest is gone by then).
    void DestroyGpuTextureCopySurfaces(const RendererDuomar::PicaPhysicalMemoryAccess& memory,
                                       bool checkDeferredBytes = true);
    // The copy derivation over these surfaces and their registry (GpuTextureCopyDerivation.h).
    bool BuildGpuTextureCopyDerivation(const RendererDuomar::PicaTextureView& view, std::uint64_t targetNamespace,
                                       GpuTextureCopyDerivation& derivation, GpuTextureCopyFallback* fallback,
                                       std::string* error) const;
    // Whether the draw samples the derived texture only inside what its copies own (GpuTextureCopyFootprint.h).
    static bool SampledFootprintInsideOwnedRect(const RendererDuomar::PicaDrawView& drawView,
                                                const TextureRecord& record);

    // Makes the resources ready for an encode of `byteCount` output bytes.
    bool EnsureRawCopyEncodeResources(std::uint32_t byteCount, std::string* error);
    bool EnsureRawCopySampler(std::string* error);
    // A staging buffer of at least `bytes` (the GPU copy dumps read through it too).
    void EnsureRawCopyStaging(std::uint64_t bytes);
    // Records the encode of the colour image (colour-attachment optimal, left so) and the copy of the words
    // into the staging buffer, made visible to the host; true, or throws.
    bool RecordRawCopyEncode(VkCommandBuffer commandBuffer, VkImage image, VkImageView imageView,
                             std::uint32_t internalWidth, std::uint32_t internalHeight, std::uint32_t nativeWidth,
                             std::uint32_t nativeHeight, std::uint32_t format, std::uint32_t byteCount);
    void DestroyRawCopyEncodeResources();

    const RawCopyEncodeResources& RawCopyEncode() const { return rawCopyEncode_; }
    // Hands over what the growth replaced; the part keeps nothing of it.
    RawCopyEncodeReplaced TakeReplaced();
    // Hands what the growth replaced to the frame's slot: the word images through the host's texture
    // retirement, the staging buffers onto the slot's retired buffers.
    void RetireReplacedRawCopyObjects(const GpuTextureCopyFrame& frame);

    // A copy whose source lies in one native render target is captured into a published copy surface and
    // its guest bytes are delivered, lazily through the raw-copy callback or at once through the GPU
    // encoder. Never throws: a refusal or failure answers false with its message; a surface published
    // before a failure stays published.
    bool SubmitNativePicaTextureCopy(const RendererDuomar::PicaDisplayTransferView& view,
                                     const GpuTextureCopyFrame& frame, std::string* error);
    const NativePicaTextureCopyStatistics& TextureCopyStatistics() const { return textureCopyStatistics_; }

    // Drops a surface's image from the capture and derivation passes and releases it: a plain restored
    // image through the texture cache, any other through the NRI interop context; nothing for no image.
    void ReleaseGpuTextureCopyImage(VkImage image);
    // Gives the surface an image made from its restored pixels, of its internal extent (recorded into the
    // current frame); a plain image's record stays with the texture cache until the image is released.
    void MaterializeRestoredGpuTextureCopyImage(GpuTextureCopySurface& surface, std::span<const std::uint8_t> pixels);

    // The diagnostic dumps: the first captured surface and the first derived texture of the process as raw
    // RGBA8 files named after KESTROWE_GPU_COPY_DUMP, each with a line of statistics; nothing when the
    // prefix is empty. Failures are printed, never thrown.
    void DumpGpuTextureCopyCapture(const GpuTextureCopySurface& surface, const GpuTextureCopyFrame& frame);
    void DumpGpuTextureCopyConsumer(VkImage image, std::uint32_t width, std::uint32_t height,
                                    const RendererDuomar::PicaTextureView& view, std::uint64_t producer,
                                    std::uint8_t encoding, bool sceneEffects, const GpuTextureCopyFrame& frame);

private:
    // The steps of SubmitNativePicaTextureCopy; each throws its refusal or failure.
    void RequireNativePicaTextureCopyOrder(const RendererDuomar::PicaDisplayTransferView& view,
                                           const GpuTextureCopyFrame& frame) const;
    NativePicaRenderTarget& FindNativePicaTextureCopyOwner(const RendererDuomar::PicaDisplayTransferView& view,
                                                           const NativePicaTextureCopyGeometry& geometry,
                                                           const GpuTextureCopyFrame& frame);
    void RequireUnaliasedNativePicaTextureCopy(const RendererDuomar::PicaDisplayTransferView& view,
                                               const NativePicaTextureCopyGeometry& geometry,
                                               const GpuTextureCopyFrame& frame) const;
    // The key of the published surface, 0 when nothing could be captured; `composed` names the image the
    // capture sampled.
    std::uint64_t CaptureNativePicaTextureCopy(NativePicaRenderTarget& owner,
                                               const RendererDuomar::PicaDisplayTransferView& view,
                                               const NativePicaTextureCopyGeometry& geometry, VkImage& composed,
                                               const GpuTextureCopyFrame& frame);
    bool DeliverNativePicaTextureCopyLazily(NativePicaRenderTarget& owner,
                                            const RendererDuomar::PicaDisplayTransferView& view,
                                            std::uint64_t surfaceKey, VkImage composed,
                                            const NativePicaTextureCopyGeometry& geometry,
                                            const GpuTextureCopyFrame& frame);
    void DeliverNativePicaTextureCopyEncoded(NativePicaRenderTarget& owner,
                                             const RendererDuomar::PicaDisplayTransferView& view,
                                             std::uint64_t surfaceKey, const NativePicaTextureCopyGeometry& geometry,
                                             const GpuTextureCopyFrame& frame);
    std::vector<std::uint8_t> EncodeNativePicaTextureCopyOnGpu(NativePicaRenderTarget& owner,
                                                               const GpuTextureCopyFrame& frame);
    void VerifyNativePicaTextureCopyEncode(NativePicaRenderTarget& owner, std::span<const std::uint8_t> gpu);
    void ContinueFrameAfterNativePicaTextureCopy(const GpuTextureCopyFrame& frame);
    // Executes the frame recorded so far and waits for the queue, then records on in the same buffer.
    void FlushFrameForGpuTextureCopyDump(const GpuTextureCopyFrame& frame);
    std::vector<std::uint8_t> ReadGpuTextureCopyDumpPixels(VkImage image, std::uint32_t width, std::uint32_t height,
                                                           const GpuTextureCopyFrame& frame);
    // The attached passes; throws std::logic_error before Attach.
    const GpuTextureCopyPasses& Passes() const;

    void EnsureRawCopyWordImage(std::uint32_t width, std::uint32_t height, std::uint64_t capacity);
    bool CreateRawCopyEncodePipeline(std::string* error);
    void DestroyStaging(ReadbackBuffer& staging) const;

    NativePicaShaderResolution& shaders_;
    GpuTextureCopyDevice device_;
    GpuTextureCopySurfaceStore surfaces_;
    RawCopyEncodeResources rawCopyEncode_;
    RawCopyEncodeReplaced replaced_;
    std::optional<GpuTextureCopyPasses> passes_;
    // The texture copy submission's counts and timers.
    NativePicaTextureCopyStatistics textureCopyStatistics_;
};

}  // namespace Frelk

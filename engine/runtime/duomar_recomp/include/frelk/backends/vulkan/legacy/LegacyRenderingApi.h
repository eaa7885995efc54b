#pragma once
// The legacy rendering API's state: its fixed-function and draw uniform state, the programs, textures and
// cached vertex buffers by id, the Shadow 2D targets and the encode pass's saved legacy target; and its
// pipelines: one graphics pipeline per program and fixed-function state (LegacyProgram.h's key), made on
// first need, and the Shadow 2D render pass and depth-encode pipeline, each made once, on first need. The
// backend keeps the frame, the command buffers and the legacy render pass: it records the draws and hands
// the part the pipeline layout and render pass a pipeline is made for, and each call that needs the frame
// what it records in (LegacyRenderingFrame).
//
// Attach gives the device the part works on; Detach forgets it once everything is destroyed. The
// textures, buffers, images and descriptor sets the part makes come through the port LegacyRenderingHost,
// attached with the release queue once, by the backend's constructor. The destroy calls need the device
// idle (or, for one program's pipelines, no frame in flight that uses them) and may be called again.
// Vulkan failures throw std::runtime_error naming the call. Render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>

#include "frelk/backends/vulkan/BufferAllocation.h"
#include "frelk/backends/vulkan/NativePicaDeviceImages.h"
#include "frelk/backends/vulkan/legacy/LegacyProgram.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/interfaces/GfxRenderingTypes.h"

namespace Frelk {

class NativePicaShaderResolution;
class VulkanReleaseQueue;

// Static legacy geometry kept on the GPU: one buffer and content tag per frame slot.
struct CachedVertexBuffer {
    std::array<BufferAllocation, 2> buffers;
    std::array<std::uint64_t, 2> contentTags{};
    std::uint64_t floatCount = 0;
    std::uint64_t triangleCount = 0;
    std::uint32_t lastUsedFrame = 0;
};

// The per-draw block the legacy fragment shaders read (std430, binding 4): 604 bytes of fields and
// padding to 608.
struct DrawUniformState {
    std::array<std::int32_t, 4> textureWidth{};
    std::array<std::int32_t, 4> textureHeight{};
    std::array<std::int32_t, 4> textureFiltering{};
    std::uint32_t frameCount = 0;
    float noiseScale = 1.0f;
    float primDepth = 0.0f;
    std::int32_t fogFlip = 0;
    std::int32_t alphaTestEnabled = 0;
    std::int32_t alphaTestFunction = 1;
    std::int32_t alphaTestReference = 0;
    std::int32_t shadowTextureBias = 0;
    std::int32_t shadowOrthographic = 0;
    std::int32_t shadowInvert = 0;
    std::int32_t reserved = 0;
    std::array<std::uint32_t, 128> fogLut{};
    std::uint32_t padding = 0;
};

// An offscreen framebuffer of the legacy API. Offscreen targets are only Shadow 2D targets: an R32_UINT
// colour image that receivers sample, with a depth attachment for the encode pass.
struct OffscreenFramebufferRecord {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool r32uiTarget = false;
    VkImage colorImage = VK_NULL_HANDLE;
    VkDeviceMemory colorMemory = VK_NULL_HANDLE;
    VkImageView colorView = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;  // nearest, clamped to the edge
    VkImage depthImage = VK_NULL_HANDLE;
    VkDeviceMemory depthMemory = VK_NULL_HANDLE;
    VkImageView depthView = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    bool hasDepth = false;
};

// The legacy viewport, scissor and framebuffer that a Shadow 2D encode pass replaces while it is open.
struct SavedLegacyTarget {
    std::array<float, 6> viewport{};
    bool viewportValid = false;
    VkRect2D scissor{};
    bool scissorValid = false;
    int framebuffer = 0;
};

// The samplers and views bound at bindings 0 to 3 of a legacy draw.
struct TextureDescriptorKey {
    std::array<VkSampler, 4> samplers{};
    std::array<VkImageView, 4> views{};
    auto operator<=>(const TextureDescriptorKey&) const = default;
};

// What the part makes and releases through the backend that owns the device: images with their views,
// immediate command buffers, the texture records' objects, buffers, the frame slot's uniform arena growth
// and its descriptor sets.
class LegacyRenderingHost : public NativePicaDeviceImages {
public:
    virtual VkCommandBuffer BeginImmediateCommands() = 0;
    virtual void EndImmediateCommands(VkCommandBuffer commandBuffer) = 0;
    virtual void TransitionImageLayout(VkImage image, std::uint32_t baseLevel, std::uint32_t levelCount,
                                       VkImageLayout oldLayout, VkImageLayout newLayout) = 0;
    virtual void RecreateSampler(TextureRecord& record) = 0;
    virtual void DestroyTexture(TextureRecord& record) = 0;
    virtual void DestroyBuffer(BufferAllocation& allocation) = 0;
    virtual void EnsureFrameUniformCapacity(VkDeviceSize bytes, VkDeviceSize alignment) = 0;
    virtual VkDescriptorSet AllocateTextureDescriptorSet() = 0;
};

// The frame a call works in: the frame number and state, the current slot's fence, the filtering and
// depth format in force, and the slot's uniform arena and descriptor set cache (null outside a frame).
struct LegacyRenderingFrame {
    std::uint32_t frameNumber = 0;
    bool frameActive = false;
    bool presentPending = false;
    VkFence inFlightFence = VK_NULL_HANDLE;
    FilteringMode textureFilter = FilteringMode::ThreePoint;
    VkDeviceSize storageBufferAlignment = 16;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    BufferAllocation* uniformArena = nullptr;
    std::uint64_t* uniformBytesUsed = nullptr;
    std::map<TextureDescriptorKey, VkDescriptorSet>* descriptorSetCache = nullptr;
};

// What the part uses of the device core: given by the backend's Init once the device and the renderer's
// pipeline cache exist.
struct LegacyRenderingDevice {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
};

class LegacyRenderingApi {
public:
    // The Shadow 2D shaders are compiled through the renderer's shader resolution, which outlives the part.
    explicit LegacyRenderingApi(NativePicaShaderResolution& shaders) : shaders_(shaders) {}
    LegacyRenderingApi(const LegacyRenderingApi&) = delete;
    LegacyRenderingApi& operator=(const LegacyRenderingApi&) = delete;

    void Attach(const LegacyRenderingDevice& device) { device_ = device; }
    void Detach() { device_ = {}; }
    // Needed before a texture, buffer or Shadow 2D target is made or destroyed; both outlive the part.
    void Attach(VulkanReleaseQueue& releaseQueue, LegacyRenderingHost& host) {
        releaseQueue_ = &releaseQueue;
        host_ = &host;
    }

    // The program's pipeline under `key`, made for `layout` and `renderPass` when the key is new.
    VkPipeline GetOrCreatePipeline(const VulkanShaderProgram& program, const PipelineKey& key, VkPipelineLayout layout,
                                   VkRenderPass renderPass);
    // Destroys the pipelines of one program id pair (the pair is being rebuilt).
    void DestroyPipelinesOfProgram(std::uint64_t shaderId0, std::uint64_t shaderId1);
    // Destroys every legacy pipeline (the render pass they were made for is going).
    void DestroyPresentationPipelines();
    std::size_t PipelineCount() const { return legacyPipelines_.size(); }

    // Whether R32_UINT targets can be sampled and rendered to; false without a physical device.
    bool SupportsWexorShadow2dR32uiPipeline() const;
    // The render pass of R32_UINT colour plus a `depthFormat` depth attachment, the colour resting in the
    // shader-read state before and after.
    void CreateWexorShadow2dRenderPass(VkFormat depthFormat);
    // The pipeline that writes (depth24 << 8) | 255 for clip-space triangles of four floats per vertex,
    // with the render pass above; on a failure no pipeline is kept.
    void CreateWexorShadow2dDepthEncodePipeline(VkFormat depthFormat, VkPipelineLayout layout);
    void DestroyWexorShadow2dPipeline();
    void DestroyWexorShadow2dRenderPass();
    VkRenderPass Shadow2dRenderPass() const { return shadow2dRenderPass_; }
    VkPipeline Shadow2dPipeline() const { return shadow2dPipeline_; }

    // The fixed-function and draw uniform state the legacy API's setters change, and its texture and
    // framebuffer ids (the backend's overrides of the same names forward here).
    void SetDepthTestAndMask(bool depth_test, bool depth_mask);
    void SetUseAlpha(bool use_alpha);
    bool SetWexorNativeTransform(const float* matrix);
    bool SetWexorPicaFogShaderParameters(const unsigned int* lut, unsigned long lut_length, bool enabled,
                                         unsigned long long lut_identity);
    bool SetWexorPicaAlphaTestShaderParameters(bool enabled, unsigned int function, unsigned char reference);
    void SetCurrentPrimDepth(float depth);
    unsigned int NewTexture();
    void SelectTexture(int tile, unsigned int texture_id);
    int CreateFramebuffer();

    // A legacy draw goes ahead only inside a frame, on the screen framebuffer, with a program loaded.
    bool LegacyDrawAllowed(bool frameActive) const;
    // Waits for the device and destroys the least recently used cached vertex buffer.
    void EvictCachedVertexBuffer();
    // The records a legacy draw binds at bindings 0 to 3 (`fallback` where the program samples nothing
    // usable), their sizes into the uniform block written to the slot's arena, and the slot's descriptor set
    // of those records and the arena.
    std::array<const TextureRecord*, 4> LegacyDrawTextures(const VulkanShaderProgram& program,
                                                           const TextureRecord& fallback);
    VkDeviceSize WriteDrawUniforms(const LegacyRenderingFrame& frame,
                                   const std::array<const TextureRecord*, 4>& textures);
    VkDescriptorSet LegacyDescriptorSet(const LegacyRenderingFrame& frame,
                                        const std::array<const TextureRecord*, 4>& textures);
    // The record bound to a texture slot (0 to 7), null for another slot or an unknown id.
    TextureRecord* SlotTexture(int slot);
    // Applies the sampler the slot's texture requests unless the applied one already matches.
    void RefreshSampler(TextureRecord& record);
    // Destroys every texture, cached vertex buffer, Shadow 2D target and program, at once.
    void DestroyLegacyDrawState();
    // Destroys the modules of every program and forgets the programs.
    void DestroyPrograms();

    // Shadow 2D targets: the target of framebuffer `id` made again when its size, depth or format differ
    // (waiting for the slot's fence, or the device outside a presented frame); false for a target the
    // device cannot make.
    bool RefreshWexorShadow2dTarget(const LegacyRenderingFrame& frame, int id, unsigned int width, unsigned int height,
                                    unsigned int msaa, bool renderTarget, bool hasDepth);
    // Binds framebuffer `fb_id`'s target for the mode -3 programs at unit 6; false for another unit or a
    // target without its colour view and sampler. The bias, orthographic and invert go into the draw uniform
    // block while a mode -3 program is loaded.
    bool BindWexorShadow2dTexture(int fb_id, unsigned int unit);
    bool SetWexorShadow2dShaderParameters(unsigned int bias, bool orthographic, bool invert);

    LegacyFixedState legacyState_;
    bool srgbOutput_ = false;
    float currentPrimDepth_ = 0.0f;
    bool primDepthSet_ = true;
    std::array<float, 16> nativeTransform_ = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    VulkanShaderProgram* currentProgram_ = nullptr;
    int currentTextureSlot_ = 0;
    std::array<std::uint32_t, 8> boundTextures_{};
    std::uint32_t nextTextureId_ = 1;
    int currentFramebuffer_ = 0;
    float noiseScale_ = 1.0f;
    VkExtent2D requestedScreenSize_{};
    int nextFramebufferId_ = 1;
    std::uint32_t legacyDrawCount_ = 0;
    DrawUniformState drawUniforms_;
    std::uint64_t fogLutTag_ = 0;
    bool fogLutValid_ = false;
    std::unordered_map<std::uint32_t, TextureRecord> textures_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, VulkanShaderProgram> programs_;
    std::unordered_map<std::uint64_t, CachedVertexBuffer> cachedVertexBuffers_;
    std::unordered_map<int, OffscreenFramebufferRecord> framebuffers2d_;
    int boundShadow2dTarget_ = -1;               // none
    TextureRecord shadow2dSampled_;              // the bound target's view, sampler and size for one draw
    std::uint64_t shadow2dTargetRefreshes_ = 0;  // refreshes that waited for the GPU and rebuilt a target
    bool shadow2DEncodeActive_ = false;          // set by the Shadow 2D depth-encode pass
    int shadow2dEncodeTarget_ = -1;              // the framebuffer id the encode pass renders into
    SavedLegacyTarget shadow2dSavedLegacy_;      // while the encode pass is open

private:
    // The Shadow 2D target's objects; the bound target as a binding-3 record of a mode -3 draw throws when
    // none is usable.
    bool CreateWexorShadow2dFramebuffer(OffscreenFramebufferRecord& record, VkFormat depthFormat, std::uint32_t width,
                                        std::uint32_t height, bool hasDepth);
    void DestroyOffscreenFramebuffer(OffscreenFramebufferRecord& record);
    const TextureRecord& BoundWexorShadow2dTarget();
    LegacyRenderingHost& Host();
    VulkanReleaseQueue& Releases();

    NativePicaShaderResolution& shaders_;
    VulkanReleaseQueue* releaseQueue_ = nullptr;
    LegacyRenderingHost* host_ = nullptr;
    LegacyRenderingDevice device_;
    std::map<PipelineKey, VkPipeline> legacyPipelines_;
    VkRenderPass shadow2dRenderPass_ = VK_NULL_HANDLE;
    VkPipeline shadow2dPipeline_ = VK_NULL_HANDLE;
};

}  // namespace Frelk

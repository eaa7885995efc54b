#pragma once
// The interactive grass pass of the scene renderer: once per frame and render target Prepare selects,
// expands and shades the visible blades outside the render pass; DrawPrepared records the blade draws
// inside it. Initialize compiles the blade programs and creates every Vulkan object the pass owns (the
// descriptor layout, pool and sets, the pipeline layout, six blade pipelines over 1, 7 or 8 attachments
// and two depth modes, the blade index buffer) and starts the GPU compactor and selector; it is called at
// renderer start and again, after Shutdown, whenever the scene's sample count changes. A failed
// Initialize leaves the pass shut down with its reason.
//
// Render thread only; no lock of its own.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Frelk {
class VulkanReleaseQueue;
class WexorVulkanGpuProfiler;
}  // namespace Frelk
namespace Frelk::Renderer {
class CachedPassShaderCompiler;
}
namespace Frelk::RendererDuomar {
struct PicaAttachmentRequirements;
struct PicaResolvedDrawStreamView;
}  // namespace Frelk::RendererDuomar
namespace Frelk::Wexor {
struct EffectGeometryProviderPlan;
struct InteractiveGrassSettings;
struct NriDirectionalShadowHistorySnapshot;
struct PicaPerspectiveCameraState;
struct ToonSurfaceParameters;
}  // namespace Frelk::Wexor

namespace Frelk::Wexor {

// What the grass pass is handed to prepare one target, as its test hook sees it.
struct InteractiveGrassPrepareRequest {
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const PicaPerspectiveCameraState* camera = nullptr;
    const InteractiveGrassSettings* settings = nullptr;
    const ToonSurfaceParameters* toon = nullptr;
    const RendererDuomar::PicaResolvedDrawStreamView* drawStream = nullptr;
    std::uint64_t frameSerial = 0;
    std::uint64_t namespaceId = 0;
    std::uint32_t colorAddress = 0;
    std::uint32_t frameSlot = 0;
    const EffectGeometryProviderPlan* plan = nullptr;
    const NriDirectionalShadowHistorySnapshot* shadows = nullptr;
    std::array<float, 2> jitter{};
    bool jitterEnabled = false;
    bool temporalHistoryWanted = false;
    WexorVulkanGpuProfiler* profiler = nullptr;
};

struct InteractiveGrassDrawResult {
    bool drawn = false;
    std::uint32_t blades = 0;
    std::uint32_t motionBlades = 0;
};

class InteractiveGrassPass {
public:
    using PrepareHook = std::function<bool(const InteractiveGrassPrepareRequest&)>;
    using DrawHook = std::function<InteractiveGrassDrawResult(VkCommandBuffer, std::uint32_t, std::uint32_t)>;

    InteractiveGrassPass();
    ~InteractiveGrassPass();
    InteractiveGrassPass(const InteractiveGrassPass&) = delete;
    InteractiveGrassPass& operator=(const InteractiveGrassPass&) = delete;

    // `mainRenderPass` carries the colour attachment alone, `auxiliaryRenderPass` colour and the six
    // guides; both are used only without dynamic rendering. Streaming buffers that grow go through
    // `release` (without one, the device is waited idle first). False with UnavailableReason on failure.
    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, Renderer::CachedPassShaderCompiler& compiler,
                    VkRenderPass mainRenderPass, VkRenderPass auxiliaryRenderPass, VkSampleCountFlagBits samples,
                    bool dynamicRendering, VkFormat depthFormat, VkPipelineCache pipelineCache,
                    VulkanReleaseQueue* release = nullptr);
    // Releases everything Initialize and the frames created; safe at any time, with the device idle.
    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const;

    // Forgets what ties one frame to the next (the selection key, candidates, interaction, motion history,
    // the compactor's bend history and the wind clock), as after a reset of the scene.
    void ResetTemporalState();
    // The placement files' folder; with KESTROWE_GRASS_DISK_CACHE exactly "0" the disk cache stays off.
    void SetCacheDirectory(std::filesystem::path directory);
    // The folder handed to the placement builder (empty with the disk cache off).
    const std::string& CacheDirectory() const { return cacheDirectory_; }

    // Records the work outside the render pass; true when blades can be drawn.
    bool Prepare(VkCommandBuffer commandBuffer, std::uint32_t width, std::uint32_t height,
                 const PicaPerspectiveCameraState& camera, const InteractiveGrassSettings& settings,
                 const ToonSurfaceParameters& toon, RendererDuomar::PicaResolvedDrawStreamView drawStream,
                 std::uint64_t frameSerial, std::uint64_t namespaceId, std::uint32_t colorAddress,
                 std::uint32_t frameSlot, const EffectGeometryProviderPlan& plan,
                 const NriDirectionalShadowHistorySnapshot& shadows, const std::array<float, 2>& jitter,
                 bool jitterEnabled, bool temporalHistoryWanted, WexorVulkanGpuProfiler* profiler);
    // Records what the last Prepare readied into the open native pass, once; true when it recorded draws.
    bool DrawPrepared(VkCommandBuffer commandBuffer, std::uint32_t width, std::uint32_t height,
                      const EffectGeometryProviderPlan& plan,
                      const RendererDuomar::PicaAttachmentRequirements& attachments);
    std::uint32_t LastBladeCount() const { return lastBlades_; }
    std::uint32_t LastMotionBladeCount() const { return lastMotionBlades_; }

    // Seams for the renderer's tests: a set hook answers instead of the pass.
    void SetPrepareForTesting(PrepareHook hook) { prepareHook_ = std::move(hook); }
    void SetDrawForTesting(DrawHook hook) { drawHook_ = std::move(hook); }

    struct Impl;
    Impl& ImplForTesting() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
    std::string cacheDirectory_;
    PrepareHook prepareHook_;
    DrawHook drawHook_;
    bool hookPrepared_ = false;
    std::uint32_t lastBlades_ = 0;
    std::uint32_t lastMotionBlades_ = 0;
};

}  // namespace Frelk::Wexor

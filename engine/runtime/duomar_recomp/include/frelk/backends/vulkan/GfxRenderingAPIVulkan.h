#pragma once
// The Vulkan rendering backend of the renderer host, one per run, over the SDL2 window opened for Vulkan.
// It owns every Vulkan object, the NRI interop context and the effect passes, and releases them in Shutdown.
// The constructor creates nothing on the GPU. Init brings the device up and publishes the graphics
// capabilities; it throws std::runtime_error for a non-Vulkan window, no usable adapter, an invalid adapter
// override or a core object that cannot be made (std::invalid_argument for a bad
// KESTROWE_VULKAN_PRESENT_DISPATCH); a missing optional component is logged and published unavailable, and
// a second Init does nothing. Shutdown is safe before Init, after a throwing Init and twice; the destructor
// calls it. Everything runs on the frame cycle's thread, except the present worker (only with a present
// queue of its own). Every Vulkan failure of the public recording calls throws std::runtime_error naming
// the call. Only the code that creates the backend includes this header: it carries the Vulkan headers.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/display/NativePicaDisplayGraph.h"
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopies.h"
#include "frelk/backends/vulkan/imgui/ImGuiVulkanOverlay.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawAnchors.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/pipelines/NativePicaPipelines.h"
#include "frelk/backends/vulkan/passes/VulkanEffectPasses.h"
#include "frelk/backends/vulkan/NativePicaDeviceImages.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/backends/vulkan/core/VulkanCacheFileStore.h"
#include "frelk/backends/vulkan/core/NativePicaSceneState.h"
#include "frelk/backends/vulkan/core/VulkanCommonResources.h"
#include "frelk/backends/vulkan/core/VulkanDevice.h"
#include "frelk/backends/vulkan/core/VulkanFrameSettings.h"
#include "frelk/backends/vulkan/core/VulkanFrameState.h"
#include "frelk/backends/vulkan/core/VulkanFrameSync.h"
#include "frelk/backends/vulkan/core/VulkanPresentWorker.h"
#include "frelk/backends/vulkan/core/VulkanSwapchain.h"
#include "frelk/backends/vulkan/PresentationApplier.h"
#include "frelk/backends/vulkan/PresentationWindow.h"
#include "frelk/backends/vulkan/RendererCacheFiles.h"
#include "frelk/backends/vulkan/PicaSurfaceCalibrationTrace.h"
#include "frelk/backends/vulkan/RendererValidationTelemetry.h"
#include "frelk/backends/vulkan/diagnostics/VulkanScanoutProbe.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuProfiler.h"
#include "frelk/backends/wexor_vulkan_validation.h"
#include "frelk/backends/vulkan/legacy/LegacyRenderingApi.h"
#include "frelk/backends/vulkan/legacy/LegacyRenderingFront.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"
#include "frelk/backends/vulkan/shaders/PicaStartupPreparation.h"
#include "frelk/backends/vulkan/targets/NativePicaTargets.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureUploads.h"
#include "frelk/interfaces/PicaProgramPreparationBackend.h"
#include "frelk/interfaces/TitleRenderBackend.h"
#include "frelk/wexor/device/VulkanAdapterSelection.h"

namespace Frelk {

class GfxRenderingAPIVulkan : public LegacyRenderingFront,  // the legacy rendering API's calls
                              public Wexor::TitleRenderBackend,
                              public RendererDuomar::PicaProgramPreparationBackend,
                              private NativePicaDeviceImages {  // the image maker the swapchain and hosts share
public:
    // Compiles the effect graph for the frame's feature requests (Wexor::BuildPicaExtensionGraph unless set).
    using EffectGraphBuilder =
        std::function<Wexor::CompiledEffectGraph(const RendererDuomar::PicaAttachmentFeatureRequests&)>;

    // Receives the name of every lifecycle step as Init and Shutdown reach it.
    using LifecycleObserver = std::function<void(std::string_view step)>;

    explicit GfxRenderingAPIVulkan(GfxWindowBackendSDL2* window);
    ~GfxRenderingAPIVulkan() override;
    GfxRenderingAPIVulkan(const GfxRenderingAPIVulkan&) = delete;
    GfxRenderingAPIVulkan& operator=(const GfxRenderingAPIVulkan&) = delete;

    // Lifecycle.
    void Init() override;
    void Shutdown() override;
    void JoinStartupPreparation();
    void SetLifecycleObserver(LifecycleObserver observer) { lifecycleObserver_ = std::move(observer); }

    // Accessors.
    bool HasActiveFrame() const override { return frameState_.frameActive; }
    std::pair<std::uint32_t, std::uint32_t> OverlayOutputSize() const override;
    void SetPresentationSettingsHeld(bool held) override { frameState_.presentationHeld = held; }
    bool PicaSequenceDrawPreparationNeedsFragmentState() const override;
    // Compiles the frame's sequence into the schedule every draw is checked against; a failed publication
    // changes nothing, and a presentation without draws is an empty, consumed schedule.
    bool PublishPicaCompositionSequence(const RendererDuomar::PicaCompositionSequenceView& sequence,
                                        std::string* error) override;
    bool WantsPicaSequenceDrawPreparation(const RendererDuomar::PicaCompositionDrawReference& draw) const override;
    // The draw recorder's sequence preparation (draw/NativePicaSequencePreparation.h).
    bool PreparePicaSequenceDraw(const RendererDuomar::PicaDrawView& draw, std::string* error) override;
    const RendererDuomar::PicaCompositionSchedule& CompositionSchedule() const;
    // The draws skipped for a guest state the path cannot draw, by message, for the run summary.
    const NativePicaDrawSkips& SkippedPicaDraws() const { return drawRecorder_.skippedPicaDraws_; }
    // Consumes the draw's schedule entry and records it. A projected shadow the game shades itself is skipped
    // under per-pixel lighting; a guest state the path cannot draw is skipped and counted (SkippedPicaDraws).
    // False for no open frame, a schedule refusal, a descriptor schema the AOT pack lacks, or own failures.
    bool SubmitPicaDraw(const RendererDuomar::PicaDrawView& draw, std::string* error) override;
    // In a recorded frame: a texture copy, a copy into the output address's display image, or a presentation
    // of that image through the display effect graph. A transfer without a target answers true and is
    // remembered. A guest state the path cannot carry out, or a presentation that shows nothing, is skipped
    // and counted (SkippedPicaDisplayTransfers). False for no open frame, completion id 0 or own failures.
    bool SubmitPicaDisplayTransfer(const RendererDuomar::PicaDisplayTransferView& transfer,
                                   std::string* error) override;
    const NativePicaDrawSkips& SkippedPicaDisplayTransfers() const { return displayGraph_.skippedPicaTransfers_; }
    const NativePicaDrawSubmissionCounts& PicaDrawSubmissionCounts() const { return drawRecorder_.picaDrawCounts_; }
    const NativePicaSurfaceLightingViewCache& SurfaceLightingViewCache() const;
    Wexor::NriDirectionalShadowPass& DirectionalShadowPass() { return effectPasses_.directionalShadows_; }
    // Memory fills and target clears in the current frame: the targets part's (targets/NativePicaTargets.h).
    bool SubmitPicaMemoryFill(const RendererDuomar::PicaMemoryFillView& fill, std::string* error) override;
    bool ClearPicaRenderTarget(unsigned long long viewId, unsigned int colorAddress, std::string* error) override;
    std::span<const RendererDuomar::PicaMemoryFillView> PendingPicaMemoryFills() const;
    const NativePicaMemoryFillCounts& PicaMemoryFillCounts() const { return nativePicaTargets_.memoryFillCounts_; }
    const NativePicaDrawSkips& SkippedPicaMemoryFills() const { return nativePicaTargets_.skippedPicaMemoryFills_; }
    // The geometry registry every native PICA draw resolves its geometry through (2048 entries).
    Wexor::PicaGeometryRegistry& GeometryRegistry() { return sceneState_.geometryRegistry_; }
    void SetNativePicaGeometryCacheEnabled(bool) override {}

    // GPU copy surfaces in the host's current frame: the GPU copies part's (gpu_copies/GpuTextureCopies.h).
    bool SetPinnedPicaTextureCopies(std::span<const RendererDuomar::PicaTextureCopyReference> copies,
                                    std::string* error) override;
    void PublishGpuTextureCopySurface(GpuTextureCopySurface& surface);
    bool CaptureGpuTextureCopySource(const GpuTextureCopySourceImport& source, GpuTextureCopySurface& surface);
    bool ReadGpuTextureCopyBytes(std::uint64_t key, std::uint32_t address, std::span<std::uint8_t> bytes);
    void FlushGpuTextureCopyPrefix();
    void MaterializeRestoredGpuTextureCopyProducers();
    void RetireGpuTextureCopyProducers(std::uint64_t completed);
    void RetireGpuTextureCopySurfacesForTargetReset();
    void DestroyGpuTextureCopySurface(std::uint64_t key);
    void DestroyGpuTextureCopySurfaces(bool checkDeferredBytes = true);
    // The targets part's answer (targets/NativePicaTargets.h).
    bool NativePicaSceneFullyResolvedForTarget(std::uint64_t targetNamespace, std::uint32_t address) const;
    const GpuTextureCopySurfaceStore& GpuTextureCopies() const { return gpuCopies_.Surfaces(); }
    bool BuildGpuTextureCopyDerivation(const RendererDuomar::PicaTextureView& view, std::uint64_t targetNamespace,
                                       GpuTextureCopyDerivation& derivation, GpuTextureCopyFallback* fallback,
                                       std::string* error) const;
    bool SubmitNativePicaTextureCopy(const RendererDuomar::PicaDisplayTransferView& view, std::string* error);
    const NativePicaTextureCopyStatistics& TextureCopyStatistics() const { return gpuCopies_.TextureCopyStatistics(); }
    // The image a copy of the target's scene up to draw `drawId` samples, in `source` (reset first): the
    // target's colour (colour-attachment state) or the composition canvas (shader-read state). A given pre-UI
    // anchor must be the schedule's for that draw and reached. False on any failure, `source` then empty.
    bool ComposeNativePicaSceneForCopy(NativePicaRenderTarget& target, std::uint64_t drawId,
                                       GpuTextureCopySourceImport& source, std::string* error,
                                       const RendererDuomar::PicaCompositionStageAnchor* anchor = nullptr);
    void DumpGpuTextureCopyCapture(const GpuTextureCopySurface& surface);

    // What the bring-up chose, for diagnostics and the tests.
    VkDevice Device() const { return device_; }
    std::uint32_t VendorId() const { return vulkanDevice_.Choice().vendorId; }
    Wexor::ShaderPreparationMode PreparationMode() const { return shaderPreparationMode_; }
    const RendererDuomar::PicaPreparationQueue* PreparationQueue() const;
    const WexorVulkanDiagnostics& Diagnostics() const { return diagnostics_; }
    // The scene frames the frame start begins: what the frame drew, and the prepared shadow casters.
    Wexor::PicaSceneFrame& MainSceneFrame() { return sceneState_.mainSceneFrame_; }
    Wexor::PicaSceneFrame& CasterSceneFrame() { return sceneState_.casterSceneFrame_; }
    // The published view of the main scene frame.
    Wexor::NativeSceneView& MainSceneView() { return sceneState_.mainSceneView_; }
    // The frame serial of the last draw with water bodies, and the draws whose water measurement was declined
    // (a fan, an unknown topology, a geometry the registry cannot prepare; the draws themselves go on).
    std::uint64_t LastWaterFrame() const { return drawRecorder_.water_.lastWaterFrame_; }
    std::uint64_t DeclinedWaterMeasurements() const { return drawRecorder_.water_.declinedWaterMeasurements_; }
    // The publication of the main scene frame to the effect graph.
    Wexor::PicaScenePublicationAdapter& ScenePublication() { return sceneState_.scenePublication_; }
    Wexor::SceneSurfaceRegistry& SceneSurfaces() { return effectPasses_.sceneSurfaces_; }
    Wexor::ResourceStateTracker& ResourceStates() { return effectPasses_.resourceStates_; }
    std::uint64_t SceneIdentity() const { return sceneState_.sceneIdentity_; }
    bool SceneChanged() const { return sceneState_.sceneChanged_; }

    // The frame cycle of the renderer host's API (its legacy calls are the front's) and a texture's GUI handle.
    void OnResize() override;
    void StartFrame() override;
    void EndFrame() override;
    void FinishRender() override;
    void WaitForIdle() override;
    void ResumeFromBackground() override;
    void* GetTextureById(int id) override;

    // The rendered, unpresented swapchain image, 4 bytes a pixel, top row first (bgra: the order); or empty.
    std::vector<std::uint8_t> ReadSwapchainRgba8(std::uint32_t* width, std::uint32_t* height, bool* bgra);

    // The GUI host's Dear ImGui calls; up on first use, down with the swapchain's resources until used again.
    bool InitImGuiBackend();
    bool ImGuiBackendInitialized() const { return imguiOverlay_.Up(); }
    void NewImGuiFrame();
    void RenderImGuiDrawData(ImDrawData* drawData);
    void ShutdownImGuiBackend();

    // Shader modules (SPIR-V must start with its magic), compiled or resolved by the shader resolution
    // (shaders/NativePicaShaderResolution.h).
    std::vector<std::uint32_t> CompileShaderSpirv(const std::string& glsl, bool vertex, const char* name);
    VkShaderModule CreateShaderModuleFromSpirv(std::span<const std::uint32_t> words);
    VkShaderModule CompileShaderModule(const std::string& glsl, bool vertex, const char* name,
                                       std::vector<std::uint32_t>* spirvOut = nullptr);
    std::vector<std::uint32_t> ResolveNativePicaShaderSpirv(std::string_view source, Wexor::PicaAotShaderStage stage,
                                                            bool vertex, const char* name);
    // Programs, pipelines and draw shader phases: the pipelines part's (pipelines/NativePicaPipelines.h), over
    // this backend's frame, settings, preparation queue and mode.
    void PrepareNativePicaProgram(NativePicaProgramPreparation& preparation);
    bool AdoptNativePicaProgram(NativePicaShaderProgram& program, bool wait);
    void EnsureNativePicaVulkanShaderModules(const RendererDuomar::PicaDrawView& view,
                                             NativePicaShaderProgram& program);
    const RendererDuomar::PicaDevicePipelineRecord* GetOrCreateNativePicaPipeline(
        const RendererDuomar::PicaDrawView& view, NativePicaShaderProgram& program, bool writesReactiveMask,
        Wexor::PicaShaderDomain domain, std::uint32_t requestedFeatures, std::uint32_t appliedFeatures, bool recorded,
        bool outlineOcclusionOnly, bool vulkanRequired, NativePicaPipelineAcquisition acquisition, bool* pending);
    NativePicaDrawShaders ResolveNativePicaDrawShaders(const RendererDuomar::PicaDrawView& view,
                                                       const NativePicaDrawShaderInputs& inputs);
    NativePicaDrawPipeline SelectNativePicaDrawPipeline(const RendererDuomar::PicaDrawView& view,
                                                        const NativePicaDrawShaders& shaders,
                                                        const NativePicaDrawShaderInputs& inputs);
    const NativePicaDrawProgramCounters& DrawProgramCounters() const { return picaPipelines_.drawProgramCounters_; }
    // Traces one recorded draw (null `surfaceUniforms`: no surface lighting block) when the frame is traced;
    // the finish writes a traced frame's lines to standard error in one write.
    void TraceSurfaceCalibrationDraw(const RendererDuomar::PicaDrawView& view,
                                     const Wexor::PicaShaderPipelineResult& result,
                                     const RendererDuomar::PicaSurfaceLightingUniforms* surfaceUniforms, bool candidate,
                                     bool authoredAppearance, bool isolated, bool perspective, bool uber);
    void FinishSurfaceCalibrationTrace();
    const RendererDuomar::PicaSurfaceCalibrationTrace& SurfaceCalibrationTrace() const;

    // Title side.
    bool PrepareOverlay(std::string* error) override;
    bool ApplyPresentationSettings(const Wexor::TitlePresentationSettingsView& settings, std::string* error) override;
    bool PublishSceneView(const Wexor::TitleSceneViewSubmission& view) override;
    bool ResetTitleState(std::string* error) override;

    // Start-up program preparation.
    void PrepareNativePicaPrograms(std::span<const RendererDuomar::PicaVertexArtifact> programs) override;
    bool UsesAlwaysAvailablePrograms() const override;
    void RegisterTitlePassPrograms(std::span<const Renderer::PassShaderArtifact> programs) override;
    RendererDuomar::PicaPreparationStatus PreparationStatus() const override;

    // Buffers, frame slots and immediate commands of both paths (core/VulkanCommonResources.h).
    BufferAllocation CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties,
                                  bool map);
    void DestroyBuffer(BufferAllocation& allocation) { commonResources_.DestroyBuffer(allocation); }
    void EnsureFrameUniformCapacity(VkDeviceSize bytes, VkDeviceSize alignment);
    void RecycleFrameResources(std::uint32_t slot) { commonResources_.RecycleFrameResources(slot); }
    VkCommandBuffer BeginImmediateCommands() { return commonResources_.BeginImmediateCommands(); }
    void EndImmediateCommands(VkCommandBuffer commandBuffer) { commonResources_.EndImmediateCommands(commandBuffer); }
    void TransitionImageLayout(VkImage image, std::uint32_t baseLevel, std::uint32_t levelCount,
                               VkImageLayout oldLayout, VkImageLayout newLayout);
    void CopyBufferToImage(VkBuffer buffer, VkImage image, std::uint32_t width, std::uint32_t height,
                           std::uint32_t level);
    void CreateTextureImage(TextureRecord& record, const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height);
    void UploadTextureLevel(TextureRecord& record, std::uint32_t level, const std::uint8_t* rgba, std::uint32_t width,
                            std::uint32_t height);
    void RecreateSampler(TextureRecord& record);
    void DestroyTexture(TextureRecord& record);
    // Texture images and uploads in the current frame (texture_cache/NativePicaTextureUploads.h).
    void CreateNativePicaTextureStorage(TextureRecord& record, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t levels, VkFormat format, bool storage);
    void CreateNativePicaTextureImage(TextureRecord& record, std::span<const std::uint8_t> texels, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t levels, VkFormat format, bool storage);
    void UploadNativePicaTextureRows(TextureRecord& record, std::span<const std::uint8_t> texels, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t level, std::uint32_t levelCount,
                                     VkFormat format, std::uint32_t firstRow, std::uint32_t rowCount);
    VkDescriptorSet AllocateTextureDescriptorSet();
    VkDescriptorSet AllocateFrameDescriptorSet(VkDescriptorSetLayout layout, const char* what);
    // The current frame slot's draw and scanout descriptor sets.
    VkDescriptorSet AllocateNativePicaDescriptorSet();
    VkDescriptorSet AllocateNativePicaScanoutDescriptorSet();
    FrameResources& FrameSlotResources(std::uint32_t slot) { return commonResources_.frameResources_[slot]; }
    const TextureRecord& FallbackTexture() const { return fallbackTexture_; }
    const TextureRecord& GeometryGuideFallback() const { return geometryGuideFallback_; }

    // A draw's textures, lighting tables and materials in the current frame: the texture cache's
    // (texture_cache/NativePicaTextureCache.h); a material replacing the active one resets the temporal history.
    TextureRecord* GetOrCreateNativePicaTexture(const RendererDuomar::PicaTextureView& view, std::string* error,
                                                std::uint64_t replacementGeneration, std::uint64_t drawNamespace,
                                                const std::uint64_t* contentHash);
    const NativePicaTextureStatistics& TextureStatistics() const { return picaTextureCache_.textureStatistics_; }
    TextureRecord* GetOrCreateNativePicaLightingLut(const RendererDuomar::PicaLightingLutView& view,
                                                    std::string* error);
    NativePicaMaterialBundle* GetOrCreateNativePicaMaterial(
        const std::shared_ptr<const ::Wexor::Renderer::VavarePbrMaterial>& material);

    // Swapchain, frame synchronisation and presentation.
    std::uint32_t FindMemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags required) const;
    std::uint32_t FindReadbackMemoryType(std::uint32_t typeBits) const;
    ReadbackBuffer CreateReadbackBuffer(VkDeviceSize size, bool* coherent);
    void DestroyReadbackBuffer(ReadbackBuffer& buffer);

    // Synchronous image transfers (core/VulkanCommonResources.h).
    std::vector<std::uint8_t> CaptureNativePicaImageBytes(VkImage image, std::uint32_t width, std::uint32_t height,
                                                          std::uint32_t bytesPerTexel, VkImageLayout layout,
                                                          VkPipelineStageFlags stageMask, VkAccessFlags accessMask,
                                                          std::uint32_t level);
    void RestoreNativePicaImageBytes(VkImage image, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t bytesPerTexel, std::span<const std::uint8_t> bytes,
                                     VkImageLayout oldLayout, VkPipelineStageFlags srcStageMask,
                                     VkAccessFlags srcAccessMask, VkImageLayout newLayout,
                                     VkPipelineStageFlags dstStageMask, VkAccessFlags dstAccessMask);
    void ClearNativePicaColorImage(VkImage image, const VkClearColorValue& clearValue, VkImageLayout layout,
                                   VkPipelineStageFlags stageMask, VkAccessFlags accessMask);
    void CaptureNativePicaDepthStencilImage(VkImage image, std::uint32_t width, std::uint32_t height,
                                            std::vector<float>& outDepth, std::vector<std::uint8_t>& outStencil);
    void RestoreNativePicaDepthStencilImage(VkImage image, std::uint32_t width, std::uint32_t height,
                                            std::span<const float> depth, std::span<const std::uint8_t> stencil);
    void RecreateSwapchain();
    bool SwapchainSurfaceChanged() const;
    void SubmitFrameCommandBuffer(VkCommandBuffer commandBuffer, VkFence fence, VkSemaphore signalSemaphore,
                                  std::uint64_t signalValue);
    VkCommandBuffer SplitFrameForExternalCompute(VkSemaphore semaphore, std::uint64_t prefixValue,
                                                 std::uint64_t continuationValue);
    // Presents the acquired image; true only for a successful NRI present.
    bool PresentFrame();
    void WaitForFramePresent(std::uint32_t slot);
    void WaitForAllPresents();
    // Throws the failure a queued present stored, if any ("asynchronous vkQueuePresentKHR").
    void ThrowDeferredPresentError();
    void BeginRenderPassIfNeeded();
    void ApplyDynamicViewportAndScissor();
    FrameState& Frame() { return frameState_; }
    const FrameEffectsState& FrameEffects() const { return frameSettings_.frameEffects_; }
    // A completion queued in a frame is handed out once the GPU finished that frame (next start on its slot).
    bool QueuePicaCompletion(unsigned long long completion, std::string* error) override;
    std::vector<unsigned long long> TakePicaCompletions() override;
    // Savestates, at an idle frame boundary: the reset a load runs first (keeps decoded textures, lighting
    // tables, materials and pipelines) and the texture cache's capture and all-or-nothing restore.
    bool ResetPicaState(std::string* error) override;
    bool CapturePicaTextureCache(std::vector<RendererDuomar::PicaTextureCacheEntrySnapshot>& entries,
                                 std::string* error) override;
    bool RestorePicaTextureCache(std::span<const RendererDuomar::PicaTextureCacheEntrySnapshot> entries,
                                 std::string* error) override;
    // Targets' colour, depth and stencil at the guest's size, restored at the scale in force (or an
    // internal-size list's own scale).
    bool CapturePicaColorTargets(std::vector<RendererDuomar::PicaRenderTargetColorSnapshot>& targets,
                                 std::string* error) override;
    bool RestorePicaColorTargets(std::span<const RendererDuomar::PicaRenderTargetColorSnapshot> targets,
                                 std::string* error) override;
    // Display images at the guest's size with their depth associations and the last scanout; restored after
    // the colour targets, all or none.
    bool CapturePicaPresentationState(RendererDuomar::PicaPresentationStateSnapshot& snapshot,
                                      std::string* error) override;
    bool RestorePicaPresentationState(const RendererDuomar::PicaPresentationStateSnapshot& snapshot,
                                      std::string* error) override;

private:
    friend struct VulkanBackendProbe;  // the tests' view of the frame and present state

    // Steps of the frame cycle, caches, shaders and native layers; each does nothing until its layer is built.
    void ConfigureNativePicaAotShaders();
    void FinishNativePicaAotShaders();
    void StorePipelineCache();
    void CreateCommandResources();
    void CreateSyncObjects();
    void CreateSwapchainResources();
    void DestroySwapchainResources();
    VkImage CreateDeviceImage(const VkImageCreateInfo& info, VkDeviceMemory* memory, const char* what) override;
    VkImageView CreateImageView(VkImage image, VkFormat format, VkImageAspectFlags aspect, std::uint32_t levels,
                                const char* what) override;
    void StartPresentWorker();
    void StopPresentWorker();
    VkExtent2D WindowSize() const;
    void ReleaseGuiTexture(TextureRecord& record);
    ImGuiVulkanOverlayTarget ImGuiOverlayTarget() const;
    void CreateShaderResources();
    void CreateNativePicaShaderResources();
    void CreateFallbackTexture();
    void DestroyGraphicsPipelines();
    void DestroyNativePicaGeometryResources();
    void PaintNativePicaPictureBars(NativePicaRenderTarget& target, std::span<const NativePicaRect> bars);
    void DestroyNativePicaShaderResources();

    void Step(std::string_view name) const;

    // Frame cycle steps.
    void PublishDisplayMetrics(Wexor::GraphicsSettingsRuntime& runtime);
    void EnforceTextureBudget();
    void ApplyAutomaticGrassRules(Wexor::GraphicsSettingsRuntime& runtime);

    // The scene and texture operations the frame cycle calls (their steps are the scene steps object's).
    void ApplyNativePicaSampleCount(std::uint32_t samples);
    void ApplyInternalResolutionScale(float scale);
    void ResetNativePicaRenderTargets(bool recreate);
    void PrewarmNativePicaPipelines();
    void ForgetNativePicaEffectNriTextures();  // the NRI wrappers of the motion vector pass's images
    // A record with GPU objects goes whole to the slot's deferred destruction; it is reset either way.
    void RetireNativePicaTexture(TextureRecord& record);
    void EndNativePicaRenderPass();

    // Render targets: key, extent and frame from here, the rest from the targets part; failures throw.
    NativePicaRenderTarget& GetOrCreateNativePicaRenderTarget(const RendererDuomar::PicaDrawView& view,
                                                              std::uint32_t width, std::uint32_t height);
    std::optional<Wexor::PicaPerspectiveCameraState> SamplePerspective(const NativePicaRenderTarget* target) const;
    std::uint8_t ActivePicaAttachmentRequirements() const;
    void BeginNativePicaRenderPass(NativePicaRenderTarget& target);
    static void CheckNativeVk(VkResult result, const char* what);

    // The swapchain side of a display change.
    class SwapchainPresentation;
    // The backend's answers to its parts' host interfaces, one object per part (or group) served.
    class TargetsHost;       // what the targets ask (targets/VulkanTargetsHost.h)
    class TextureCacheHost;  // what the texture cache and its uploads ask (texture_cache/VulkanTextureCacheHost.h)
    class GpuCopiesHost;     // what the GPU texture copies ask (gpu_copies/VulkanGpuCopiesHost.h)
    class DisplayGraphHost;  // what the display graph asks (display/VulkanDisplayGraphHost.h)
    class LegacyHost;        // what the legacy part and the legacy front ask (legacy/VulkanLegacyHost.h)
    class DrawRecorderHost;  // what the draw recorder's phases ask (draw/VulkanDrawRecorderHost.h)
    class DrawAnchorsHost;   // what the anchors part asks (draw/VulkanDrawAnchorsHost.h)
    struct HostObjects;      // the seven host objects above, as one record (core/VulkanHostObjects.h)
    class FrameCycleSteps;   // the frame cycle's steps (core/VulkanFrameCycleSteps.h)
    class LifecycleSteps;    // the bring-up's and shutdown's steps (core/VulkanLifecycleSteps.h)
    class PicaSceneSteps;    // the native PICA scene operations' steps (core/VulkanPicaSceneSteps.h)
    PresentationWindow& PresentationWindowPort();

    GfxWindowBackendSDL2* window_;

    // The instance, surface, adapter, device and queues (core/VulkanDevice.h); binds the release queue below.
    VulkanDevice vulkanDevice_;
    const VkDevice& device_ = vulkanDevice_.Handle();  // the part's handle, under the recording paths' name
    // Where every object of the device goes; outlives every owner that hands it handles (declared after it).
    VulkanReleaseQueue releaseQueue_;
    // Settled once the pipeline bridge says what it can own.
    Wexor::ShaderPreparationMode shaderPreparationMode_ = Wexor::ShaderPreparationMode::Sync;
    NativePicaRunTotals nativePicaTotals_;  // printed at shutdown
    FrameState frameState_;

    // The presentable images, framebuffers and fences (core/VulkanSwapchain.h), and the legacy render passes
    // the framebuffers are made for.
    VulkanSwapchain swapchain_;
    VkRenderPass renderPass_ = VK_NULL_HANDLE;
    VkRenderPass overlayRenderPass_ = VK_NULL_HANDLE;
    bool nriPresentationActive_ = false;      // NRI owns the swapchain (never in this build)
    std::function<VkExtent2D()> windowSize_;  // the window's size; the SDL window's unless replaced

    VulkanFrameSync frameSync_;        // the frame slots' command buffers, fences and semaphores
    NativePicaSceneState sceneState_;  // the scene the frames draw (core/NativePicaSceneState.h)
    std::array<std::uint32_t, 2> submittedFrameNumber_{};
    VulkanPresentWorker presentWorker_;  // its queue mutex also guards image acquisition
    VulkanCommonResources commonResources_;
    VkDescriptorSetLayout legacyDescriptorSetLayout_ = VK_NULL_HANDLE;  // made with the shader resources
    VkPipelineLayout legacyPipelineLayout_ = VK_NULL_HANDLE;
    TextureRecord fallbackTexture_;
    TextureRecord geometryGuideFallback_;
    std::vector<VkSampler> retiredSamplers_;

    ImGuiVulkanOverlay imguiOverlay_;
    RendererDuomar::PicaSurfaceCalibrationTrace surfaceCalibrationTrace_;
    VulkanFrameSettings frameSettings_;  // the settings and decisions the frame start took
    bool overlayPassOpen_ = false;       // the open legacy pass is the overlay render pass

    // The display value in force and the window seam display changes go through (the SDL window's unless set).
    PresentationApplier presentation_;
    std::unique_ptr<PresentationWindow> presentationWindow_;
    WexorVulkanDiagnostics diagnostics_;
    Wexor::RendererValidationTelemetry validationTelemetry_;
    WexorVulkanValidation validation_;
    WexorVulkanGpuProfiler gpuProfiler_;
    VulkanScanoutProbe scanoutProbe_;

    // The host and steps objects, made first in the constructor; declared before the parts so that they
    // outlive the parts they serve.
    std::unique_ptr<HostObjects> hosts_;
    std::unique_ptr<FrameCycleSteps> frameCycleSteps_;
    std::unique_ptr<LifecycleSteps> lifecycleSteps_;
    std::unique_ptr<PicaSceneSteps> picaSceneSteps_;

    // The two parts after it compile their shaders through the shader resolution.
    NativePicaShaderResolution shaderResolution_;
    Frelk::GpuTextureCopies gpuCopies_;
    LegacyRenderingApi legacyApi_;

    RendererDuomar::PicaStartupPreparationState startupPreparation_;  // progress, threads and queue
    // Stands in for vkAllocateMemory of device images when set (tests inject allocation failures).
    std::function<VkResult(const VkMemoryAllocateInfo&, VkDeviceMemory*)> imageMemoryAllocator_;

    // The NRI interop context, the effect passes and the effect graph's state; the parts below are made over
    // its passes and released through the members above (the constructor gives each its references).
    VulkanEffectPasses effectPasses_;
    NativePicaTextureUploads picaTextureUploads_;
    NativePicaTextureCache picaTextureCache_;
    NativePicaDisplayGraph displayGraph_;
    NativePicaPipelines picaPipelines_;
    NativePicaTargets nativePicaTargets_;
    NativePicaDrawRecorder drawRecorder_;
    VulkanCacheFileStore cacheFiles_;    // the pipeline cache, the cache files and the DLSS feature record
    NativePicaDrawAnchors drawAnchors_;  // the work at the draws' anchors and the targets' ends

    LifecycleObserver lifecycleObserver_;
};

}  // namespace Frelk

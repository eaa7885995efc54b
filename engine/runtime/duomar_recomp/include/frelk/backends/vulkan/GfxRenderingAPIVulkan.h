#pragma once
// The Vulkan rendering backend of the renderer host: one object per run, created by the engine window
// over the SDL2 window backend opened for Vulkan. It owns every Vulkan object of the renderer, the NRI
// interop context and the effect passes, and it alone releases them, in Shutdown.
//
// Lifecycle: the constructor creates nothing on the GPU. Init brings the device up and publishes the
// graphics capabilities; it throws std::runtime_error when the window is not a Vulkan window, when no
// usable adapter exists or the adapter override is invalid, or when a core Vulkan object cannot be
// created (and std::invalid_argument for a bad KESTROWE_VULKAN_PRESENT_DISPATCH); a second Init does
// nothing. A component that may be missing never fails Init: it logs why and is published unavailable.
// Shutdown releases everything in reverse dependency order; it is safe before Init, after a throwing
// Init (it releases what was created) and twice. The destructor calls Shutdown.
//
// Threads: everything runs on the thread that drives the frame cycle, except the present worker, which
// exists only when the device has a present queue of its own and takes the queued presents off that
// thread. The common resources and frame submission are public for the renderer layers that record on
// the backend's command buffers; every Vulkan failure in them throws std::runtime_error naming the call.
//
// Only the code that creates the backend includes this header: it carries the Vulkan headers.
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
#include "frelk/backends/vulkan/PicaPreparationQueue.h"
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
    // Compiles the effect graph for the frame's feature requests; Wexor::BuildPicaExtensionGraph unless
    // replaced.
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
    // Composition sequences (draw/gfx_vulkan_pica_draw_sequences.cpp): publishing compiles the frame's sequence
    // into the one schedule every draw is checked against and rebuilds the per-sequence state; a failed
    // publication changes nothing. A presentation without draws is taken as an empty, consumed schedule.
    bool PublishPicaCompositionSequence(const RendererDuomar::PicaCompositionSequenceView& sequence,
                                        std::string* error) override;
    bool WantsPicaSequenceDrawPreparation(const RendererDuomar::PicaCompositionDrawReference& draw) const override;
    // Sequence-draw preparation: the draw recorder's part (draw/NativePicaSequencePreparation.h).
    bool PreparePicaSequenceDraw(const RendererDuomar::PicaDrawView& draw, std::string* error) override;
    const RendererDuomar::PicaCompositionSchedule& CompositionSchedule() const;
    // The draws skipped for a guest state the path cannot draw, by message, for the run summary.
    const NativePicaDrawSkips& SkippedPicaDraws() const { return drawRecorder_.skippedPicaDraws_; }
    // Native PICA draw submission (draw/gfx_vulkan_pica_draw.cpp): checks the draw against the frame and the
    // schedule, consumes its schedule entry, then runs the phases of a recorded draw. A draw the game shades
    // itself as a projected shadow is skipped under per-pixel lighting; a guest state the path cannot draw
    // is skipped and counted (SkippedPicaDraws). False for no open frame, a schedule refusal, a descriptor
    // schema the AOT pack does not hold, and failures of the renderer's own layers.
    bool SubmitPicaDraw(const RendererDuomar::PicaDrawView& draw, std::string* error) override;
    // Display transfers (gfx_vulkan_pica_display_transfer.cpp), inside a recorded frame: a texture copy goes
    // to SubmitNativePicaTextureCopy; a copy request runs the target's end-of-target work and copies its
    // colour into the display image of the output address (NRI display copy pass, else a blit); a
    // presentation request runs the display effect graph on that image. A transfer without a target
    // answers true and is remembered, so presenting its input later answers true too. A guest state the
    // path cannot carry out (a zero extent, an unsupported mode, a source larger than its target, a plan
    // the planner refuses, an output never copied) is skipped and counted (SkippedPicaDisplayTransfers),
    // as is a presentation that shows nothing. False for no open frame, completion id 0 and failures of
    // the renderer's own layers.
    bool SubmitPicaDisplayTransfer(const RendererDuomar::PicaDisplayTransferView& transfer,
                                   std::string* error) override;
    const NativePicaDrawSkips& SkippedPicaDisplayTransfers() const { return displayGraph_.skippedPicaTransfers_; }
    const NativePicaDrawSubmissionCounts& PicaDrawSubmissionCounts() const { return drawRecorder_.picaDrawCounts_; }
    const NativePicaSurfaceLightingViewCache& SurfaceLightingViewCache() const;
    Wexor::NriDirectionalShadowPass& DirectionalShadowPass() { return effectPasses_.directionalShadows_; }
    // Memory fills and render-target clears: forwarders to the targets part, whose header documents each
    // (targets/NativePicaTargets.h), in the current frame.
    bool SubmitPicaMemoryFill(const RendererDuomar::PicaMemoryFillView& fill, std::string* error) override;
    bool ClearPicaRenderTarget(unsigned long long viewId, unsigned int colorAddress, std::string* error) override;
    std::span<const RendererDuomar::PicaMemoryFillView> PendingPicaMemoryFills() const;
    const NativePicaMemoryFillCounts& PicaMemoryFillCounts() const { return nativePicaTargets_.memoryFillCounts_; }
    const NativePicaDrawSkips& SkippedPicaMemoryFills() const { return nativePicaTargets_.skippedPicaMemoryFills_; }
    // The geometry registry every native PICA draw resolves its geometry through (2048 entries).
    Wexor::PicaGeometryRegistry& GeometryRegistry() { return sceneState_.geometryRegistry_; }
    void SetNativePicaGeometryCacheEnabled(bool) override {}

    // GPU copy surfaces: forwarders to the GPU copies part, whose header documents each
    // (gpu_copies/GpuTextureCopies.h); the frame is the one the copies' host answers now.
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
    // The image a copy of the target's scene up to draw `drawId` must sample, in `source` (reset first),
    // composed by the display effect graph: the target's own colour (in the colour-attachment state) or the
    // composition canvas (in the shader-read state). A given pre-UI anchor must be the schedule's for that
    // draw and reached. False with the message on any refusal or failure; `source` is then empty.
    bool ComposeNativePicaSceneForCopy(NativePicaRenderTarget& target, std::uint64_t drawId,
                                       GpuTextureCopySourceImport& source, std::string* error,
                                       const RendererDuomar::PicaCompositionStageAnchor* anchor = nullptr);
    void DumpGpuTextureCopyCapture(const GpuTextureCopySurface& surface);

    // What the bring-up chose, for diagnostics and the tests.
    VkDevice Device() const { return device_; }
    std::uint32_t VendorId() const { return vulkanDevice_.Choice().vendorId; }
    Wexor::ShaderPreparationMode PreparationMode() const { return shaderPreparationMode_; }
    const RendererDuomar::PicaPreparationQueue* PreparationQueue() const { return preparationQueue_.get(); }
    const WexorVulkanDiagnostics& Diagnostics() const { return diagnostics_; }
    // The scene frames the frame start begins: what the frame drew, and the prepared shadow casters.
    Wexor::PicaSceneFrame& MainSceneFrame() { return sceneState_.mainSceneFrame_; }
    Wexor::PicaSceneFrame& CasterSceneFrame() { return sceneState_.casterSceneFrame_; }
    // The published view of the main scene frame.
    Wexor::NativeSceneView& MainSceneView() { return sceneState_.mainSceneView_; }
    // The frame serial of the last draw that carried scene water bodies or derived a water body.
    std::uint64_t LastWaterFrame() const { return drawRecorder_.water_.lastWaterFrame_; }
    // The scene draws whose water measurement was declined (a fan, an unknown topology, a geometry the
    // registry cannot prepare); the draws themselves go on.
    std::uint64_t DeclinedWaterMeasurements() const { return drawRecorder_.water_.declinedWaterMeasurements_; }
    // The publication of the main scene frame to the effect graph.
    Wexor::PicaScenePublicationAdapter& ScenePublication() { return sceneState_.scenePublication_; }
    Wexor::SceneSurfaceRegistry& SceneSurfaces() { return effectPasses_.sceneSurfaces_; }
    Wexor::ResourceStateTracker& ResourceStates() { return effectPasses_.resourceStates_; }
    std::uint64_t SceneIdentity() const { return sceneState_.sceneIdentity_; }
    bool SceneChanged() const { return sceneState_.sceneChanged_; }

    // The frame cycle of the renderer host's rendering API (its legacy calls are the front's,
    // legacy/LegacyRenderingFront.h) and the GUI handle of a legacy texture (core/gfx_vulkan_overlay.cpp).
    void OnResize() override;
    void StartFrame() override;
    void EndFrame() override;
    void FinishRender() override;
    void WaitForIdle() override;
    void ResumeFromBackground() override;
    void* GetTextureById(int id) override;

    // The rendered, not yet presented swapchain image, 4 bytes a pixel, rows top to bottom; empty when
    // there is none. bgra tells the channel order.
    std::vector<std::uint8_t> ReadSwapchainRgba8(std::uint32_t* width, std::uint32_t* height, bool* bgra);

    // Overlay: the GUI host drives Dear ImGui through these. The backend comes up on first use, and goes
    // down with the swapchain's resources (ImGuiBackendInitialized turns false until it comes up again).
    bool InitImGuiBackend();
    bool ImGuiBackendInitialized() const { return imguiOverlay_.Up(); }
    void NewImGuiFrame();
    void RenderImGuiDrawData(ImDrawData* drawData);
    void ShutdownImGuiBackend();

    // Shader modules of the legacy draw path and the native PICA layers; a module needs SPIR-V that starts
    // with its magic. The SPIR-V comes from the shader resolution, whose header documents compiling and
    // resolving (shaders/NativePicaShaderResolution.h).
    std::vector<std::uint32_t> CompileShaderSpirv(const std::string& glsl, bool vertex, const char* name);
    VkShaderModule CreateShaderModuleFromSpirv(std::span<const std::uint32_t> words);
    VkShaderModule CompileShaderModule(const std::string& glsl, bool vertex, const char* name,
                                       std::vector<std::uint32_t>* spirvOut = nullptr);
    std::vector<std::uint32_t> ResolveNativePicaShaderSpirv(std::string_view source, Wexor::PicaAotShaderStage stage,
                                                            bool vertex, const char* name);
    // Native PICA programs, pipelines and draw shader phases: forwarders to the pipelines part, whose header
    // documents each (pipelines/NativePicaPipelines.h), over this backend's frame, settings, preparation queue
    // and preparation mode in force.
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
    // The surface-calibration trace's look at one recorded native PICA draw: the pipeline result, its
    // surface lighting block (null when none was built), whether surface lighting was admitted, per-pixel
    // exemption, isolation, perspective and whether the uber pipeline draws it. Does nothing unless the
    // frame is traced.
    void TraceSurfaceCalibrationDraw(const RendererDuomar::PicaDrawView& view,
                                     const Wexor::PicaShaderPipelineResult& result,
                                     const RendererDuomar::PicaSurfaceLightingUniforms* surfaceUniforms, bool candidate,
                                     bool authoredAppearance, bool isolated, bool perspective, bool uber);
    // At the end of a traced frame's rendering: its block of lines to standard error, in one write.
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

    // Common resources, shared by the legacy rendering API and the native PICA layers; the buffers, frame slots
    // and immediate commands are the common resources part's (core/VulkanCommonResources.h). Every Vulkan
    // failure throws std::runtime_error naming the call.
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
    // Native PICA texture images and their uploads, made by the texture uploads part
    // (texture_cache/NativePicaTextureUploads.h) in the current frame.
    void CreateNativePicaTextureStorage(TextureRecord& record, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t levels, VkFormat format, bool storage);
    void CreateNativePicaTextureImage(TextureRecord& record, std::span<const std::uint8_t> texels, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t levels, VkFormat format, bool storage);
    void UploadNativePicaTextureRows(TextureRecord& record, std::span<const std::uint8_t> texels, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t level, std::uint32_t levelCount,
                                     VkFormat format, std::uint32_t firstRow, std::uint32_t rowCount);
    VkDescriptorSet AllocateTextureDescriptorSet();
    VkDescriptorSet AllocateFrameDescriptorSet(VkDescriptorSetLayout layout, const char* what);
    // Native PICA shader resources (pipelines/gfx_vulkan_pica_shader_resources.cpp): the draw and scanout
    // sets of the current frame slot, and the scanout pipelines of an effect variant
    // (PicaScanoutEffectVariantIndex), made on first use.
    VkDescriptorSet AllocateNativePicaDescriptorSet();
    VkDescriptorSet AllocateNativePicaScanoutDescriptorSet();
    FrameResources& FrameSlotResources(std::uint32_t slot) { return commonResources_.frameResources_[slot]; }
    const TextureRecord& FallbackTexture() const { return fallbackTexture_; }
    const TextureRecord& GeometryGuideFallback() const { return geometryGuideFallback_; }

    // The look-ups of a draw's textures, lighting tables and material bundles: forwarders to the texture cache
    // part, whose header documents each (texture_cache/NativePicaTextureCache.h), in the current frame; a
    // material bundle that replaces the active one also resets the temporal history.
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

    // Synchronous native PICA image transfers: the common resources part's (core/VulkanCommonResources.h).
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
    // Presents the acquired image: through NRI, queued to the present worker, or inline. True only for a
    // successful NRI present.
    bool PresentFrame();
    void WaitForFramePresent(std::uint32_t slot);
    void WaitForAllPresents();
    // Throws the failure a queued present stored, if any ("asynchronous vkQueuePresentKHR").
    void ThrowDeferredPresentError();
    void BeginRenderPassIfNeeded();
    void ApplyDynamicViewportAndScissor();
    FrameState& Frame() { return frameState_; }
    const FrameEffectsState& FrameEffects() const { return frameSettings_.frameEffects_; }
    // A completion queued during a frame is handed out by the start of the next frame on the same slot,
    // once the GPU finished the frame that queued it.
    bool QueuePicaCompletion(unsigned long long completion, std::string* error) override;
    std::vector<unsigned long long> TakePicaCompletions() override;
    // Savestate support (gfx_vulkan_pica_state_reset.cpp, texture_cache/gfx_vulkan_pica_texture_snapshots.cpp): the
    // reset a load runs first, which keeps decoded textures, lighting tables, materials and pipelines, and the texture
    // cache's capture and all-or-nothing restore, both at an idle frame boundary.
    bool ResetPicaState(std::string* error) override;
    bool CapturePicaTextureCache(std::vector<RendererDuomar::PicaTextureCacheEntrySnapshot>& entries,
                                 std::string* error) override;
    bool RestorePicaTextureCache(std::span<const RendererDuomar::PicaTextureCacheEntrySnapshot> entries,
                                 std::string* error) override;
    // The render targets' colour, depth and stencil at the guest's size (gfx_vulkan_pica_color_snapshots.cpp),
    // restored at the internal scale in force, or at the scale an internal-size list was saved at.
    bool CapturePicaColorTargets(std::vector<RendererDuomar::PicaRenderTargetColorSnapshot>& targets,
                                 std::string* error) override;
    bool RestorePicaColorTargets(std::span<const RendererDuomar::PicaRenderTargetColorSnapshot> targets,
                                 std::string* error) override;
    // The display images at the guest's size with their depth associations, and the last scanned-out
    // transfer (gfx_vulkan_pica_presentation_snapshots.cpp); restored after the colour targets, all or none.
    bool CapturePicaPresentationState(RendererDuomar::PicaPresentationStateSnapshot& snapshot,
                                      std::string* error) override;
    bool RestorePicaPresentationState(const RendererDuomar::PicaPresentationStateSnapshot& snapshot,
                                      std::string* error) override;

private:
    friend struct VulkanBackendProbe;  // the tests' view of the frame and present state

    // Members of the frame cycle, the caches, the shader resolution and the native PICA layers; each
    // does nothing until its layer is built.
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
    // The bars beside a letterboxed picture (targets/gfx_vulkan_pica_memory_fill.cpp).
    void PaintNativePicaPictureBars(NativePicaRenderTarget& target, std::span<const NativePicaRect> bars);
    void DestroyNativePicaShaderResources();

    void Step(std::string_view name) const;

    // Frame cycle steps.
    void PublishDisplayMetrics(Wexor::GraphicsSettingsRuntime& runtime);
    void EnforceTextureBudget();
    void ApplyAutomaticGrassRules(Wexor::GraphicsSettingsRuntime& runtime);

    // The native PICA scene and texture operations the frame cycle calls; the scene layer fills them in
    // (their own steps are the scene steps object's).
    void ApplyNativePicaSampleCount(std::uint32_t samples);
    void ApplyInternalResolutionScale(float scale);
    void ResetNativePicaRenderTargets(bool recreate);
    void PrewarmNativePicaPipelines();
    // The NRI wrappers of the motion vector pass's images (gfx_vulkan_effect_graph_images.cpp).
    void ForgetNativePicaEffectNriTextures();
    // A record holding any GPU object moves whole to the current slot's deferred destruction (destroyed
    // after the slot's fence); the record is reset to a fresh one either way.
    void RetireNativePicaTexture(TextureRecord& record);
    void EndNativePicaRenderPass();

    // Native PICA render targets (targets/gfx_vulkan_pica_targets.cpp, _passes.cpp, _guides.cpp): the key,
    // extent and frame come from here, the making, guides and pass from the targets part. Render thread
    // only; failures throw std::runtime_error.
    NativePicaRenderTarget& GetOrCreateNativePicaRenderTarget(const RendererDuomar::PicaDrawView& view,
                                                              std::uint32_t width, std::uint32_t height);
    std::optional<Wexor::PicaPerspectiveCameraState> SamplePerspective(const NativePicaRenderTarget* target) const;
    std::uint8_t ActivePicaAttachmentRequirements() const;
    void BeginNativePicaRenderPass(NativePicaRenderTarget& target);
    static void CheckNativeVk(VkResult result, const char* what);

    // The swapchain side of a display change.
    class SwapchainPresentation;
    // The backend's answers to its parts' host interfaces, one object per part (or group of parts) served.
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

    // Window.
    GfxWindowBackendSDL2* window_;

    // Device.
    // The instance, surface, adapter, device and queues and what bring-up chose (core/VulkanDevice.h); it
    // binds the release queue below to the device and creates the instance with the validation.
    VulkanDevice vulkanDevice_;
    // The part's own device handle under the name every recording path of the backend uses.
    const VkDevice& device_ = vulkanDevice_.Handle();
    // Where every object of the device goes; outlives every owner that hands it handles (declared after it).
    VulkanReleaseQueue releaseQueue_;
    // The mode the device is brought up for; settled once the pipeline bridge says what it can own.
    Wexor::ShaderPreparationMode shaderPreparationMode_ = Wexor::ShaderPreparationMode::Sync;

    // The native PICA run totals printed at shutdown.
    NativePicaRunTotals nativePicaTotals_;

    // Frame state.
    FrameState frameState_;

    // The presentable images with their depth images, framebuffers and fences (core/VulkanSwapchain.h); it
    // makes its images through the backend's image maker. The legacy render passes the framebuffers are
    // made for stay here.
    VulkanSwapchain swapchain_;
    VkRenderPass renderPass_ = VK_NULL_HANDLE;
    VkRenderPass overlayRenderPass_ = VK_NULL_HANDLE;
    bool nriPresentationActive_ = false;      // NRI owns the swapchain (never in this build)
    std::function<VkExtent2D()> windowSize_;  // the window's size; the SDL window's unless replaced

    // Frame synchronisation: the command buffers, fences and semaphores of the frame slots and the
    // recorded frame's waits (core/VulkanFrameSync.h).
    VulkanFrameSync frameSync_;
    // The scene the frames draw: the scene frames, views and publication, the scene identity, the grass
    // targets, the temporal histories and the geometry registry (core/NativePicaSceneState.h).
    NativePicaSceneState sceneState_;
    std::array<std::uint32_t, 2> submittedFrameNumber_{};

    // Present worker; its queue mutex also guards image acquisition.
    VulkanPresentWorker presentWorker_;

    // Common resources: the frame slots, buffers and immediate transfers (core/VulkanCommonResources.h).
    VulkanCommonResources commonResources_;
    VkDescriptorSetLayout legacyDescriptorSetLayout_ = VK_NULL_HANDLE;  // made with the shader resources
    VkPipelineLayout legacyPipelineLayout_ = VK_NULL_HANDLE;
    TextureRecord fallbackTexture_;
    TextureRecord geometryGuideFallback_;
    std::vector<VkSampler> retiredSamplers_;

    // The overlay's Dear ImGui renderer (imgui/ImGuiVulkanOverlay.h).
    ImGuiVulkanOverlay imguiOverlay_;

    // The surface-calibration trace of the frames it is asked for.
    RendererDuomar::PicaSurfaceCalibrationTrace surfaceCalibrationTrace_;

    // Frame cycle: the settings, lighting and effect decisions the frame start took and keeps
    // (core/VulkanFrameSettings.h).
    VulkanFrameSettings frameSettings_;
    bool overlayPassOpen_ = false;  // the open legacy pass is the overlay render pass

    // Display value in force and the window seam display changes go through (the SDL window's unless
    // replaced).
    PresentationApplier presentation_;
    std::unique_ptr<PresentationWindow> presentationWindow_;

    // Diagnostics.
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

    // Shader resolution.
    NativePicaShaderResolution shaderResolution_;
    // The copy surfaces and the raw copy GPU encoder; its shader compiles through the resolution above.
    Frelk::GpuTextureCopies gpuCopies_;
    // The legacy API's state, its pipelines and the Shadow 2D render pass and pipeline; their shaders
    // compile through the resolution above too.
    LegacyRenderingApi legacyApi_;

    // Start-up program preparation.
    RendererDuomar::PicaPreparationProgress preparationProgress_;
    std::vector<std::thread> preparationThreads_;
    std::unique_ptr<RendererDuomar::PicaPreparationQueue> preparationQueue_;
    // Stands in for vkAllocateMemory of device images when set (tests inject allocation failures).
    std::function<VkResult(const VkMemoryAllocateInfo&, VkDeviceMemory*)> imageMemoryAllocator_;

    // The NRI interop context, the effect passes and the effect graph's state (passes/VulkanEffectPasses.h);
    // the parts below are made over its passes.
    VulkanEffectPasses effectPasses_;
    // What the texture cache makes its records' objects through (texture_cache/NativePicaTextureUploads.h);
    // the constructor attaches its host object.
    NativePicaTextureUploads picaTextureUploads_;
    // The texture cache's records and residency, released through the members above.
    NativePicaTextureCache picaTextureCache_;
    // The display side's images, presentation state and surface publications, released through the
    // members above; the constructor attaches the passes it records the anti-aliasing and upscaling with.
    NativePicaDisplayGraph displayGraph_;
    // The pipeline records, the layouts and the scanout pipelines (pipelines/NativePicaPipelines.h).
    NativePicaPipelines picaPipelines_;
    // The native PICA targets, the open pass's target and the two render passes (targets/NativePicaTargets.h),
    // released through the members above; the constructor attaches the passes it records with.
    NativePicaTargets nativePicaTargets_;
    // The state of the draw phases and the geometry cache (draw/NativePicaDrawRecorder.h).
    NativePicaDrawRecorder drawRecorder_;
    // The pipeline cache every pipeline is made with, the cache files and the DLSS feature record
    // (core/VulkanCacheFileStore.h).
    VulkanCacheFileStore cacheFiles_;
    // The work at the draws' anchors and the targets' ends (draw/NativePicaDrawAnchors.h); the constructor
    // gives it the passes, plans and scene state above with the recorder's per-frame sets, and attaches
    // its host.
    NativePicaDrawAnchors drawAnchors_;

    LifecycleObserver lifecycleObserver_;
};

}  // namespace Frelk

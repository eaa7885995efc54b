#pragma once
// The backend's answers to what the draw recorder's phases ask (water, sequence preparation, scene records,
// command recording, geometry, target, lighting and textures; draw/NativePicaDrawRecorder.h): the frames
// they work in from the backend's frame state, slot resources and settings, the registry's geometry and
// the frame's viewport and scissor. What the backend itself or the tests also call stays the backend's and
// is forwarded here. Only the backend's sources include this header.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/PicaSequenceDrawPreparationRule.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawCommandRecording.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawGeometryPhase.h"
#include "frelk/backends/vulkan/draw/NativePicaGeometryPlacement.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawLighting.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawSceneRecords.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawTargetMapping.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawTextures.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawWater.h"
#include "frelk/backends/vulkan/draw/NativePicaSequencePreparation.h"

namespace Frelk {

class GfxRenderingAPIVulkan::DrawRecorderHost final : public NativePicaWaterHost,
                                                      public NativePicaSequencePreparationHost,
                                                      public NativePicaDrawSceneRecordHost,
                                                      public NativePicaCommandRecordingHost,
                                                      public NativePicaDrawGeometryHost,
                                                      public NativePicaDrawTargetHost,
                                                      public NativePicaDrawLightingHost,
                                                      public NativePicaDrawTexturesHost,
                                                      public NativePicaDrawSubmissionHost {
public:
    explicit DrawRecorderHost(GfxRenderingAPIVulkan& backend) : backend_(backend) {}

    // The frames the phases and the recorder's placement and publication work in
    // (draw/gfx_vulkan_pica_draw_sequences.cpp, _recording.cpp, _geometry.cpp, _pass.cpp, _lighting.cpp,
    // _textures.cpp).
    NativePicaSequencePreparationFrame SequencePreparationFrame() override;
    NativePicaDrawSceneRecordFrame SceneRecordFrame() override;
    NativePicaCommandRecordingFrame CommandRecordingFrame() override;
    NativePicaDrawGeometryFrame DrawGeometryFrame() override;
    NativePicaDrawTargetFrame DrawTargetFrame() override;
    NativePicaGeometryPlacementFrame GeometryPlacementFrame() override;
    NativePicaSequencePublicationFrame SequencePublicationFrame() const override;
    NativePicaDrawLightingFrame DrawLightingFrame() const override;
    NativePicaDrawTexturesFrame DrawTexturesFrame() const override;

    // The draw published as a mask surface of the grass layer (draw/gfx_vulkan_pica_draw_sequences.cpp).
    bool PublishNativePicaMaskGrassSurface(const RendererDuomar::PicaDrawView& draw,
                                           std::uint64_t sequenceIndex) override;
    // The draw's geometry from the registry, retiring the geometries it evicts
    // (draw/gfx_vulkan_pica_draw_geometry.cpp).
    Wexor::PicaGeometryResolveResult ResolveNativePicaGeometry(const RendererDuomar::PicaDrawView& draw,
                                                               const NativePicaDrawGeometrySources& sources,
                                                               bool repackForNri) override;
    // The content serials the targets part counts, and the frame's viewport and scissor
    // (draw/gfx_vulkan_pica_draw_pass.cpp).
    void AdvanceNativePicaContentSerials(NativePicaRenderTarget& target, std::uint8_t domain) override;
    void SetNativePicaDrawViewport(const std::array<float, 4>& viewport) override;
    void SetNativePicaDrawScissor(const VkRect2D& scissor) override;
    // The memory fills that reach the target right after its pass opened (targets/gfx_vulkan_pica_memory_fill.cpp).
    void ApplyPendingNativePicaMemoryFills(NativePicaRenderTarget& target) override;
    // The latest shadow histories the directional shadow pass holds for a target
    // (draw/gfx_vulkan_pica_draw_lighting.cpp).
    Wexor::PointShadowHistorySnapshot FindLatestPointShadowHistory(std::uint64_t namespaceId,
                                                                   std::uint32_t colorAddress,
                                                                   std::uint64_t frame) const override;
    std::optional<Wexor::NriDirectionalShadowHistorySnapshot> FindLatestDirectionalShadowHistory(
        std::uint64_t namespaceId, std::uint32_t colorAddress, std::uint64_t frame) const override;

    // The scene records' steps around the target, and the anchors before the draw: the parts' own.
    void PublishNativePicaDrawScene(NativePicaDrawContext& context) override {
        backend_.drawRecorder_.sceneRecords_.PublishNativePicaDrawScene(context);
    }
    void TrackNativePicaDrawHistory(NativePicaDrawContext& context) override {
        backend_.drawRecorder_.sceneRecords_.TrackNativePicaDrawHistory(context);
    }
    void ExecuteNativePicaBeforeDrawAnchors(NativePicaRenderTarget& target, const RendererDuomar::PicaDrawView& draw,
                                            double& shadowMs, double& grassMs) override {
        backend_.drawAnchors_.ExecuteNativePicaBeforeDrawAnchors(target, draw, shadowMs, grassMs);
    }

    void BuildNativePicaDrawShadowReceiverBinding(NativePicaDrawContext& context) override {
        backend_.drawRecorder_.lighting_.BuildNativePicaDrawShadowReceiverBinding(context);
    }

    // What the draw submission's steps read of the frame (draw/gfx_vulkan_pica_draw.cpp), the shader pack
    // draws are checked against, the pipelines part's shader and pipeline phases over the backend's frame
    // and preparation mode, and the backend's surface-calibration trace.
    NativePicaDrawSubmissionFrame DrawSubmissionFrame() const override;
    NativePicaDrawShadowPasses DrawShadowPasses() const override;
    const Wexor::PicaAotShaderPack& AotShaderPack() const override { return backend_.shaderResolution_.AotPack(); }
    NativePicaDrawShaders ResolveNativePicaDrawShaders(const RendererDuomar::PicaDrawView& view,
                                                       const NativePicaDrawShaderInputs& inputs) override {
        return backend_.picaPipelines_.ResolveNativePicaDrawShaders(backend_.picaSceneSteps_->NativePicaShaderFrame(),
                                                                    view, inputs);
    }
    void SelectNativePicaDrawPipelineInto(const RendererDuomar::PicaDrawView& view,
                                          const NativePicaDrawShaders& shaders,
                                          const NativePicaDrawShaderInputs& inputs,
                                          std::optional<NativePicaDrawPipeline>& chosen) override {
        backend_.picaPipelines_.SelectNativePicaDrawPipelineInto(backend_.picaSceneSteps_->PicaPipelineFrame(),
                                                                 backend_.shaderPreparationMode_, view, shaders, inputs,
                                                                 chosen);
    }
    void TraceSurfaceCalibrationDraw(const RendererDuomar::PicaDrawView& view,
                                     const Wexor::PicaShaderPipelineResult& result,
                                     const RendererDuomar::PicaSurfaceLightingUniforms* surfaceUniforms, bool candidate,
                                     bool authoredAppearance, bool isolated, bool perspective, bool uber) override {
        backend_.TraceSurfaceCalibrationDraw(view, result, surfaceUniforms, candidate, authoredAppearance, isolated,
                                             perspective, uber);
    }

    // The recorder's placement, and the backend's own, which it and the tests call too.
    PicaSequenceDrawPreparationState SequenceDrawPreparationState() const override {
        return backend_.picaSceneSteps_->SequenceDrawPreparationState();
    }
    NativePicaGeometryPlacement PlaceNativePicaGeometry(const Wexor::PicaGeometryResolveResult& result,
                                                        NativePicaDrawCpuPhases* timings) override {
        return backend_.drawRecorder_.PlaceNativePicaGeometry(result, timings);
    }
    BufferAllocation CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties,
                                  bool map) override {
        return backend_.CreateBuffer(size, usage, properties, map);
    }
    void EnsureFrameUniformCapacity(VkDeviceSize bytes, VkDeviceSize alignment) override {
        backend_.EnsureFrameUniformCapacity(bytes, alignment);
    }
    VkDescriptorSet AllocateNativePicaDescriptorSet() override { return backend_.AllocateNativePicaDescriptorSet(); }
    const TextureRecord& FallbackTexture() const override { return backend_.FallbackTexture(); }
    TextureRecord* GetOrCreateNativePicaTexture(const RendererDuomar::PicaTextureView& view, std::string* error,
                                                std::uint64_t replacementGeneration, std::uint64_t drawNamespace,
                                                const std::uint64_t* contentHash) override {
        return backend_.GetOrCreateNativePicaTexture(view, error, replacementGeneration, drawNamespace, contentHash);
    }
    TextureRecord* GetOrCreateNativePicaLightingLut(const RendererDuomar::PicaLightingLutView& view,
                                                    std::string* error) override {
        return backend_.GetOrCreateNativePicaLightingLut(view, error);
    }
    NativePicaMaterialBundle* GetOrCreateNativePicaMaterial(
        const std::shared_ptr<const ::Wexor::Renderer::VavarePbrMaterial>& material) override {
        return backend_.GetOrCreateNativePicaMaterial(material);
    }
    void MaterializeRestoredGpuTextureCopyProducers() override {
        backend_.MaterializeRestoredGpuTextureCopyProducers();
    }
    const RendererDuomar::PicaDevicePipelineRecord* GetOrCreateNativePicaPipeline(
        const RendererDuomar::PicaDrawView& view, NativePicaShaderProgram& program, bool writesReactiveMask,
        Wexor::PicaShaderDomain domain, std::uint32_t requestedFeatures, std::uint32_t appliedFeatures, bool recorded,
        bool outlineOcclusionOnly, bool vulkanRequired, NativePicaPipelineAcquisition acquisition,
        bool* pending) override {
        return backend_.GetOrCreateNativePicaPipeline(view, program, writesReactiveMask, domain, requestedFeatures,
                                                      appliedFeatures, recorded, outlineOcclusionOnly, vulkanRequired,
                                                      acquisition, pending);
    }
    NativePicaRenderTarget& GetOrCreateNativePicaRenderTarget(const RendererDuomar::PicaDrawView& view,
                                                              std::uint32_t width, std::uint32_t height) override {
        return backend_.GetOrCreateNativePicaRenderTarget(view, width, height);
    }
    void EndNativePicaRenderPass() override { backend_.EndNativePicaRenderPass(); }
    void BeginNativePicaRenderPass(NativePicaRenderTarget& target) override {
        backend_.BeginNativePicaRenderPass(target);
    }
    VkExtent2D NativePicaScreenExtent() const override { return backend_.picaSceneSteps_->NativePicaScreenExtent(); }
    void PaintNativePicaPictureBars(NativePicaRenderTarget& target, std::span<const NativePicaRect> bars) override {
        backend_.PaintNativePicaPictureBars(target, bars);
    }
    bool SampledFootprintInsideOwnedRect(const RendererDuomar::PicaDrawView& drawView,
                                         const TextureRecord& record) const override {
        return Frelk::GpuTextureCopies::SampledFootprintInsideOwnedRect(drawView, record);
    }

private:
    GfxRenderingAPIVulkan& backend_;
};

}  // namespace Frelk

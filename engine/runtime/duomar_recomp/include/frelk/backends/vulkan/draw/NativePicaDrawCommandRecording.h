#pragma once
// The command recording phase of a native PICA draw, kept by the draw recorder: the draw recorded once per
// scissor rectangle (the draw's scissor, or what is left of it around an exclusion box), through the NRI
// pipeline bridge in an NRI-owned rendering scope or with plain Vulkan commands, first with the outline
// coverage pipeline when the toon outline asks for its guide; then the after-draw accounting and the draw's
// diagnostics record.
//
// The part counts into the recorder's submission counters and keeps the owned-draw description of the draw
// being recorded. What belongs to the frame (its command buffer, viewport and scissor, the pipeline layout,
// the uniform arena, the grass source targets) and the pipelines and fallback texture it asks of the backend
// through NativePicaCommandRecordingHost. Render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/backends/vulkan/NriPicaOwnedDrawDesc.h"

namespace Frelk::RendererDuomar {
struct NativeSamplerState;
struct PicaDevicePipelineRecord;
struct PicaDrawView;
}  // namespace Frelk::RendererDuomar

namespace Frelk {

namespace Wexor {
class NriPicaPipelineBridge;
enum class PicaShaderDomain : std::uint8_t;
}  // namespace Wexor

enum class NativePicaPipelineAcquisition : std::uint8_t;
class WexorVulkanDiagnostics;
struct BufferAllocation;
struct NativePicaDrawContext;
struct NativePicaDrawSubmissionCounts;
struct NativePicaRect;
struct NativePicaShaderProgram;
struct TextureRecord;

// The frame a draw is recorded in: the current slot's command buffer, the slot and the frame's serial, the
// frame's viewport (x, y, width, height, min and max depth) and its scissor, which each recorded rectangle
// replaces; the layout of the native pipelines, the current slot's uniform arena, the scene targets' sample
// count, and the targets a scene-layer-one draw marks as grass sources (null while no geometry provider is
// planned).
struct NativePicaCommandRecordingFrame {
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    std::uint32_t frameSlot = 0;
    std::uint32_t frameNumber = 0;
    std::array<float, 6> viewport{};
    VkRect2D* scissor = nullptr;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    const BufferAllocation* uniformArena = nullptr;
    std::uint32_t sampleCount = 1;
    std::set<NativePicaRenderTargetKey>* grassSourceTargets = nullptr;
};

// What the recording asks of the renderer around it. The backend implements it.
class NativePicaCommandRecordingHost {
public:
    virtual ~NativePicaCommandRecordingHost() = default;
    virtual NativePicaCommandRecordingFrame CommandRecordingFrame() = 0;
    // The pipeline of `view` made with `program` (the outline coverage pipeline, or the Vulkan pipeline a
    // plain draw needs when the chosen record serves only owned draws).
    virtual const RendererDuomar::PicaDevicePipelineRecord* GetOrCreateNativePicaPipeline(
        const RendererDuomar::PicaDrawView& view, NativePicaShaderProgram& program, bool writesReactiveMask,
        Wexor::PicaShaderDomain domain, std::uint32_t requestedFeatures, std::uint32_t appliedFeatures, bool recorded,
        bool outlineOcclusionOnly, bool vulkanRequired, NativePicaPipelineAcquisition acquisition, bool* pending) = 0;
    // The texture an unbound unit samples.
    virtual const TextureRecord& FallbackTexture() const = 0;
};

// The bridge's sampler key of a texture sampled with `state` whose first `uploadedLevels` levels hold data,
// the integer flag as given: what VulkanRules::SamplerCreateInfo makes of them.
RendererDuomar::NriPicaSamplerKey NativePicaOwnedSamplerKey(const RendererDuomar::NativeSamplerState& state,
                                                            std::uint32_t uploadedLevels, bool integer);

// The owned draw's description of `record` sampled in `format` (R32_UINT samples it as integers).
RendererDuomar::NriPicaOwnedTexture DescribeNativePicaOwnedTexture(const TextureRecord& record, VkFormat format);

// The owned draw's eleven texture slots from the draw's texture phase: the three units in their view
// formats, the lighting table (slot 3), the directional shadow atlas (4), the material maps (5 to 8) and the
// contact shadow (10); every slot left without one describes `fallback` sampled as RGBA8.
void DescribeNativePicaOwnedDrawTextures(const NativePicaDrawContext& context, const TextureRecord& fallback,
                                         RendererDuomar::NriPicaOwnedDrawDesc& desc);

class NativePicaDrawCommandRecording {
public:
    // The recorder's submission counters; they outlive the part.
    explicit NativePicaDrawCommandRecording(NativePicaDrawSubmissionCounts& counts) : counts_(counts) {}
    NativePicaDrawCommandRecording(const NativePicaDrawCommandRecording&) = delete;
    NativePicaDrawCommandRecording& operator=(const NativePicaDrawCommandRecording&) = delete;

    // What the frame and pipelines are asked of, the diagnostics the draw is reported to and the bridge
    // owned and bound draws go through; all outlive the part. Every call needs them.
    void Attach(NativePicaCommandRecordingHost& host, WexorVulkanDiagnostics& diagnostics,
                Wexor::NriPicaPipelineBridge& pipelineBridge) {
        host_ = &host;
        diagnostics_ = &diagnostics;
        pipelineBridge_ = &pipelineBridge;
    }

    // Records the draw in each of its rectangles (nothing without a pipeline or with an empty viewport, both
    // counted), then counts it and reports it. Throws when a pipeline it needs has no Vulkan pipeline or the
    // bridge refuses an owned draw.
    void RecordNativePicaDrawCommands(NativePicaDrawContext& context);

    // The owned-draw description of the draw being recorded, described again for each draw: a draw
    // allocates none, and only its own rectangles use it.
    RendererDuomar::NriPicaOwnedDrawDesc nativePicaOwnedDrawDesc_;

private:
    // The outline coverage pipeline of a draw whose result writes the outline geometry guide, and the
    // Vulkan pipeline a plain draw binds.
    void ResolveNativePicaOutlinePipeline(NativePicaDrawContext& context);
    VkPipeline PlainNativePicaDrawPipeline(NativePicaDrawContext& context);
    void RecordPlainNativePicaDraw(NativePicaDrawContext& context, const NativePicaCommandRecordingFrame& frame,
                                   const NativePicaRect& rectangle);
    void RecordOwnedNativePicaDraw(NativePicaDrawContext& context, const NativePicaCommandRecordingFrame& frame,
                                   const NativePicaRect& rectangle);
    void DescribeOwnedNativePicaDraw(NativePicaDrawContext& context, const NativePicaCommandRecordingFrame& frame,
                                     RendererDuomar::NriPicaOwnedDrawDesc& desc);
    // Its steps: the frame's buffers and the geometry, the sampled textures (below), the target's state and
    // shadows.
    void DescribeOwnedNativePicaDrawBuffers(NativePicaDrawContext& context,
                                            const NativePicaCommandRecordingFrame& frame,
                                            RendererDuomar::NriPicaOwnedDrawDesc& desc);
    void DescribeOwnedNativePicaDrawState(NativePicaDrawContext& context, const NativePicaCommandRecordingFrame& frame,
                                          RendererDuomar::NriPicaOwnedDrawDesc& desc);
    void CountNativePicaDraw(NativePicaDrawContext& context, const NativePicaCommandRecordingFrame& frame);

    // The vertex streams of the owned draw being described, which its description points to; kept from
    // draw to draw so that describing one allocates nothing once the longest list was met.
    std::vector<RendererDuomar::NriPicaOwnedVertexStream> ownedStreams_;
    NativePicaDrawSubmissionCounts& counts_;
    NativePicaCommandRecordingHost* host_ = nullptr;
    WexorVulkanDiagnostics* diagnostics_ = nullptr;
    Wexor::NriPicaPipelineBridge* pipelineBridge_ = nullptr;
};

}  // namespace Frelk

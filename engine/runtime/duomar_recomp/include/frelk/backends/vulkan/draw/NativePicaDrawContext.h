#pragma once
// What one native PICA draw carries from phase to phase inside SubmitPicaDraw: the view, the
// classification, the surface lighting decisions, the bound textures, lighting table, material and relief
// unit, the shader pipeline result with its program, the pipeline chosen and the CPU timings. One record
// per draw, on the recording thread's stack; it owns nothing it points to (texture and material records
// belong to the renderer's caches and stay valid for the draw).
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawClassification.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawCpuPhases.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawMaterialRules.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawPicture.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"
#include "frelk/backends/vulkan/draw/NativePicaGeometryPlacement.h"
#include "frelk/backends/vulkan/NriPicaOwnedDrawDesc.h"
#include "frelk/backends/vulkan/pipelines/NativePicaDrawShaderInputs.h"
#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/shadows/VirtualShadowCaster.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"
#include "frelk/wexor/shadows/PicaPbrSeamCache.h"
#include "frelk/wexor/shadows/PicaPointShadowAssignment.h"

namespace Frelk {

inline constexpr std::size_t kNativePicaPbrUniformBytes = 352;
inline constexpr std::size_t kNativePicaMaterialMapCount = 4;

// A draw's vertex buffer bindings (binding index, offset), at most one per vertex binding a draw may carry.
// They are held in place: every draw has some, and a heap block per draw cost more than filling them.
// Entries past the count are never read, so they are left unset rather than zeroed for every draw.
class NativePicaVertexBufferBindings {
public:
    struct value_type {
        std::uint32_t binding;
        VkDeviceSize offset;
    };
    static constexpr std::size_t kCapacity = RendererDuomar::kPicaDrawMaxVertexBindings;

    void clear() { count_ = 0; }
    // Throws std::out_of_range past the capacity.
    void emplace_back(std::uint32_t binding, VkDeviceSize offset) {
        entries_.at(count_) = {binding, offset};
        ++count_;
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const value_type* begin() const { return entries_.data(); }
    const value_type* end() const { return entries_.data() + count_; }

private:
    std::array<value_type, kCapacity> entries_;
    std::size_t count_ = 0;
};

struct NativePicaDrawContext {
    explicit NativePicaDrawContext(const RendererDuomar::PicaDrawView& view) : draw(view) {}

    const RendererDuomar::PicaDrawView& draw;

    // Phase 1, effect classification.
    NativePicaDrawClassification classification;

    // Phase 2, surface lighting and point-shadow receiver: whether the draw has a point-shadow receiver
    // and a surface lighting block. The texture phase may drop the block (NativePBR without a material).
    bool pointShadowReceiver = false;
    bool surfaceLighting = false;
    std::optional<RendererDuomar::PicaPointShadowAssignment> pointShadowAssignment;

    // Phase 3, textures, lighting table, PBR material and relief unit. Units start on the fallback
    // texture sampled as RGBA8; a shadow texture is sampled as R32_UINT and flags its unit.
    std::array<const TextureRecord*, RendererDuomar::kPicaDrawMaxTextures> unitTextures{};
    std::array<VkFormat, RendererDuomar::kPicaDrawMaxTextures> unitViewFormats{
        VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM};
    std::uint8_t shadowUnits = 0;  // bit t: unit t holds a shadow texture
    const TextureRecord* lightingTable = nullptr;
    std::shared_ptr<const ::Wexor::Renderer::VavarePbrMaterial> material;
    NativePicaMaterialBundle* materialBundle = nullptr;
    std::uint8_t materialUnit = kNativePicaNoUnit;
    std::array<const TextureRecord*, kNativePicaMaterialMapCount> materialMaps{};
    std::uint8_t materialMapMask = 0;  // bit i: map i is the material's own
    std::optional<std::array<std::uint8_t, kNativePicaPbrUniformBytes>> pbrUniforms;
    bool lightingUsesMaterial = false;
    bool uvSeamsWanted = false;
    std::uint8_t materialSlotKind = 0;  // of the material unit's slot
    // What the PBR block says of the material's seams (BuildPicaPbrUniforms).
    float seamStrength = 0.0f;
    std::uint32_t seamChannelCount = 0;
    bool seamOverride = false;
    bool seamMapsLoaded = false;
    std::uint8_t reliefUnit = kNativePicaNoUnit;
    std::uint32_t materialWord = kNativePicaNoUnit;  // NativePicaDrawMaterialWord of the above

    // Phase 4, shader pipeline request and program: what the request took from the phases above, the
    // shader pipeline cache's result (valid for the rest of the draw) and the draw's own program.
    NativePicaDrawShaderInputs shaderInputs;
    const Wexor::PicaShaderPipelineResult* shaderResult = nullptr;
    NativePicaShaderProgram* program = nullptr;
    Wexor::PicaShaderDomain shaderDomain = Wexor::PicaShaderDomain::Canonical;

    // Phase 6, pipeline: the selection with its pipeline view, the record to bind and the program it was
    // made with (the exact or the uber one).
    std::optional<NativePicaDrawPipeline> selection;
    const RendererDuomar::PicaDevicePipelineRecord* pipeline = nullptr;
    NativePicaShaderProgram* pipelineProgram = nullptr;
    bool uberPipeline = false;

    // Phase 5, render target, anchors, jitter and temporal values. A draw that is not tracked keeps the
    // zeros: rigid motion unused, correspondence kind 0, history flag off.
    NativePicaRenderTarget* target = nullptr;
    std::array<float, 2> jitter{};          // in normalised device units
    std::array<float, 2> previousJitter{};  // the history's, or the current jitter without history
    std::array<float, 2> rigidMotion{};
    bool rigidMotionUsed = false;
    bool tracked = false;
    bool historyFlag = false;
    std::span<const std::uint8_t> previousVertexUniforms;  // empty: the current block stands in

    // Phase 7, geometry, uniforms and descriptor set. The receiver and surface lighting blocks are the
    // surface lighting phase's; empty ones are zeros on the GPU.
    std::vector<std::uint8_t> receiverUniforms;
    // The directional shadow atlas the receiver block was built for (null without one): its image in the
    // shader-read layout, the view and sampler receivers read it with, and its extent.
    VkImage directionalShadowAtlas = VK_NULL_HANDLE;
    VkImageView directionalShadowAtlasView = VK_NULL_HANDLE;
    VkSampler directionalShadowSampler = VK_NULL_HANDLE;
    std::uint32_t directionalShadowAtlasWidth = 0;
    std::uint32_t directionalShadowAtlasHeight = 0;
    VkImage contactShadow = VK_NULL_HANDLE;  // the history's contact output of this frame, else none
    std::uint32_t contactShadowWidth = 0;
    std::uint32_t contactShadowHeight = 0;
    std::vector<std::uint8_t> surfaceLightingUniforms;
    Wexor::PicaGeometryResolveResult geometry;
    NativePicaGeometryPlacement placement;
    NativePicaVertexBufferBindings vertexBufferBindings;
    VkDeviceSize indexOffset = 0;
    std::uint32_t indexCount = 0;  // of an indexed draw, else 0
    bool packedUsable = false;     // the packed copy can serve an NRI-owned draw
    // UV seams: the packed layout and the seam resolve's answer (cache of the draw's own for geometry
    // that is not kept).
    RendererDuomar::PicaNriVertexInputLayout seamLayout;
    // The seam resolve's answer (null when none ran); it lives in the resolving cache until that cache's
    // next resolve, which comes no sooner than the next draw.
    const RendererDuomar::PicaPbrSeamResult* seams = nullptr;
    RendererDuomar::PicaPbrSeamCache localSeamCache;
    NativePicaDrawUniformRanges uniformRanges;
    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
    std::uint32_t descriptorWrites = 0;

    // Phase 8, render pass, viewport, scissor and pictures.
    bool owned = false;
    std::uint8_t effectiveDomain = 0;
    NativePicaPictureKind pictureKind = NativePicaPictureKind::None;
    NativePicaPictureMapping mapping;
    NativePicaRect scissor;
    std::vector<NativePicaRect> pictureBars;
    NativePicaDrawPushConstants pushConstants;

    // Phase 9, records for the effect passes: the NRI vertex layout of the draw's bindings, whether the
    // draw may cast a directional shadow and the caster it casts, the track status of its history, its
    // texture bindings with each unit's content hash, and the vertex bindings of its scene record. The
    // layout is the renderer's memo's and the texture bindings the scene records part's list, both valid
    // for this draw.
    const RendererDuomar::PicaNriVertexInputLayout* nriLayout = nullptr;
    bool casterCandidate = false;
    RendererDuomar::VirtualShadowCaster caster;
    std::uint8_t trackStatus = 0;
    std::span<const RendererDuomar::PicaSceneTextureBinding> textureBindings;
    std::array<std::optional<std::uint64_t>, RendererDuomar::kPicaDrawMaxTextures> unitContentHashes{};

    // Phase 10, recording: the outline coverage pipeline when the toon outline asks for its guide,
    // whether the NRI bridge bound the pipeline, the owned-draw description (the backend's storage,
    // described at the first rectangle, with its streams).
    const RendererDuomar::PicaDevicePipelineRecord* outlinePipeline = nullptr;
    bool bridgeBound = false;
    RendererDuomar::NriPicaOwnedDrawDesc* ownedDraw = nullptr;

    // CPU timings, measured only while the diagnostics sink is enabled.
    bool timed = false;
    std::chrono::steady_clock::time_point start{};
    std::chrono::steady_clock::time_point mark{};
    NativePicaDrawCpuPhases timings;

    // Adds the time since the previous mark to the field, when the draw is timed.
    void Mark(double NativePicaDrawCpuPhases::*field) {
        if (!timed) {
            return;
        }
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        timings.*field += std::chrono::duration<double, std::milli>(now - mark).count();
        mark = now;
    }
};

}  // namespace Frelk

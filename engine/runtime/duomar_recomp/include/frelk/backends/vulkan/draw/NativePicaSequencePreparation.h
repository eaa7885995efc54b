#pragma once
// Sequence-draw preparation, kept by the draw recorder: right after a composition sequence is published
// and before any of its draws is submitted, each wanted draw publishes its grass surfaces (terrain drawn
// later can carry interactive grass) and, while directional or point shadow lighting is on, an eligible
// opaque world draw becomes a virtual shadow caster recorded into the caster scene frame, so that shadow
// maps rendered in the middle of the frame hold the casters that are submitted after them. A draw that
// cannot cast is skipped and counted: one odd draw must not end the presentation.
//
// The part reads the recorder's per-sequence state (the schedule in force and the draw positions it
// lists), keeps the casters it stores there for the draw path, and builds a persistent geometry's caster
// with the caches of the recorder's geometry entry and its shadow caster records. What belongs to the
// frame, the textures, the uniform arena, the geometry registry and the grass memo it asks of the backend
// through NativePicaSequencePreparationHost. Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "frelk/backends/vulkan/draw/NativePicaDrawTextureLookups.h"
#include "frelk/wexor/scene/PicaGeometryRegistry.h"
#include "frelk/wexor/shadows/PicaShadowCasterAnchor.h"
#include "frelk/wexor/shadows/VirtualShadowCaster.h"

namespace Frelk::RendererDuomar {
class PicaCompositionSchedule;
struct PicaDrawView;
}  // namespace Frelk::RendererDuomar

namespace Frelk {

namespace Wexor {
class PicaSceneFrame;
}  // namespace Wexor

class WexorVulkanDiagnostics;
struct BufferAllocation;
struct NativePicaDrawCpuPhases;
struct NativePicaDrawGeometrySources;
struct NativePicaGeometryCacheEntry;
struct NativePicaGeometryPlacement;
struct PicaSequenceDrawPreparationState;

// The frame a preparation works in: the frame's number and whether one is recorded, the replacement
// generation texture lookups are made for, the scene targets' sample count, the uniform alignment, and
// the current slot's transient geometry arena and uniform arena with the bytes the frame used of each.
struct NativePicaSequencePreparationFrame {
    bool frameActive = false;
    std::uint32_t frameNumber = 0;
    std::uint64_t texturePackGeneration = 0;
    std::uint32_t sampleCount = 1;
    VkDeviceSize uniformAlignment = 16;
    const BufferAllocation* vertexArena = nullptr;
    const std::uint64_t* vertexBytesUsed = nullptr;
    BufferAllocation* uniformArena = nullptr;
    std::uint64_t* uniformBytesUsed = nullptr;
};

// What the preparation asks of the renderer around it, beside the texture cache's look-ups of an
// alpha-tested caster's units and lighting table. The backend implements it.
class NativePicaSequencePreparationHost : public NativePicaDrawTextureLookups {
public:
    virtual ~NativePicaSequencePreparationHost() = default;
    virtual NativePicaSequencePreparationFrame SequencePreparationFrame() = 0;
    // Which consumers are on and what the frame and schedule are, as the preparation rule reads them.
    virtual PicaSequenceDrawPreparationState SequenceDrawPreparationState() const = 0;
    // Publishes the draw as a mask surface of the grass layer at its place in the sequence; true when a
    // surface was published.
    virtual bool PublishNativePicaMaskGrassSurface(const RendererDuomar::PicaDrawView& draw,
                                                   std::uint64_t sequenceIndex) = 0;
    // The draw's geometry from the registry (geometries it evicts are retired on the way), and where it is
    // placed for the GPU in the current frame.
    virtual Wexor::PicaGeometryResolveResult ResolveNativePicaGeometry(const RendererDuomar::PicaDrawView& draw,
                                                                       const NativePicaDrawGeometrySources& sources,
                                                                       bool repackForNri) = 0;
    virtual NativePicaGeometryPlacement PlaceNativePicaGeometry(const Wexor::PicaGeometryResolveResult& result,
                                                                NativePicaDrawCpuPhases* timings) = 0;
    // Grows the current slot's uniform arena so that `bytes` more fit at `alignment`.
    virtual void EnsureFrameUniformCapacity(VkDeviceSize bytes, VkDeviceSize alignment) = 0;
};

class NativePicaSequencePreparation {
public:
    // The recorder's schedule in force and the draw positions it lists, its geometry cache (whose entries
    // keep the caster caches), its shadow caster records and the prepared casters it keeps by draw id;
    // all outlive the part.
    NativePicaSequencePreparation(const RendererDuomar::PicaCompositionSchedule& schedule,
                                  const std::unordered_map<std::uint64_t, std::uint64_t>& drawPositions,
                                  std::unordered_map<std::uint64_t, NativePicaGeometryCacheEntry>& geometryCache,
                                  RendererDuomar::PicaShadowCasterAnchors& casterAnchors,
                                  std::unordered_map<std::uint64_t, RendererDuomar::VirtualShadowCaster>& casters)
        : schedule_(schedule),
          drawPositions_(drawPositions),
          geometryCache_(geometryCache),
          casterAnchors_(casterAnchors),
          preparedCasters_(casters) {}
    NativePicaSequencePreparation(const NativePicaSequencePreparation&) = delete;
    NativePicaSequencePreparation& operator=(const NativePicaSequencePreparation&) = delete;

    // What the frame, textures and geometry are asked of, the counters the preparation reports to and the
    // caster scene frame the casters are recorded into; all outlive the part. Every call needs them.
    void Attach(NativePicaSequencePreparationHost& host, WexorVulkanDiagnostics& diagnostics,
                Wexor::PicaSceneFrame& casterSceneFrame) {
        host_ = &host;
        diagnostics_ = &diagnostics;
        casterSceneFrame_ = &casterSceneFrame;
    }

    // Prepares one draw of the published sequence (nothing for a draw the rule does not want). False with
    // the message in `error` (when given) outside a recorded frame with a schedule in force and a caster
    // scene frame begun for it, for a draw its sequence does not list, and when a lookup or the caster
    // record throws; a draw that cannot cast is skipped, counted, and answers true.
    bool PreparePicaSequenceDraw(const RendererDuomar::PicaDrawView& draw, std::string* error);

private:
    struct NativePicaCasterPreparation;
    void PrepareNativePicaSequenceGrass(const RendererDuomar::PicaDrawView& draw, std::uint32_t frameNumber);
    void PrepareNativePicaSequenceCaster(const RendererDuomar::PicaDrawView& draw,
                                         const NativePicaSequencePreparationFrame& frame);
    bool ResolveNativePicaCasterTextures(NativePicaCasterPreparation& preparation);
    void WriteNativePicaCasterUniforms(NativePicaCasterPreparation& preparation);
    void BuildNativePicaPreparedCaster(NativePicaCasterPreparation& preparation);
    void RecordNativePicaPreparedCaster(NativePicaCasterPreparation& preparation);

    const RendererDuomar::PicaCompositionSchedule& schedule_;
    const std::unordered_map<std::uint64_t, std::uint64_t>& drawPositions_;
    std::unordered_map<std::uint64_t, NativePicaGeometryCacheEntry>& geometryCache_;
    RendererDuomar::PicaShadowCasterAnchors& casterAnchors_;
    std::unordered_map<std::uint64_t, RendererDuomar::VirtualShadowCaster>& preparedCasters_;
    NativePicaSequencePreparationHost* host_ = nullptr;
    WexorVulkanDiagnostics* diagnostics_ = nullptr;
    Wexor::PicaSceneFrame* casterSceneFrame_ = nullptr;
};

}  // namespace Frelk

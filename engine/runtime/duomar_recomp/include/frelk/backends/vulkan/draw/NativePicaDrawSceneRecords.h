#pragma once
// The scene-records phase of a native PICA draw, kept by the draw recorder: what a draw leaves for the
// effect passes that run later in the frame, in the order the draw leaves it. Before its render target is
// looked up, the published scene view and the grass provider's inspection of the draw; once the target is
// known, the target's reflection environment and the draw's motion history; after the pass is open, the
// directional shadow caster, the view and projection votes, the water records (the recorder's water part),
// the distance field, the texture identities, the surface emission and the scene frame record. A record
// that cannot be made is left out; only a draw the published sequence does not hold fails. The part also
// publishes a draw's grass surfaces, for the draw path and for sequence preparation's mask mode.
//
// The part reads the recorder's per-sequence state (the schedule in force, the draw positions it lists and
// the casters prepared for it), builds a persistent geometry's caster with the caches of the recorder's
// geometry entry and its shadow caster records, and publishes grass through the recorder's surface counts,
// grass geometry and draw memo. The scene frame, view and publication it records into, the effect plans
// and settings it reads, the motion history, the distance-field scene and the counters are the backend's,
// given by Attach; the frame's values come from NativePicaDrawSceneRecordHost. Render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "frelk/backends/vulkan/NativePicaGrassSurface.h"
#include "frelk/wexor/pica_pipeline/PicaNriVertexInputLayoutMemo.h"
#include "frelk/wexor/scene/PicaSceneVertexLayoutToken.h"
#include "frelk/wexor/shadows/PicaShadowCasterAnchor.h"

namespace Frelk::RendererDuomar {
class PicaCompositionSchedule;
struct PicaDrawView;
struct PicaSceneTextureBinding;
struct PicaSceneVertexBufferBinding;
class PicaSurfaceEmissionRegistry;
struct PicaTemporalHistory;
struct VirtualShadowCaster;
}  // namespace Frelk::RendererDuomar

namespace Frelk {

namespace Wexor {
class BrixelizerScene;
class EffectGeometryProviderExecutionLedger;
class NativeSceneView;
class PicaSceneFrame;
class PicaScenePublicationAdapter;
struct CompiledEffectGraph;
struct EffectGeometryProviderPlan;
struct EffectPassBarrierPlan;
struct GraphicsSettings;
struct PicaSceneDrawRecordDesc;
}  // namespace Wexor

class NativePicaDrawWater;
class WexorVulkanDiagnostics;
struct NativePicaDrawContext;
struct NativePicaGeometryCacheEntry;

// The frame the records are made in: its number (the records' serial), whether a temporal effect wants
// motion history, the frame's viewport (x, y, width, height), the scene targets' sample count and depth
// format, the current slot's uniform arena, and the device the distance field is brought up on with the
// number of frame slots.
struct NativePicaDrawSceneRecordFrame {
    std::uint32_t frameNumber = 0;
    bool temporalHistoryWanted = false;
    std::array<float, 4> viewport{};
    std::uint32_t sampleCount = 1;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    VkBuffer uniformBuffer = VK_NULL_HANDLE;
    VkDeviceSize uniformBufferSize = 0;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    std::uint32_t frameSlots = 0;
};

// What the records ask of the renderer around them. The backend implements it.
class NativePicaDrawSceneRecordHost {
public:
    virtual ~NativePicaDrawSceneRecordHost() = default;
    virtual NativePicaDrawSceneRecordFrame SceneRecordFrame() = 0;
};

// The backend's state the records read and fill; all of it outlives the part.
struct NativePicaDrawSceneRecordSinks {
    NativePicaDrawSceneRecordHost& host;
    WexorVulkanDiagnostics& diagnostics;
    // The frame's effect graph, the directional shadows' barrier plan and the grass provider's plan with
    // its ledger of inspected draws.
    const Wexor::CompiledEffectGraph& effectGraph;
    const Wexor::EffectPassBarrierPlan& directionalShadowBarriers;
    const Wexor::EffectGeometryProviderPlan& geometryProvider;
    Wexor::EffectGeometryProviderExecutionLedger& geometryProviderLedger;
    Wexor::BrixelizerScene& sceneDistanceField;
    RendererDuomar::PicaTemporalHistory& temporalHistory;
    // The settings in force for the frame (the grass surfaces read them).
    const Wexor::GraphicsSettings& settings;
    // What the frame drew, its published view and the publication of both to the effect graph.
    Wexor::PicaSceneFrame& sceneFrame;
    Wexor::NativeSceneView& sceneView;
    Wexor::PicaScenePublicationAdapter& publication;
};

// The packed vertex layout of the scene records: `BuildPicaNriVertexInputLayout` of the draw's first
// bindings and attributes (as many as a draw holds) through the layout memo. Consecutive draws mostly give
// the same vertex input, and comparing the draw's attribute bytes with the last draw's costs less than
// converting them and comparing the result member by member; any difference goes to the memo as before.
class NativePicaSceneVertexLayouts {
public:
    // Valid until the next call.
    const RendererDuomar::PicaNriVertexInputLayout& Build(const RendererDuomar::PicaDrawView& draw);
    // The scene frame's token kept for the layout `Build` last answered; none once `Build` builds another.
    // Until then the layout's lists hold what they held when the token was given for them.
    const Wexor::PicaSceneVertexLayoutToken& SceneToken() const { return sceneToken_; }
    void KeepSceneToken(const Wexor::PicaSceneVertexLayoutToken& token) { sceneToken_ = token; }

private:
    Wexor::PicaNriVertexInputLayoutMemo memo_;
    // The memo's last answer, and the input it was given for: the bindings as converted, the attributes
    // as the draw's bytes.
    const RendererDuomar::PicaNriVertexInputLayout* last_ = nullptr;
    std::vector<RendererDuomar::PicaNriSourceVertexBinding> bindings_;
    std::vector<std::uint8_t> attributeBytes_;
    Wexor::PicaSceneVertexLayoutToken sceneToken_;
};

class NativePicaDrawSceneRecords {
public:
    // The recorder's schedule in force, the draw positions it lists and the casters prepared for it; its
    // geometry cache (whose entries keep the caster caches) and shadow caster records; its water part; the
    // surface counts of the grass source and mask modes, the grass geometry and the grass draw memo. All
    // outlive the part.
    NativePicaDrawSceneRecords(const RendererDuomar::PicaCompositionSchedule& schedule,
                               const std::unordered_map<std::uint64_t, std::uint64_t>& drawPositions,
                               const std::unordered_map<std::uint64_t, RendererDuomar::VirtualShadowCaster>& casters,
                               std::unordered_map<std::uint64_t, NativePicaGeometryCacheEntry>& geometryCache,
                               RendererDuomar::PicaShadowCasterAnchors& casterAnchors, NativePicaDrawWater& water,
                               NativePicaGrassSurfaceCounts& sourceSurfaceCounts,
                               NativePicaGrassSurfaceCounts& maskSurfaceCounts,
                               Wexor::GrassGeometryRegistry& grassGeometry, Wexor::GrassDrawMemo& grassMemo);
    ~NativePicaDrawSceneRecords();
    NativePicaDrawSceneRecords(const NativePicaDrawSceneRecords&) = delete;
    NativePicaDrawSceneRecords& operator=(const NativePicaDrawSceneRecords&) = delete;

    // Every call needs them.
    void Attach(const NativePicaDrawSceneRecordSinks& sinks) { sinks_.emplace(sinks); }

    // Before the target is looked up: publishes the scene view of a scene-layer draw while the grass
    // provider plan is valid and lets the provider inspect the draw. Throws std::runtime_error "native PICA
    // draw is missing from its published sequence" for an accepted draw its sequence does not list.
    void PublishNativePicaDrawScene(NativePicaDrawContext& context);
    // Once the target is known: the target's reflection environment observes the draw, and a qualifying
    // scene draw is tracked in the motion history.
    void TrackNativePicaDrawHistory(NativePicaDrawContext& context);
    // After the pass is open: the packed vertex layout, then every record in order.
    void RecordNativePicaDrawSceneRecords(NativePicaDrawContext& context);
    // The steps the tests drive alone: the texture identities of the draw's units and their emission.
    void ResolveNativePicaDrawTextureIdentities(NativePicaDrawContext& context);
    void ObserveNativePicaDrawEmission(const NativePicaDrawContext& context);
    // Publishes the draw as a grass source (`mask` false, the draw path) or a mask surface (`mask` true,
    // sequence preparation) at its place in the sequence through the draw memo; true when a surface was
    // published.
    bool PublishNativePicaGrassSurface(const RendererDuomar::PicaDrawView& draw, std::uint64_t sequenceIndex,
                                       bool mask);

private:
    const NativePicaDrawSceneRecordSinks& Sinks() const;
    void BuildNativePicaDrawCaster(NativePicaDrawContext& context, const NativePicaDrawSceneRecordFrame& frame);
    void ObserveNativePicaSceneDistanceField(const NativePicaDrawContext& context,
                                             const NativePicaDrawSceneRecordFrame& frame);
    void RecordNativePicaSceneFrameDraw(NativePicaDrawContext& context, const NativePicaDrawSceneRecordFrame& frame);

    const RendererDuomar::PicaCompositionSchedule& schedule_;
    const std::unordered_map<std::uint64_t, std::uint64_t>& drawPositions_;
    const std::unordered_map<std::uint64_t, RendererDuomar::VirtualShadowCaster>& preparedCasters_;
    std::unordered_map<std::uint64_t, NativePicaGeometryCacheEntry>& geometryCache_;
    RendererDuomar::PicaShadowCasterAnchors& casterAnchors_;
    NativePicaDrawWater& water_;
    NativePicaGrassSurfaceCounts& sourceSurfaceCounts_;
    NativePicaGrassSurfaceCounts& maskSurfaceCounts_;
    Wexor::GrassGeometryRegistry& grassGeometry_;
    Wexor::GrassDrawMemo& grassMemo_;
    std::optional<NativePicaDrawSceneRecordSinks> sinks_;
    // The packed vertex layout of the scene records, built again only when a draw's sources differ.
    NativePicaSceneVertexLayouts sceneVertexLayouts_;
    // The scene frame record's description, refilled for every draw instead of made anew (see
    // RecordNativePicaSceneFrameDraw); between draws it holds no light snapshot.
    std::unique_ptr<Wexor::PicaSceneDrawRecordDesc> sceneDesc_;
    // The texture bindings of the draw whose identities were resolved last (the context's view of them).
    std::vector<RendererDuomar::PicaSceneTextureBinding> textureBindings_;
    // The scene frame record's vertex bindings, made again for every draw.
    std::vector<RendererDuomar::PicaSceneVertexBufferBinding> sceneVertexBindings_;
    // Whether the scene distance field was tried once.
    bool sceneDistanceFieldInitTried_ = false;
    // The process's surface emission registry, asked for at the first draw's emission (as every draw asked
    // for it before) and kept: the registry lives as long as the process.
    RendererDuomar::PicaSurfaceEmissionRegistry* emissionRegistry_ = nullptr;
};

}  // namespace Frelk

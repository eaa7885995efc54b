#pragma once
// The water side path of a native PICA draw, kept over the run by the draw recorder: whether a scene draw
// is a water surface (a scene water body or a catalog water texture), measured in world space through the
// draw's world instance, with the triangles of catalog water cached by instance key; the water texture
// catalog, read once per renderer; the ripple rings, advanced once per frame serial; the water members of
// a draw's surface lighting block and the flow tracks of water draws; and the water records a scene draw
// leaves on its target.
//
// The world instance is built over the geometry the backend's registry prepares (asked through
// NativePicaWaterHost) with the caches of the recorder's geometry entry; the frame serial and the frame's
// temporal sample come with each call. Render thread only.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "frelk/backends/vulkan/NativePicaWaterSurface.h"
#include "frelk/backends/vulkan/PicaWaterFlowTrack.h"
#include "frelk/backends/vulkan/PicaWaterRippleField.h"
#include "frelk/backends/vulkan/PicaWaterTextureCatalog.h"
#include "frelk/interfaces/PicaSceneWater.h"
#include "frelk/wexor/scene/PicaGeometryRegistry.h"
#include "frelk/wexor/shadows/PicaGiInstance.h"

namespace Frelk::RendererDuomar {
struct PicaDrawView;
struct PicaFrameTemporalSample;
struct PicaSurfaceLightingUniforms;
}  // namespace Frelk::RendererDuomar

namespace Frelk {

class NativePicaSurfaceLightingViewCache;
struct NativePicaDrawContext;
struct NativePicaDrawGeometrySources;
struct NativePicaGeometryCacheEntry;

// What the water path asks of the renderer around it: the draw's geometry from the registry, prepared as
// the draw path prepares it (geometries it evicts are retired on the way). The backend implements it.
class NativePicaWaterHost {
public:
    virtual ~NativePicaWaterHost() = default;
    virtual Wexor::PicaGeometryResolveResult ResolveNativePicaGeometry(const RendererDuomar::PicaDrawView& draw,
                                                                       const NativePicaDrawGeometrySources& sources,
                                                                       bool repackForNri) = 0;
};

class NativePicaDrawWater {
public:
    // The recorder's geometry cache (whose entries keep the world instance's mesh cache) and its camera
    // view cache; both outlive the part.
    NativePicaDrawWater(std::unordered_map<std::uint64_t, NativePicaGeometryCacheEntry>& geometryCache,
                        const NativePicaSurfaceLightingViewCache& viewCache)
        : geometryCache_(geometryCache), viewCache_(viewCache) {}
    NativePicaDrawWater(const NativePicaDrawWater&) = delete;
    NativePicaDrawWater& operator=(const NativePicaDrawWater&) = delete;

    // What the geometry is prepared through; it outlives the part.
    void Attach(NativePicaWaterHost& host) { host_ = &host; }

    // Whether the draw is a water surface, and its measurement (empty: no water). Throws "native PICA
    // geometry preparation failed" when the registry cannot prepare the geometry, and the topology errors
    // of ToPicaSceneTopology; the draw path declines its water measurement for those.
    NativePicaWaterSurface ResolveNativePicaWaterSurface(const RendererDuomar::PicaDrawView& draw);
    // The water texture catalog, read once per renderer from KESTROWE_WATER_TEXTURE_CATALOG; null without one.
    const RendererDuomar::PicaWaterTextureCatalog* WaterTextureCatalog();
    // The ripple rings of frame serial `serial`, advanced once per serial to the water clock in seconds.
    const RendererDuomar::PicaWaterRings& AdvanceWaterRipples(const RendererDuomar::PicaSceneWaterBodies& bodies,
                                                              float seconds, std::uint64_t serial);
    // The water members of the block (bodies, ripples advanced for frame serial `serial`, waterfall
    // height), and the draw's flow track over the frame's temporal sample.
    void AssignNativePicaDrawWater(NativePicaDrawContext& context, RendererDuomar::PicaSurfaceLightingUniforms& block,
                                   std::uint64_t serial);
    void TrackNativePicaDrawWaterFlow(NativePicaDrawContext& context,
                                      RendererDuomar::PicaSurfaceLightingUniforms& block,
                                      const RendererDuomar::PicaFrameTemporalSample& sample);
    // The water records of a scene draw on its target in frame serial `serial`: the scene's bodies, the
    // draw's triangles and the body it derived.
    void RecordNativePicaDrawWater(NativePicaDrawContext& context, std::uint64_t serial);

    // The frame serial of the last draw that carried scene water bodies or derived a water body.
    std::uint64_t lastWaterFrame_ = 0;
    // The catalog (loaded at most once), the triangles of catalog water draws by instance key (emptied
    // whole beyond 1,024 sets), the ripple field with the rings of the last frame serial it was advanced
    // for, and the declined measurements.
    std::optional<RendererDuomar::PicaWaterTextureCatalog> waterTextureCatalog_;
    bool waterTextureCatalogLoaded_ = false;
    std::unordered_map<std::uint64_t, std::shared_ptr<const RendererDuomar::PicaWaterTriangles>> waterTriangleCache_;
    RendererDuomar::PicaWaterRippleField waterRippleField_;
    RendererDuomar::PicaWaterRings waterRings_{};
    std::optional<std::uint64_t> waterRingsFrameSerial_;
    std::uint64_t declinedWaterMeasurements_ = 0;
    // The water clock the ripples and the water members run on, and the flow tracks of water draws by
    // geometry identity (emptied whole at kNativePicaWaterFlowTrackLimit).
    std::chrono::steady_clock::time_point waterClockStart_ = std::chrono::steady_clock::now();
    std::unordered_map<std::uint64_t, RendererDuomar::PicaWaterFlowTrack> waterFlowTracks_;

private:
    // The catalog-water flags and the world instance of the water path, and its triangles.
    std::uint8_t NativePicaWaterCatalogFlags(const RendererDuomar::PicaDrawView& draw);
    std::optional<RendererDuomar::PicaGiInstance> BuildNativePicaWaterInstance(const RendererDuomar::PicaDrawView& draw,
                                                                               const std::array<float, 16>& viewToWorld,
                                                                               std::uint64_t& instanceKey);
    void ResolveNativePicaWaterTriangles(const RendererDuomar::PicaGiInstance& instance, std::uint64_t instanceKey,
                                         NativePicaWaterSurface& water);

    std::unordered_map<std::uint64_t, NativePicaGeometryCacheEntry>& geometryCache_;
    const NativePicaSurfaceLightingViewCache& viewCache_;
    NativePicaWaterHost* host_ = nullptr;
};

}  // namespace Frelk

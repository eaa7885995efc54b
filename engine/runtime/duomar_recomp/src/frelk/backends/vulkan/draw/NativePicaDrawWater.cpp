// The water side path of a native PICA draw: whether a scene draw is a water surface (a scene water body
// or a catalog water texture), measured in world space through the draw's world instance, with the
// triangles of catalog water cached by instance key; the water texture catalog, read once per renderer;
// the ripple rings, advanced once per frame serial; the water members of the surface lighting block with
// the draw's flow track; and the water records a scene draw leaves on its target.
#include "frelk/backends/vulkan/draw/NativePicaDrawWater.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <spdlog/spdlog.h>

#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/backends/vulkan/NativePicaSurfaceLightingViewCache.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawGeometrySources.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawPicture.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawSurfaceLighting.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/backends/vulkan/NativePicaWaterSurface.h"
#include "frelk/backends/vulkan/PicaWaterSurfaces.h"
#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingAssignments.h"

namespace Frelk {

using RendererDuomar::PicaDrawView;
using RendererDuomar::PicaGiInstance;
using RendererDuomar::PicaSceneWaterBodies;
using RendererDuomar::PicaWaterTriangles;

namespace {

constexpr std::size_t kVertexFloatRegisterOffset = 80;  // the boolean word, then the float registers
constexpr std::uint64_t kGoldenRatio = 0x9e3779b97f4a7c15ull;
constexpr std::uint8_t kCatalogWaterBits = 0x7;
constexpr std::size_t kWaterTriangleCacheLimit = 1024;
// Largest height difference, in world units, at which catalog water still counts as flat and can
// stand for a body of its own.
constexpr float kFlatTolerance = 4.0f;
// The catalog names a few hundred textures; a bigger file is not one.
constexpr std::uintmax_t kMaxCatalogBytes = 16u << 20;
// The highest accepted unit index, not a count: the catalog look-up skips units above 2, so units
// 0, 1 and 2 take part.
constexpr std::size_t kMaxUnits = 2;

std::uint32_t FloatBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The file whole, or none when it cannot be opened or read, or is larger than a catalog can be.
std::optional<std::string> ReadCatalogText(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return std::string{};  // a file that cannot be opened reads as empty
    }
    // The file was opened at its end, so the position is its size. A failed query gives a negative
    // number, which has to be caught before the cast to an unsigned type makes it huge.
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxCatalogBytes) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    // Back to the start, since opening at the end left nothing to read from there.
    file.seekg(0);
    if (!file.read(text.data(), size)) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

// Returns the parsed catalog, or null when the variable is unset or empty or the text does not
// parse. The pointer refers to a member, so it lives no longer than this object.
const RendererDuomar::PicaWaterTextureCatalog* NativePicaDrawWater::WaterTextureCatalog() {
    if (!waterTextureCatalogLoaded_) {
        // Set before the attempt, so a bad catalog is read and warned about once and not again for
        // every draw.
        waterTextureCatalogLoaded_ = true;
        const char* path = std::getenv("KESTROWE_WATER_TEXTURE_CATALOG");
        if (path != nullptr && path[0] != '\0') {
            const std::optional<std::string> text = ReadCatalogText(path);
            waterTextureCatalog_ = text ? RendererDuomar::PicaWaterTextureCatalog::Parse(*text) : std::nullopt;
            if (waterTextureCatalog_) {
                spdlog::info("Water texture catalog: {} textures", waterTextureCatalog_->entries.size());
            } else {
                spdlog::warn("Water texture catalog is unreadable: {}", path);
            }
        }
    }
    return waterTextureCatalog_ ? &*waterTextureCatalog_ : nullptr;
}

// Feeds the latest interactors to the ripple field as movers and keeps the resulting rings. The
// first call with a new serial does the work; later calls with that serial return the stored rings
// and ignore their bodies and seconds. The reference is to a member that the next advance
// overwrites.
const RendererDuomar::PicaWaterRings& NativePicaDrawWater::AdvanceWaterRipples(const PicaSceneWaterBodies& bodies,
                                                                               float seconds, std::uint64_t serial) {
    if (waterRingsFrameSerial_ == serial) {
        return waterRings_;
    }
    waterRingsFrameSerial_ = serial;
    const std::vector<Wexor::GrassInteractor> actors = Wexor::GrassInteractionBridge::Instance().LatestActors();
    std::vector<RendererDuomar::PicaWaterMover> movers;
    movers.reserve(actors.size());
    for (const Wexor::GrassInteractor& actor : actors) {
        movers.push_back({actor.identity, actor.position[0], actor.position[1], actor.position[2], actor.radius,
                          actor.height * 2.0f});
    }
    waterRippleField_.Advance(seconds, movers.data(), movers.size(), bodies);
    waterRings_ = waterRippleField_.Rings();
    return waterRings_;
}

// Combines the catalog flags of the draw's textures with OR, so entries 0x1 and 0x4 on two units
// give 0x5. Zero means there is no catalog or nothing matched.
std::uint8_t NativePicaDrawWater::NativePicaWaterCatalogFlags(const PicaDrawView& draw) {
    const RendererDuomar::PicaWaterTextureCatalog* catalog = WaterTextureCatalog();
    std::uint8_t flags = 0;
    if (catalog == nullptr) {
        return flags;
    }
    for (const RendererDuomar::PicaTextureView& texture : draw.textures) {
        if (texture.type != 0 || texture.unit > kMaxUnits) {
            continue;
        }
        // A texture without a content hash cannot be looked up and is passed over; the draw's
        // other textures can still match.
        const std::optional<std::uint64_t> hash = ResolveNativeTextureBaseLevelContentHash(texture);
        if (!hash) {
            continue;
        }
        if (const std::optional<std::uint8_t> found =
                catalog->Find(*hash, RendererDuomar::PicaWaterTextureSizeKey(texture.width, texture.height))) {
            flags |= *found;
        }
    }
    return flags;
}

// Prepares the draw's geometry and builds its world instance, returning none for a draw that
// cannot be described, packed or given valid bounds. Missing geometry after a resolve is an
// exception instead. The caller must have checked that the vertex uniforms hold at least 80 bytes,
// as the copy and the subspan below rely on it.
std::optional<PicaGiInstance> NativePicaDrawWater::BuildNativePicaWaterInstance(
    const PicaDrawView& draw, const std::array<float, 16>& viewToWorld, std::uint64_t& instanceKey) {
    NativePicaDrawGeometrySources sources;
    if (!DescribeNativePicaDrawGeometrySources(draw, sources)) {
        return std::nullopt;
    }
    const RendererDuomar::PicaNriVertexInputLayout layout =
        Wexor::BuildPicaNriVertexInputLayout(sources.Bindings(), sources.Attributes());
    if (!layout.error.empty() || layout.bindings.empty() || layout.attributes.empty()) {
        return std::nullopt;
    }
    // The topology is checked before the registry is asked, so a declined draw leaves no entry behind.
    const RendererDuomar::PicaSceneTopology topology = ToPicaSceneTopology(draw.topology);
    // The instance builder reads the packed streams.
    if (host_ == nullptr) {
        throw std::logic_error("native PICA water path used without its host");
    }
    const Wexor::PicaGeometryResolveResult resolved = host_->ResolveNativePicaGeometry(draw, sources, true);
    const Wexor::PicaPreparedGeometry* geometry = resolved.geometry;
    if (geometry == nullptr) {
        throw std::runtime_error("native PICA geometry preparation failed");
    }
    // The instance is built from packed bytes, and its GI cache is filed under the geometry
    // identity, so geometry that is not persistent, not packed or empty is declined.
    if (!resolved.persistent || !geometry->packed || geometry->payload.empty()) {
        return std::nullopt;
    }
    const RendererDuomar::PicaShadowGeometryView view{
        geometry->payload,     geometry->packedBindings, layout.attributes,      layout.bindings,
        geometry->indexOffset, draw.baseVertex,          geometry->elementCount, geometry->indexed};
    std::uint32_t booleans = 0;
    std::memcpy(&booleans, draw.vertexUniformBytes.data(), sizeof(booleans));
    // Multiplication binds tighter than XOR, so only the layout hash is scaled before the other
    // parts are mixed in. The content version takes part so that edited geometry gets a different
    // key. The output is written even if the instance is declined afterwards.
    instanceKey =
        geometry->layoutHash * kGoldenRatio ^ geometry->contentVersion ^ geometry->identity ^ draw.vertexShaderKey;
    PicaGiInstance instance =
        RendererDuomar::BuildPicaGiInstance(view, topology, draw.temporalVertexProgram.hook_layout, booleans,
                                            draw.vertexUniformBytes.subspan(kVertexFloatRegisterOffset), viewToWorld,
                                            instanceKey, geometryCache_[geometry->identity].giCache);
    if (!instance.mesh || instance.mesh->indices.empty() || !instance.bounds.valid) {
        return std::nullopt;
    }
    return instance;
}

// Splits the instance into surface and steep triangles, through the cache when there is a key.
// Expects the bounds in water to be set already, since the path without a key derives one from
// them.
void NativePicaDrawWater::ResolveNativePicaWaterTriangles(const PicaGiInstance& instance, std::uint64_t instanceKey,
                                                          NativePicaWaterSurface& water) {
    const auto split = [&] {
        return std::make_shared<const PicaWaterTriangles>(
            SplitPicaWaterTriangles(instance.mesh->vertices, instance.mesh->indices, instance.transform));
    };
    if (instanceKey != 0) {
        // The whole cache is dropped once it has grown past the limit. Surfaces that still hold
        // triangles are unaffected, because they share ownership of them.
        if (waterTriangleCache_.size() > kWaterTriangleCacheLimit) {
            waterTriangleCache_.clear();
        }
        std::shared_ptr<const PicaWaterTriangles>& entry = waterTriangleCache_[instanceKey];
        // An entry with both lists empty counts as not yet filled and is split again, so an empty
        // result is not kept for good.
        if (!entry || (entry->surfaceTriangles.empty() && entry->steepTriangles.empty())) {
            entry = split();
        }
        water.triangles = entry;
        water.trianglesKey = instanceKey;
    } else {
        // Nothing is cached without an instance key. The key made from the bounds still lets
        // RecordNativePicaDrawWater recognise the same surface within a frame.
        water.triangles = split();
        water.trianglesKey =
            std::uint64_t{FloatBits(water.boundsMin[0])} * kGoldenRatio ^ FloatBits(water.boundsMax[2]);
    }
}

// Works from cheap tests to costly ones: catalog flags and scene bodies, then the data the
// measurement needs, then the geometry. A draw that drops out before the bounds are known returns
// a surface with boundsValid unset, which AssignNativePicaDrawWater takes as no water.
NativePicaWaterSurface NativePicaDrawWater::ResolveNativePicaWaterSurface(const PicaDrawView& draw) {
    NativePicaWaterSurface water;
    // Skipping untextured draws here also means that they don't trigger loading the catalog.
    const std::uint8_t flags = draw.textures.empty() ? 0 : NativePicaWaterCatalogFlags(draw);
    const bool catalogWater = (flags & kCatalogWaterBits) != 0;
    const PicaSceneWaterBodies* bodies = draw.lightBinding.waterBodies.get();
    const bool sceneBodies = bodies != nullptr && bodies->count != 0;
    if (!sceneBodies && !catalogWater) {
        return water;
    }
    Wexor::DirectionalShadowMatrix inverse{};
    // The world matrix comes from inverting the light binding's view matrix, so a draw without
    // one, or with one that cannot be inverted, is not measured. The uniform size test is what the
    // reads in BuildNativePicaWaterInstance depend on.
    if (!draw.geometryIdentityAvailable || draw.vertexCount == 0 || draw.vertexBindings.empty() ||
        draw.vertexAttributes.empty() || draw.vertexUniformBytes.size() < kVertexFloatRegisterOffset ||
        !draw.lightBinding.hasWorldToView ||
        !Wexor::InvertDirectionalShadowMatrix(draw.lightBinding.worldToView, inverse)) {
        return water;
    }
    std::uint64_t instanceKey = 0;
    const std::optional<PicaGiInstance> instance = BuildNativePicaWaterInstance(draw, inverse, instanceKey);
    if (!instance) {
        return water;
    }
    water.boundsMin = instance->bounds.min;
    water.boundsMax = instance->bounds.max;
    water.boundsValid = true;
    if (sceneBodies) {
        // Limits the reported count to the array's capacity. The loop stops at the first body
        // reached, because one is enough to rule out a derived body.
        const std::uint32_t count = std::min(bodies->count, RendererDuomar::kPicaSceneWaterBodyCapacity);
        for (std::uint32_t i = 0; i < count && !water.reachesBody; ++i) {
            water.reachesBody = PicaWaterSurfaceReaches(water.boundsMin, water.boundsMax, bodies->bodies[i]);
        }
        water.matchedBody = MatchPicaWaterSurface(water.boundsMin, water.boundsMax, *bodies);
    }
    water.catalogFlags = flags;
    if (!catalogWater) {
        return water;
    }
    water.catalogWater = true;
    ResolveNativePicaWaterTriangles(*instance, instanceKey, water);
    const std::array<float, 3>& min = water.boundsMin;
    const std::array<float, 3>& max = water.boundsMax;
    // Only flat water that no scene body reaches gets a body of its own, spanning the bounds in x
    // and z at their middle height. With y from 10 to 12 the spread of 2 is within 4, and the
    // level is (12 + 10) / 2 = 11.
    if (!water.reachesBody && max[1] - min[1] <= kFlatTolerance && max[0] >= min[0] && max[2] >= min[2]) {
        water.derivedBody =
            RendererDuomar::PicaSceneWaterBody{min[0], min[2], max[0], max[2], (max[1] + min[1]) / 2.0f, 0};
    }
    return water;
}

// Writes the water members of the lighting block for a draw with valid bounds, a current view and
// either scene bodies or catalog water. Otherwise the block is left as it came.
void NativePicaDrawWater::AssignNativePicaDrawWater(NativePicaDrawContext& context,
                                                    RendererDuomar::PicaSurfaceLightingUniforms& block,
                                                    std::uint64_t serial) {
    const NativePicaWaterSurface& water = context.classification.water;
    const RendererDuomar::PicaSurfaceLightingView* view = viewCache_.Current();
    const RendererDuomar::PicaSceneWaterBodies* bindingBodies = context.draw.lightBinding.waterBodies.get();
    const bool sceneBodies = bindingBodies != nullptr && bindingBodies->count != 0;
    if (!water.boundsValid || view == nullptr || (!sceneBodies && !water.catalogWater)) {
        return;
    }
    // A flat catalog water draw that no scene body reaches stands for its own body.
    RendererDuomar::PicaSceneWaterBodies bodies;
    // A derived body takes precedence, even if the scene has bodies elsewhere, because it exists
    // only when none of them reaches this draw. Catalog water without either goes on with an empty
    // list.
    if (water.derivedBody) {
        bodies.bodies[0] = *water.derivedBody;
        bodies.count = 1;
    } else if (sceneBodies) {
        bodies = *bindingBodies;
    }
    const double clock = std::chrono::duration<double>(std::chrono::steady_clock::now() - waterClockStart_).count();
    std::array<std::array<float, 4>, RendererDuomar::kPicaWaterRingCount> rings{};
    RendererDuomar::PicaSurfaceWaterRequest request;
    if (sceneBodies) {
        // A float has fewer exact digits the larger it grows, so the ripple time is wrapped while
        // still a double and narrowed afterwards.
        const double wrapped = clock > 0.0 ? std::fmod(clock, kNativePicaWaterClockWrapSeconds) : 0.0;
        const RendererDuomar::PicaWaterRings& advanced =
            AdvanceWaterRipples(bodies, static_cast<float>(wrapped), serial);
        for (std::size_t i = 0; i < rings.size(); ++i) {
            const RendererDuomar::PicaWaterRing& ring = advanced[i];
            rings[i] = {ring.x, ring.z, ring.startTime, ring.strength};
        }
        request.rings = rings;
    }
    request.view = view;
    // The request points at the local copy, so it is valid only until this method returns.
    request.bodies = &bodies;
    request.boundsMinimum = water.boundsMin;
    request.boundsMaximum = water.boundsMax;
    request.clockSeconds = clock;
    request.catalogWater = water.catalogWater;
    RendererDuomar::AssignPicaSurfaceWater(block, request);
    if (water.catalogWater && (water.catalogFlags & kNativePicaWaterfallCatalogBit) != 0 &&
        NativePicaWaterfallBounds(water.boundsMin, water.boundsMax)) {
        // A fall lands at its bottom: the ripples there are measured from the bounds' lowest point.
        std::array<float, 4> ripples = ReadPicaSurfaceLightingFloat4(block, kPicaSurfaceWaterRipplesOffset);
        ripples[3] = water.boundsMin[1];
        WritePicaSurfaceLightingFloat4(block, kPicaSurfaceWaterRipplesOffset, ripples);
    }
}

// Measures how a water draw's texture coordinates drift and stores the flow in the block. Call it
// after AssignNativePicaDrawWater: the value tested first belongs to the water members, and
// without a positive one the draw is passed over.
void NativePicaDrawWater::TrackNativePicaDrawWaterFlow(NativePicaDrawContext& context,
                                                       RendererDuomar::PicaSurfaceLightingUniforms& block,
                                                       const RendererDuomar::PicaFrameTemporalSample& sample) {
    const RendererDuomar::PicaDrawView& draw = context.draw;
    const RendererDuomar::PicaVertexTextureCoordinateLayout& coordinates =
        draw.temporalVertexProgram.hook_layout.texture_coordinates[0];
    if (!(ReadPicaSurfaceLightingFloat4(block, kPicaSurfaceWaterViewTranslationOffset)[3] > 0.0f) ||
        !sample.Available() || !coordinates.Available()) {
        return;
    }
    const std::optional<std::array<float, 2>> offset = ReadNativePicaWaterFlowOffset(
        draw.vertexUniformBytes.subspan(kPicaSurfaceLightingFloatRegisterOffset), coordinates);
    if (!offset) {
        return;
    }
    // Trimming must come before the look-up below, because clearing the map afterwards would leave
    // the track reference dangling.
    ClearFullNativePicaWaterFlowTracks(waterFlowTracks_);
    // Tracks are kept by geometry identity, so samples of the same geometry in successive frames
    // continue one track.
    const RendererDuomar::PicaWaterFlowTrack& track = RendererDuomar::AdvancePicaWaterFlow(
        waterFlowTracks_[draw.geometryIdentity], sample.currentSource, static_cast<float>(sample.sourceRate), *offset);
    // A flow is a change between offsets, so a single sample cannot give one. The third component
    // marks the flow as present, and the fourth is written back unchanged.
    if (track.samples >= 2) {
        std::array<float, 4> flow = ReadPicaSurfaceLightingFloat4(block, kPicaSurfaceWaterFlowOffset);
        flow[0] = track.flow[0];
        flow[1] = track.flow[1];
        flow[2] = 1.0f;
        WritePicaSurfaceLightingFloat4(block, kPicaSurfaceWaterFlowOffset, flow);
    }
}

// Leaves the frame's water on the target: the scene bodies, the catalog triangles and the derived
// bodies. Each kind has its own frame serial, so whichever arrives first in a new frame resets
// only its own list.
void NativePicaDrawWater::RecordNativePicaDrawWater(NativePicaDrawContext& context, std::uint64_t serial) {
    const PicaDrawView& draw = context.draw;
    if (draw.domain != kNativePicaSceneDomain) {
        return;
    }
    NativePicaRenderTarget& target = *context.target;
    if (draw.lightBinding.waterBodies) {
        target.waterBodies = draw.lightBinding.waterBodies;
        target.waterBodiesFrameSerial = serial;
        // An empty set of bodies is still stored on the target, but it does not count as water
        // seen in this frame.
        if (draw.lightBinding.waterBodies->count >= 1) {
            lastWaterFrame_ = serial;
        }
    }
    const NativePicaWaterSurface& water = context.classification.water;
    if (water.triangles && (!water.triangles->surfaceTriangles.empty() || !water.triangles->steepTriangles.empty())) {
        // The triangles and their keys are parallel lists, so they are cleared together here and
        // extended together below.
        if (target.waterTrianglesFrameSerial != serial) {
            target.waterTriangles.clear();
            target.waterTriangleKeys.clear();
            target.waterTrianglesFrameSerial = serial;
        }
        // The same surface can be drawn more than once in a frame; the key keeps its triangles
        // from being added again.
        if (std::find(target.waterTriangleKeys.begin(), target.waterTriangleKeys.end(), water.trianglesKey) ==
            target.waterTriangleKeys.end()) {
            target.waterTriangles.push_back(water.triangles);
            target.waterTriangleKeys.push_back(water.trianglesKey);
        }
    }
    if (water.derivedBody) {
        RendererDuomar::PicaSceneWaterBodies& derived = target.derivedWaterBodies;
        if (target.derivedWaterFrameSerial != serial) {
            // Resetting the count is enough: old entries stay in the array, but the search below
            // ends at the count and new bodies overwrite them.
            derived.count = 0;
            target.derivedWaterFrameSerial = serial;
        }
        const auto end = derived.bodies.begin() + derived.count;
        // The capacity test comes first so the append stays inside the array. A duplicate or a
        // body beyond capacity is dropped, yet the frame is still marked as having water.
        if (derived.count < RendererDuomar::kPicaSceneWaterBodyCapacity &&
            std::find(derived.bodies.begin(), end, *water.derivedBody) == end) {
            derived.bodies[derived.count++] = *water.derivedBody;
        }
        lastWaterFrame_ = serial;
    }
}

}  // namespace Frelk

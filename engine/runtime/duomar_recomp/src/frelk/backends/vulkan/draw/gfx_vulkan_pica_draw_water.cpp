// The water side path of a native PICA draw: whether a scene draw is a water surface (a scene water body
// or a catalog water texture), measured in world space through the draw's world instance, with the
// triangles of catalog water cached by instance key; the water texture catalog, read once per renderer;
// and the ripple rings, advanced once per frame serial.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <spdlog/spdlog.h>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawGeometrySources.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/backends/vulkan/NativePicaWaterSurface.h"
#include "frelk/backends/vulkan/PicaWaterSurfaces.h"
#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"

namespace Frelk {

using RendererDuomar::PicaDrawView;
using RendererDuomar::PicaGiInstance;
using RendererDuomar::PicaSceneWaterBodies;
using RendererDuomar::PicaWaterTriangles;

namespace {

// ResolveNativePicaWaterSurface turns away a draw with fewer uniform bytes than this, which keeps
// the read of the boolean word and the subspan at this offset in range.
constexpr std::size_t kVertexFloatRegisterOffset = 80;  // the boolean word, then the float registers
// Multiplying one hash by this odd constant before the XOR keeps two equal inputs from cancelling
// to zero and spreads small values over the whole 64 bits.
constexpr std::uint64_t kGoldenRatio = 0x9e3779b97f4a7c15ull;
// A draw is catalog water when its combined flags share a bit with this mask: 0x5 qualifies, 0x8
// alone does not.
constexpr std::uint8_t kCatalogWaterBits = 0x7;
constexpr std::size_t kWaterTriangleCacheLimit = 1024;
// The greatest height of the world bounds, in world units, at which a surface still yields a
// derived water body.
constexpr float kFlatTolerance = 4.0f;
// The catalog names a few hundred textures; a bigger file is not one.
constexpr std::uintmax_t kMaxCatalogBytes = 16u << 20;
// The highest unit index accepted, not a count: units 0, 1 and 2 pass the check.
constexpr std::size_t kMaxUnits = 2;

// Copies the bit pattern rather than converting the number, so bounds that differ only in their
// fractions still give different keys.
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
    // The file was opened at its end, so the position is its size. The limit is tested before the
    // string is allocated, and a file of exactly the limit is still accepted.
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxCatalogBytes) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    if (!file.read(text.data(), size)) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

// Returns null when there is no catalog. The pointer refers into the renderer's own member, so
// callers must not keep it beyond the renderer.
const RendererDuomar::PicaWaterTextureCatalog* GfxRenderingAPIVulkan::WaterTextureCatalog() {
    if (!waterTextureCatalogLoaded_) {
        // Set before the read, so a missing or bad catalog is tried and warned about once rather
        // than on each draw that asks for it.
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

// The first call in a frame does the work. Later calls with the same frame number get the stored
// rings back, and their bodies and seconds are ignored, so the ripples do not run faster when
// several draws ask.
const RendererDuomar::PicaWaterRings& GfxRenderingAPIVulkan::AdvanceWaterRipples(const PicaSceneWaterBodies& bodies,
                                                                                 float seconds) {
    const std::uint64_t serial = frameState_.frameNumber;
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

// Combines the catalog flags of the draw's textures with OR: one texture with 0x1 and another with
// 0x4 give 0x5. Without a catalog or a match the result is 0.
std::uint8_t GfxRenderingAPIVulkan::NativePicaWaterCatalogFlags(const PicaDrawView& draw) {
    const RendererDuomar::PicaWaterTextureCatalog* catalog = WaterTextureCatalog();
    std::uint8_t flags = 0;
    if (catalog == nullptr) {
        return flags;
    }
    for (const RendererDuomar::PicaTextureView& texture : draw.textures) {
        if (texture.type != 0 || texture.unit > kMaxUnits) {
            continue;
        }
        // The catalog is searched by content hash and size together. A texture whose hash cannot
        // be resolved is passed over, and the others still count.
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

// Builds the draw's world-space instance and writes its key to instanceKey. The caller must
// already have checked the size of the uniform bytes. A draw that does not suit returns none,
// while geometry that fails to resolve throws.
std::optional<PicaGiInstance> GfxRenderingAPIVulkan::BuildNativePicaWaterInstance(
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
    const Wexor::PicaGeometryResolveResult resolved = ResolveNativePicaGeometry(draw, sources, true);
    const Wexor::PicaPreparedGeometry* geometry = resolved.geometry;
    if (geometry == nullptr) {
        throw std::runtime_error("native PICA geometry preparation failed");
    }
    // Only persistent geometry goes on, because its identity selects the recorder's cache entry
    // below. The builder also needs the packed payload to read from.
    if (!resolved.persistent || !geometry->packed || geometry->payload.empty()) {
        return std::nullopt;
    }
    const RendererDuomar::PicaShadowGeometryView view{
        geometry->payload,     geometry->packedBindings, layout.attributes,      layout.bindings,
        geometry->indexOffset, draw.baseVertex,          geometry->elementCount, geometry->indexed};
    std::uint32_t booleans = 0;
    std::memcpy(&booleans, draw.vertexUniformBytes.data(), sizeof(booleans));
    // Multiplication binds tighter than XOR, so only the layout hash is scaled. Content version,
    // identity and vertex shader are then mixed in, and a change in one of them normally gives a
    // new key.
    instanceKey =
        geometry->layoutHash * kGoldenRatio ^ geometry->contentVersion ^ geometry->identity ^ draw.vertexShaderKey;
    // The entry's giCache belongs to the geometry cache that placement also uses. Indexing creates
    // the entry if the draw has not been placed yet.
    PicaGiInstance instance = RendererDuomar::BuildPicaGiInstance(
        view, topology, draw.temporalVertexProgram.hook_layout, booleans,
        draw.vertexUniformBytes.subspan(kVertexFloatRegisterOffset), viewToWorld, instanceKey,
        drawRecorder_.nativePicaGeometryCache_[geometry->identity].giCache);
    if (!instance.mesh || instance.mesh->indices.empty() || !instance.bounds.valid) {
        return std::nullopt;
    }
    return instance;
}

// Fills in the triangles and their key. The instance must have a mesh, and the water bounds must
// already be set, since the uncached key is made from them.
void GfxRenderingAPIVulkan::ResolveNativePicaWaterTriangles(const PicaGiInstance& instance, std::uint64_t instanceKey,
                                                            NativePicaWaterSurface& water) {
    const auto split = [&] {
        return std::make_shared<const PicaWaterTriangles>(
            SplitPicaWaterTriangles(instance.mesh->vertices, instance.mesh->indices, instance.transform));
    };
    // Key 0 is treated as no key: the triangles are split anew and not cached.
    if (instanceKey != 0) {
        // The cache is emptied whole once it holds more than the limit, so it can reach 1025
        // entries. This comes before the lookup because clearing would invalidate the entry
        // reference. Surfaces that already hold triangles keep them through their shared pointers.
        if (waterTriangleCache_.size() > kWaterTriangleCacheLimit) {
            waterTriangleCache_.clear();
        }
        std::shared_ptr<const PicaWaterTriangles>& entry = waterTriangleCache_[instanceKey];
        // Covers both a new entry and one whose two lists are empty; the latter is split again
        // each time it is asked for.
        if (!entry || (entry->surfaceTriangles.empty() && entry->steepTriangles.empty())) {
            entry = split();
        }
        water.triangles = entry;
        water.trianglesKey = instanceKey;
    } else {
        water.triangles = split();
        water.trianglesKey =
            std::uint64_t{FloatBits(water.boundsMin[0])} * kGoldenRatio ^ FloatBits(water.boundsMax[2]);
    }
}

// Runs the cheap tests first: catalog flags and scene bodies decide whether the draw can be water
// before any geometry is resolved. The instance then gives the world bounds, which are compared
// with the scene bodies, and catalog water also gets triangles. An early return leaves boundsValid
// unset.
NativePicaWaterSurface GfxRenderingAPIVulkan::ResolveNativePicaWaterSurface(const PicaDrawView& draw) {
    NativePicaWaterSurface water;
    const std::uint8_t flags = draw.textures.empty() ? 0 : NativePicaWaterCatalogFlags(draw);
    const bool catalogWater = (flags & kCatalogWaterBits) != 0;
    const PicaSceneWaterBodies* bodies = draw.lightBinding.waterBodies.get();
    const bool sceneBodies = bodies != nullptr && bodies->count != 0;
    if (!sceneBodies && !catalogWater) {
        return water;
    }
    Wexor::DirectionalShadowMatrix inverse{};
    // The builder needs a view-to-world matrix, so a draw without a world-to-view matrix, or with
    // one that cannot be inverted, is not measured.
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
        // The count is clamped to the array's capacity before indexing, and the loop stops at the
        // first body reached.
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
    // A body is derived only for flat catalog water that reaches no scene body. Its level is the
    // middle of the height range: bounds from y 10 to 13 span 3, within the tolerance of 4, and
    // give 11.5.
    if (!water.reachesBody && max[1] - min[1] <= kFlatTolerance && max[0] >= min[0] && max[2] >= min[2]) {
        water.derivedBody =
            RendererDuomar::PicaSceneWaterBody{min[0], min[2], max[0], max[2], (max[1] + min[1]) / 2.0f, 0};
    }
    return water;
}

}  // namespace Frelk

// World placements: versions, the per-blade pass on the step's workers, the shadow grid, the culling
// clusters with their bounding-sphere tree, then the mid-range clustering.

#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "frelk/wexor/grass/GrassFnv.h"
#include "frelk/wexor/grass/GrassWorkerThreads.h"
#include "frelk/wexor/grass/culling/GrassStableVisibility.h"
#include "frelk/wexor/grass/placement/GrassParallelWork.h"
#include "frelk/wexor/grass/placement/GrassShadowGridBuilder.h"
#include "frelk/wexor/grass/placement/GrassSphereTree.h"
#include "frelk/wexor/grass/placement/GrassWorldTransform.h"
#include "frelk/wexor/grass/textures/GrassPlacementRuleVersion.h"
#include "frelk/wexor/grass/textures/GrassTextureWrap.h"

namespace Frelk::Wexor {
namespace {

// Turns a request's anchors into a world placement in dependent stages. The blade pass fills
// arrays parallel to the anchors, and the shadow grid reuses the texture samples it resolved.
// Clusters read visibility from the finished culling anchors, the sphere tree is built from the
// clusters, and the mid-range stage reads the finished blades. Versions are hashes of the
// request's inputs, so they can be computed without building anything. The packing helpers squeeze
// directions and normals into 32 bits.
std::uint32_t Snorm16(float x) {
    // NaN would make the integer conversion undefined; it packs as 0.
    const float clamped = x == x ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
    // Scaling by 32767 keeps the result within -32767 to 32767, so -32768 is never produced and
    // opposite inputs pack to opposite values.
    const auto value = static_cast<std::int16_t>(std::round(clamped * 32767.0f));
    // Going through the unsigned 16-bit type stops sign extension: -1 becomes 0x8001, not
    // 0xFFFF8001, which would overwrite the other half when two values are combined.
    return static_cast<std::uint16_t>(value);
}

// Zero counts as positive, which the octahedral fold relies on. For the normal (0, 0, -1) both
// coordinates are 0 and must fold to (1, 1); a sign of 0 would leave them at (0, 0), the code for
// (0, 0, 1).
float SignNonNegative(float v) {
    return v >= 0.0f ? 1.0f : -1.0f;
}

void BuildBlades(const GrassWorldPlacementRequest& request, std::vector<GrassTextureGridSample>& samples,
                 GrassWorldPlacement& out) {
    // All arrays get their final size before the workers start. Each worker then writes only its
    // own indices, so no lock is needed and nothing reallocates underneath another worker.
    const std::size_t n = request.anchors.size();
    out.instances.resize(n);
    out.cullingAnchors.resize(n);
    if (request.shadow) {
        out.shadowGridReferences.resize(n);
        samples.resize(n);
    }
    const GrassWorldTransform transform{request.objectToWorld, request.verticesInWorld};
    const unsigned workers = GrassStepWorkerCount(n);
    RunGrassParallelWork(workers, [&](std::size_t k) {
        // These bounds give adjoining ranges that cover every anchor once, even when the division
        // leaves a remainder: 10 anchors on 4 workers give 0-2, 2-5, 5-7 and 7-10, end excluded.
        const std::size_t from = k * n / workers;
        const std::size_t to = (k + 1) * n / workers;
        for (std::size_t i = from; i < to; ++i) {
            const GrassAnchor& anchor = request.anchors[i];
            const std::array<float, 3> p = transform.Point(anchor.position);
            std::array<float, 3> normal = transform.Normal(anchor.normal);
            // A zero normal means the transform left no usable length. Up is used instead, so the
            // offset below still moves the blade and the packed normal has a direction.
            if (normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f) {
                normal = {0.0f, 1.0f, 0.0f};
            }
            GrassWorldAnchor& blade = out.instances[i];
            for (int axis = 0; axis < 3; ++axis) {
                blade.position[axis] = p[axis] + normal[axis] * request.normalOffset;
            }
            blade.height = anchor.height * request.heightScale;
            blade.halfWidth = anchor.width * 0.5f;
            blade.rotation = anchor.rotation;
            blade.direction = GrassPackSnorm16x2(anchor.direction[0], anchor.direction[1]);
            blade.normal = GrassPackOctahedralNormal(normal);
            blade.seed = anchor.seed;
            blade.sourceReference = anchor.sourceReference;
            if (request.shadow) {
                // The resolved sample is stored as well as used for the colour, because the shadow
                // grid builder takes the samples after this pass.
                samples[i] = ResolveGrassTextureGridSample(anchor.uv[0], anchor.uv[1], request.wrapS, request.wrapT);
                blade.color = request.colorSource.SamplePacked(samples[i]);
            } else {
                blade.color =
                    request.colorSource.SamplePacked(anchor.uv[0], anchor.uv[1], request.wrapS, request.wrapT);
            }
            out.cullingAnchors[i] = {blade.position, GrassStableVisibilityValue(anchor.seed)};
        }
    });
}

// Must run after the blade pass, since it reads the culling anchors.
void BuildClusters(const GrassWorldPlacementRequest& request, GrassWorldPlacement& out) {
    const GrassWorldTransform transform{request.objectToWorld, request.verticesInWorld};
    const float scale = transform.Scale();
    const std::uint64_t n = request.anchors.size();
    out.clusters.resize(request.anchorClusters.size());
    for (std::size_t c = 0; c < request.anchorClusters.size(); ++c) {
        const GrassAnchorCluster& source = request.anchorClusters[c];
        GrassWorldCluster& cluster = out.clusters[c];
        cluster.firstInstance = source.first;
        // Clips the range to the anchors that exist: first 90 with count 20 out of 100 gives 10.
        // Testing the start first keeps the unsigned subtraction from wrapping.
        cluster.instanceCount =
            source.first >= n ? 0u
                              : static_cast<std::uint32_t>(std::min<std::uint64_t>(source.count, n - source.first));
        cluster.centre = transform.Point(source.center);
        cluster.height = source.max_height * request.heightScale;
        // The sphere grows by the blade height and the size of the normal offset, whatever
        // direction either takes. Scale 2, radius 5, height 1 and offset -0.5 give 11.5.
        cluster.radius = scale * source.radius + cluster.height + std::fabs(request.normalOffset);
        // Only the first blade is read, so this is the cluster's minimum only if its anchors come
        // with the lowest visibility first. A cluster starting past the end gets 1.
        cluster.minVisibility = source.first < n ? out.cullingAnchors[source.first].visibility : 1.0f;
    }
}

void BuildVisibilityTree(GrassWorldPlacement& out) {
    std::vector<GrassSphereTreeCluster> spheres(out.clusters.size());
    for (std::size_t c = 0; c < spheres.size(); ++c) {
        const GrassWorldCluster& cluster = out.clusters[c];
        spheres[c] = {cluster.centre, cluster.radius, cluster.height, cluster.minVisibility};
    }
    const std::vector<GrassSphereTreeNode> nodes =
        BuildGrassSphereTree(spheres, out.clusterOrder, {std::numeric_limits<float>::max(), false});
    out.visibilityNodes.resize(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const GrassSphereTreeNode& n = nodes[i];
        out.visibilityNodes[i] = {n.centre, n.radius, n.extent, n.first, n.count, n.end, n.minVisibility};
    }
}

// Whether a mid-range run's texture footprint lies inside the mask interior: the members' uv bounds per
// axis, wrapped when that keeps them one interval, else the whole axis.
bool RunInsideInterior(const GrassWorldPlacementRequest& request, const GrassMaskInterior& interior,
                       std::span<const GrassMidrangeClusters::Entry> members) {
    if (!interior.valid || members.empty()) {
        return false;
    }
    std::array<float, 2> low{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    std::array<float, 2> high{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (const GrassMidrangeClusters::Entry& member : members) {
        const std::array<float, 2>& uv = request.anchors[member.index].uv;
        for (int axis = 0; axis < 2; ++axis) {
            // Checked explicitly because std::min and std::max, called in this argument order,
            // would silently skip a NaN coordinate.
            if (!std::isfinite(uv[axis])) {
                return false;
            }
            low[axis] = std::min(low[axis], uv[axis]);
            high[axis] = std::max(high[axis], uv[axis]);
        }
    }
    std::array<float, 2> min{};
    std::array<float, 2> max{};
    for (int axis = 0; axis < 2; ++axis) {
        const GrassTextureWrap wrap = axis == 0 ? request.wrapS : request.wrapT;
        // Bounds inside one whole-number cell stay a single interval after wrapping; with a
        // repeating wrap, 1.2 to 1.4 becomes 0.2 to 0.4. A run from 0.9 to 1.1 would split in two,
        // so it takes the whole axis. The ends are sorted again below in case the wrap reverses
        // them.
        if (wrap == GrassTextureWrap::Clamp || std::floor(low[axis]) == std::floor(high[axis])) {
            const float a = WrapGrassTextureCoordinate(low[axis], wrap);
            const float b = WrapGrassTextureCoordinate(high[axis], wrap);
            min[axis] = std::min(a, b);
            max[axis] = std::max(a, b);
        } else {
            min[axis] = 0.0f;
            max[axis] = 1.0f;
        }
    }
    return interior.Contains(min, max);
}

void BuildMidrange(const GrassWorldPlacementRequest& request, GrassWorldPlacement& out) {
    GrassMaskInterior interior;
    if (request.midrangeAdaptive && request.interiorMask != nullptr && request.rule != nullptr) {
        interior = BuildGrassMaskInterior(*request.interiorMask, *request.rule);
    }
    out.midrange = BuildGrassMidrangeClusters(
        out.instances.size(), request.midrangeCellExtent,
        [&](std::uint64_t i) {
            const GrassWorldAnchor& blade = out.instances[i];
            // The mask keeps the low 48 bits of the source reference and drops the top 16.
            return GrassMidrangeBlade{blade.position,  blade.height,
                                      blade.halfWidth, out.cullingAnchors[i].visibility,
                                      blade.seed,      blade.sourceReference & 0xFFFFFFFFFFFFull};
        },
        request.midrangeAdaptive,
        [&](std::span<const GrassMidrangeClusters::Entry> members) {
            return RunInsideInterior(request, interior, members);
        },
        request.midrangeAdaptiveCapacity);
}

}  // namespace

// The first value takes the low half and the second the high half: (1, -1) packs to 0x80017FFF.
std::uint32_t GrassPackSnorm16x2(float x, float y) {
    return Snorm16(x) | (Snorm16(y) << 16);
}

// Divides by the sum of absolute components and keeps x and y; a negative z folds them over the
// diagonals. For example, (0, 0.6, -0.8) gives (0, 0.429), folded to (0.571, 1). A near-zero or
// non-finite input packs as +Y.
std::uint32_t GrassPackOctahedralNormal(const std::array<float, 3>& n) {
    const float s = std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]);
    float a = 0.0f;
    float b = 1.0f;
    if (s > 1e-6f && std::isfinite(s)) {
        a = n[0] / s;
        b = n[1] / s;
        if (n[2] / s < 0.0f) {
            // Both folded values need the unfolded pair, so neither may be assigned until both are
            // computed.
            const float folded_a = (1.0f - std::fabs(b)) * SignNonNegative(a);
            const float folded_b = (1.0f - std::fabs(a)) * SignNonNegative(b);
            a = folded_a;
            b = folded_b;
        }
    }
    return GrassPackSnorm16x2(a, b);
}

// Covers the anchors only by their counts, not their contents, and leaves out the request's
// version and world. A change to anchor data must therefore reach callers through the request's
// version. Optional inputs are added only when in use, so any new input that affects the result
// must be added here too.
std::uint64_t GrassWorldPlacementTransformVersion(const GrassWorldPlacementRequest& request) {
    GrassFnv hash(kGrassFnvOffsetBasis);
    hash.Add(request.colorSource.ContentVersion());
    hash.Add(request.wrapS);
    hash.Add(request.wrapT);
    if (request.shadow) {
        hash.Add(request.shadow);
    }
    for (float value : request.objectToWorld) {
        hash.Add(value);
    }
    hash.Add(request.verticesInWorld);
    hash.Add(request.normalOffset);
    hash.Add(request.heightScale);
    if (request.midrangeCellExtent != 0.0f) {
        hash.Add(request.midrangeCellExtent);
    }
    if (request.midrangeAdaptive) {
        hash.Add(std::uint8_t{1});
        hash.Add(request.midrangeAdaptiveCapacity);
        if (request.interiorMask != nullptr && request.rule != nullptr) {
            hash.Add(request.interiorMask->width);
            hash.Add(request.interiorMask->height);
            hash.AddBytes(request.interiorMask->values);
            hash.Add(GrassPlacementRuleVersion(*request.rule, GrassGenerationSettings{}));
        }
    }
    hash.Add(static_cast<std::uint64_t>(request.anchors.size()));
    hash.Add(static_cast<std::uint64_t>(request.anchorClusters.size()));
    return hash.NonZero();
}

GrassWorldPlacement BuildGrassWorldPlacement(const GrassWorldPlacementRequest& request) {
    GrassWorldPlacement out;
    out.world = request.world;
    out.frame = request.frame;
    GrassFnv version(kGrassFnvOffsetBasis);
    version.Add(request.version);
    version.Add(GrassWorldPlacementTransformVersion(request));
    out.version = version.NonZero();

    std::vector<GrassTextureGridSample> samples;
    BuildBlades(request, samples, out);
    if (request.shadow && !request.anchors.empty()) {
        BuildGrassShadowGrid(request, samples, out);
    }
    BuildClusters(request, out);
    if (!out.clusters.empty()) {
        BuildVisibilityTree(out);
    }
    if (request.midrangeCellExtent != 0.0f) {
        BuildMidrange(request, out);
    }
    return out;
}

}  // namespace Frelk::Wexor

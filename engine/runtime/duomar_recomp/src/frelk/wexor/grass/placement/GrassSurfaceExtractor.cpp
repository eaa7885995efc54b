// Surface extraction: candidate counts per triangle from its world area, the split of the budget, blade
// generation on contiguous triangle ranges, and minimum spacing over the concatenated result.

#include "frelk/wexor/grass/placement/GrassSurfaceExtractor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "frelk/wexor/grass/GrassBladeHash.h"
#include "frelk/wexor/grass/GrassWorkerThreads.h"
#include "frelk/wexor/grass/culling/GrassBudget.h"
#include "frelk/wexor/grass/culling/GrassFrustum.h"
#include "frelk/wexor/grass/overlays/GrassOverlayVector.h"
#include "frelk/wexor/grass/placement/GrassBladeMath.h"
#include "frelk/wexor/grass/placement/GrassMinimumSpacing.h"
#include "frelk/wexor/grass/placement/GrassParallelWork.h"
#include "frelk/wexor/grass/placement/GrassSurfaceSubdivision.h"
#include "frelk/wexor/grass/placement/GrassValueNoise.h"
#include "frelk/wexor/grass/textures/GrassMaskLevel.h"

namespace Frelk::Wexor {
namespace {

using GrassOverlayMath::Cross;
using GrassOverlayMath::Dot;
using GrassOverlayMath::Sub;
using Vec3 = GrassOverlayMath::Vec3;

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 2.0f * kPi;

float Length(const Vec3& a) {
    return std::sqrt(Dot(a, a));
}

// Plain weighted sum. The weights are not normalised, so callers pass three that add up to 1.
template <std::size_t N>
std::array<float, N> Blend(float w0, const std::array<float, N>& a, float w1, const std::array<float, N>& b, float w2,
                           const std::array<float, N>& c) {
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = w0 * a[i] + w1 * b[i] + w2 * c[i];
    }
    return out;
}

// Checks the vertex indices only; t itself must be below indices.size() / 3. Both the counting
// pass and the generation pass ask this before they read the vertices.
bool ValidTriangle(const GrassSourceSurface& surface, std::size_t t) {
    const std::size_t count = surface.vertices.size();
    return surface.indices[3 * t] < count && surface.indices[3 * t + 1] < count && surface.indices[3 * t + 2] < count;
}

GrassTrianglePositions WorldTriangle(const GrassSourceSurface& surface, std::size_t t) {
    GrassTrianglePositions p{};
    for (int i = 0; i < 3; ++i) {
        p[i] = TransformGrassSourcePoint(surface, surface.vertices[surface.indices[3 * t + i]].position);
    }
    return p;
}

// A weight as one byte: non-finite reads 0, halves round away from zero.
std::uint32_t QuantiseWeight(float w) {
    if (!std::isfinite(w)) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::round(std::clamp(w, 0.0f, 1.0f) * 255.0f));
}

// The vertices fill bits 0 to 47, and the weights of corners 1 and 2 take one byte each above
// them. Capping the second keeps their sum at 255 or less, so the implied first weight is not
// negative: 0.5 and 0.5 would both round to 128, and the second becomes 127.
std::uint64_t PackSourceReference(const std::array<std::uint32_t, 3>& vertices, float w1, float w2) {
    const std::uint32_t first = QuantiseWeight(w1);
    const std::uint32_t second = std::min(QuantiseWeight(w2), 255u - first);
    return static_cast<std::uint64_t>(vertices[0] & 0xFFFFu) | static_cast<std::uint64_t>(vertices[1] & 0xFFFFu) << 16 |
           static_cast<std::uint64_t>(vertices[2] & 0xFFFFu) << 32 | static_cast<std::uint64_t>(first) << 48 |
           static_cast<std::uint64_t>(second) << 56;
}

// Reads one mask byte at wrapped coordinates, 0 when the mask cannot be sampled.
class MaskSampler {
public:
    // Keeps a reference, so the mask must outlive the sampler. A mask with fewer values than width
    // times height counts as unusable, which keeps `Sample` inside the array.
    explicit MaskSampler(const GrassScalarMask& mask)
        : mask_(mask),
          usable_(!mask.values.empty() && mask.width > 0 && mask.height > 0 &&
                  mask.values.size() >= static_cast<std::size_t>(mask.width) * mask.height) {}

    float Sample(float u, float v) const {
        if (!usable_) {
            return 0.0f;
        }
        // Picks a single texel without filtering. The minimum handles a coordinate of exactly 1:
        // with width 4, u = 0.6 reads column 2 and u = 1 reads column 3 instead of 4.
        const std::size_t x = std::min<std::size_t>(mask_.width - 1u, static_cast<std::size_t>(u * mask_.width));
        const std::size_t y = std::min<std::size_t>(mask_.height - 1u, static_cast<std::size_t>(v * mask_.height));
        return static_cast<float>(mask_.values[y * mask_.width + x]) / 255.0f;
    }

private:
    const GrassScalarMask& mask_;
    bool usable_;
};

// Multiplies a candidate's probability to form clumps. It works from the world x and z, so the
// clumps run on across triangle borders.
float ClusterFactor(const GrassGenerationSettings& generation, const Vec3& world) {
    if (generation.ClusterStrength <= 0.0f) {
        return 1.0f;
    }
    const float scale = std::max(generation.ClusterScale, 1.0f);
    // Two noise layers, the second at twice the frequency and with its own seed. Their weights
    // 0.72 and 0.28 add up to 1, so the mix keeps the range of a single layer.
    const float a = ValueNoise(world[0] / scale, world[2] / scale, generation.Seed ^ 0x6D2B79F5u);
    const float b = ValueNoise(2.0f * world[0] / scale, 2.0f * world[2] / scale, generation.Seed ^ 0xC83A9046u);
    const float noise = 0.72f * a + 0.28f * b;
    const float threshold =
        generation.ClusterCoverage < 0.0f ? 0.88f : 1.0f - std::min(generation.ClusterCoverage, 1.0f) - 0.12f;
    // The ramp is 0.24 wide and centred on 1 - coverage. Coverage 0.5 gives threshold 0.38, so
    // noise up to 0.38 yields 0 and noise from 0.62 on yields 1. Negative coverage acts like 0.
    const float g = GrassSmoothstep(std::clamp((noise - threshold) / 0.24f, 0.0f, 1.0f));
    // Strength fades from no effect to the full clump pattern; values above 1 count as 1.
    return GrassLerp(1.0f, g, std::min(generation.ClusterStrength, 1.0f));
}

// Shared by all workers and only read. Most members are references, so the objects behind them
// must live until the parallel step has finished.
struct ExtractionContext {
    const GrassSourceSurface& surface;
    const GrassPlacementRule& rule;
    const GrassGenerationSettings& generation;
    MaskSampler mask;
    GrassTextureWrap wrapU;
    GrassTextureWrap wrapV;
    const std::vector<std::uint32_t>& blades;  // per triangle
};

// Tries `blades[t]` candidates and appends the survivors to `out`. The random values depend on the
// triangle, the candidate number, the geometry and the seed, not on the worker, so the split into
// ranges does not change a blade.
void GenerateTriangle(const ExtractionContext& c, std::size_t t, std::vector<PendingAnchor>& out) {
    const GrassSourceSurface& surface = c.surface;
    const GrassGenerationSettings& generation = c.generation;
    const std::array<std::uint32_t, 3> corners{surface.indices[3 * t], surface.indices[3 * t + 1],
                                               surface.indices[3 * t + 2]};
    const GrassSourceVertex& va = surface.vertices[corners[0]];
    const GrassSourceVertex& vb = surface.vertices[corners[1]];
    const GrassSourceVertex& vc = surface.vertices[corners[2]];
    const Vec3 cross = Cross(Sub(vb.position, va.position), Sub(vc.position, va.position));
    const float crossLength = Length(cross);
    // Written as a negation so that a NaN length is rejected along with degenerate triangles.
    if (!(crossLength > 1e-6f)) {
        return;
    }
    const Vec3 normal{cross[0] / crossLength, cross[1] / crossLength, cross[2] / crossLength};
    std::vector<const GrassOverlayTriangle*> overlays;
    // The overlay list is gathered once per triangle, in world space; the loop then tests each
    // candidate against this short list.
    if (surface.overlays) {
        overlays = GrassOverlaysForTriangle(WorldTriangle(surface, t), *surface.overlays);
    }
    const float randomness = std::clamp(generation.IndividualRandomness, 0.0f, 1.0f);
    const auto triangle = static_cast<std::uint32_t>(t);
    const auto geometry = static_cast<std::uint32_t>(surface.geometry);
    for (std::uint32_t k = 0; k < c.blades[t]; ++k) {
        // Each candidate starts its own random stream, so rejecting one does not shift the values
        // of the next.
        const std::uint32_t stream = triangle * kGrassHashGolden ^ k * kGrassHashMix;
        std::uint32_t x = GrassMixHash(stream ^ geometry ^ generation.Seed);
        // A xorshift generator stuck at zero would return zero for good, so the state is forced to
        // at least 1.
        if (x <= 1) {
            x = 1;
        }
        x = GrassXorShift(x);
        const float u1 = GrassUnitValue(x);
        x = GrassXorShift(x);
        const float u2 = GrassUnitValue(x);
        // Folds the unit square onto the triangle, so the remaining weight w0 does not go
        // negative: (0.8, 0.5) has the sum 1.3 and becomes (0.2, 0.5).
        const bool randomFlip = u1 + u2 > 1.0f;
        const float r1 = randomFlip ? 1.0f - u1 : u1;
        const float r2 = randomFlip ? 1.0f - u2 : u2;
        // The structured pattern leaves geometry out of its hash, so it repeats across surfaces.
        const auto q1 = static_cast<float>(GrassFrac((static_cast<double>(k) + 0.5) * 0.7548776662466927));
        const float jitter = GrassUnitValue(GrassMixHash(stream ^ generation.Seed));
        const float q2 = GrassFrac(static_cast<float>(k) * 0.618034f + jitter);
        const bool structuredFlip = q1 + q2 > 1.0f;
        const float s1 = structuredFlip ? 1.0f - q1 : q1;
        const float s2 = structuredFlip ? 1.0f - q2 : q2;
        // Randomness 0 gives the structured pattern and 1 the random one. Both points lie in the
        // triangle, so a mix of them does too.
        const float w1 = GrassLerp(s1, r1, randomness);
        const float w2 = GrassLerp(s2, r2, randomness);
        const float w0 = 1.0f - w1 - w2;

        const std::array<float, 2> uv = Blend(w0, va.uv, w1, vb.uv, w2, vc.uv);
        const float wrappedU = WrapGrassTextureCoordinate(uv[0], c.wrapU);
        const float wrappedV = WrapGrassTextureCoordinate(uv[1], c.wrapV);
        const float level = EvaluateGrassMaskLevel(c.mask.Sample(wrappedU, wrappedV), c.rule, wrappedU, wrappedV);
        const Vec3 position = Blend(w0, va.position, w1, vb.position, w2, vc.position);
        // The world position serves clumping, overlays and spacing, while the anchor itself keeps
        // the untransformed position and normal.
        const Vec3 world = TransformGrassSourcePoint(surface, position);
        const float survival = overlays.empty() ? 1.0f : GrassOverlaySurvival(world, overlays);
        const float probability = level * ClusterFactor(generation, world) * survival;
        x = GrassXorShift(x);
        // A NaN probability fails the comparison, so such a candidate is dropped like one with
        // probability 0.
        if (!(GrassUnitValue(x) < probability)) {
            continue;
        }

        PendingAnchor pending;
        GrassAnchor& anchor = pending.anchor;
        // From here each draw advances the same state in a fixed order. Adding, removing or
        // swapping a draw changes the attributes that follow it for all blades.
        x = GrassXorShift(x);
        anchor.height =
            generation.BladeHeightMin + GrassUnitValue(x) * (generation.BladeHeightMax - generation.BladeHeightMin);
        x = GrassXorShift(x);
        anchor.width =
            generation.BladeWidthMin + GrassUnitValue(x) * (generation.BladeWidthMax - generation.BladeWidthMin);
        x = GrassXorShift(x);
        anchor.rotation = kTwoPi * GrassUnitValue(x);
        x = GrassXorShift(x);
        const float phi = kTwoPi * GrassUnitValue(x);
        anchor.direction = {std::cos(phi), std::sin(phi)};
        x = GrassXorShift(x);
        // The stored seed is kept non-zero.
        anchor.seed = x == 0 ? 1 : x;
        if (surface.source_triangles.empty()) {
            anchor.sourceReference = PackSourceReference(corners, w1, w2);
        } else {
            // The corners of a cut piece are not vertices of the original mesh. The reference
            // therefore names the original triangle, and the blended source weights locate the
            // blade inside it.
            const std::array<float, 3> sw = Blend(w0, va.source_weights, w1, vb.source_weights, w2, vc.source_weights);
            anchor.sourceReference = PackSourceReference(surface.source_triangles[t], sw[1], sw[2]);
        }
        anchor.position = position;
        anchor.normal = normal;
        anchor.uv = uv;
        pending.world_position = world;
        out.push_back(pending);
    }
}

}  // namespace

// A view-limited surface is first cut into smaller pieces, so that view weights apply to parts of
// a large triangle; other surfaces go straight to `ExtractAnchors`. The negated density test also
// turns away NaN.
std::vector<GrassAnchor> GrassSurfaceExtractor::Extract(const GrassSourceSurface& surface,
                                                        const GrassPlacementRule& rule,
                                                        const GrassGenerationSettings& generation,
                                                        const GrassScalarMask& mask, std::uint32_t budget) {
    if (budget == 0 || !(generation.InstancesPerSquareMeter > 0.0f) || surface.indices.size() < 3 ||
        mask.values.empty()) {
        return {};
    }
    if (!surface.view_limited) {
        return ExtractAnchors(surface, rule, generation, mask, budget);
    }
    const GrassSubdividedSurface pieces = SubdivideGrassSourceSurface(surface);
    // Works on a copy, so the caller's surface is unchanged. The three arrays must be replaced
    // together, because the indices refer to the new vertices and `source_triangles` needs one
    // entry per new triangle.
    GrassSourceSurface cut = surface;
    cut.vertices = pieces.vertices;
    cut.indices = pieces.indices;
    cut.source_triangles = pieces.source_triangles;
    return ExtractAnchors(cut, rule, generation, mask, budget);
}

std::vector<GrassAnchor> GrassSurfaceExtractor::ExtractAnchors(const GrassSourceSurface& surface,
                                                               const GrassPlacementRule& rule,
                                                               const GrassGenerationSettings& generation,
                                                               const GrassScalarMask& mask, std::uint32_t budget) {
    // One or two trailing indices that form no full triangle are ignored. The tests that follow
    // also cover the result of the subdivision, which `Extract` has not checked.
    const std::size_t triangles = surface.indices.size() / 3;
    if (surface.vertices.empty() || surface.indices.size() < 3 || mask.values.empty() ||
        (!surface.source_triangles.empty() && surface.source_triangles.size() != triangles)) {
        return {};
    }
    const GrassTextureWrap wrapU = ResolveGrassTextureWrap(rule.Wrap, surface.wrap_u);
    const GrassTextureWrap wrapV = ResolveGrassTextureWrap(rule.Wrap, surface.wrap_v);
    const GrassSourceView& view = surface.view;
    std::optional<GrassFrustumRadiusScale> radiusScale;
    if (surface.view_limited) {
        radiusScale = BuildGrassFrustumRadiusScale(view.view_projection);
    }

    // Candidates per triangle from its world area, and the view weights.
    std::vector<std::uint32_t> counts(triangles, 0);
    // Stays empty without a view limit; the code that reads or writes it runs only for
    // view-limited surfaces.
    std::vector<double> viewWeights(surface.view_limited ? triangles : 0, 0.0);
    std::uint64_t total = 0;
    double viewWeightSum = 0.0;
    for (std::size_t t = 0; t < triangles; ++t) {
        if (!ValidTriangle(surface, t)) {
            continue;
        }
        // Measured in world space, so a scaled model gets its density per real square metre.
        // Triangles skipped in this loop keep count 0.
        const GrassTrianglePositions p = WorldTriangle(surface, t);
        const Vec3 e = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
        const float length = Length(e);
        if (!std::isfinite(length) || !(length > 1e-6f)) {
            continue;
        }
        // |e.y|: a face pointing down is as flat as one pointing up.
        const float slope = std::acos(std::min(std::fabs(e[1]) / length, 1.0f)) * 180.0f / kPi;
        if (slope > rule.MaximumSlopeDegrees) {
            continue;
        }
        // Half the cross product is the area in square world units (centimetres); 1e-4 makes it m^2.
        const double candidates = std::ceil(static_cast<double>(length) * 0.5 * 1e-4 *
                                            static_cast<double>(generation.InstancesPerSquareMeter));
        // Rejects zero, infinity and NaN. Legs of 200 and 100 at a right angle give length 20000,
        // hence 1 square metre, and density 4 asks for 4 candidates. Because of the rounding up, a
        // tiny triangle still gets one.
        if (!std::isnormal(candidates) || !(candidates > 0.0)) {
            continue;
        }
        // Capped before the cast, since converting a larger double to 32 bits is undefined.
        counts[t] = static_cast<std::uint32_t>(std::min(candidates, 4294967295.0));
        total += counts[t];
        if (!surface.view_limited) {
            continue;
        }
        const Vec3 centre{(p[0][0] + p[1][0] + p[2][0]) / 3.0f, (p[0][1] + p[1][1] + p[2][1]) / 3.0f,
                          (p[0][2] + p[1][2] + p[2][2]) / 3.0f};
        const float radius =
            std::max({Length(Sub(p[0], centre)), Length(Sub(p[1], centre)), Length(Sub(p[2], centre))});
        // Distance from the eye to the near side of the bounding sphere, 0 when the eye is inside
        // it. A NaN also becomes 0 and so counts as near.
        float distance = Length(Sub(centre, view.eye)) - radius;
        distance = std::isnan(distance) ? 0.0f : std::max(distance, 0.0f);
        // A triangle outside the view keeps its count and only its view weight stays 0. It can
        // then still receive budget through the area share below.
        if (distance < view.distance_limit + view.margin &&
            GrassSphereIntersectsFrustum(view.view_projection, *radiusScale, centre, radius + view.margin)) {
            const float reference = std::max(view.reference_distance, 1.0f);
            const float falloff = reference / std::max(distance, reference);
            // Full weight up to the reference distance, then falling with the square: at twice
            // that distance the weight is 0.25, unless the minimum is higher.
            const float weight = std::max(falloff * falloff, view.minimum_weight);
            viewWeights[t] = candidates * static_cast<double>(weight);
            viewWeightSum += viewWeights[t];
        }
    }

    // Blades per triangle within the budget.
    std::vector<std::uint32_t> blades;
    if (surface.view_limited && viewWeightSum > 0.0) {
        std::vector<GrassBudgetDemand> demands(triangles);
        for (std::size_t t = 0; t < triangles; ++t) {
            // One tenth of the demand follows the area and nine tenths the view, so the weights
            // sum to 1. For two triangles of 100 candidates with only the first in view, they are
            // 0.95 and 0.05.
            demands[t] = {counts[t], 0.1 * static_cast<double>(counts[t]) / static_cast<double>(total) +
                                         0.9 * viewWeights[t] / viewWeightSum};
        }
        blades = AllocateGrassBudget(demands, budget);
    }
    // Reached without a view limit, when no triangle has a view weight, or when the allocation
    // returned nothing. The budget is then shared by candidate count alone.
    if (blades.empty()) {
        if (total <= budget) {
            blades = counts;
        } else {
            // Differences of floored running shares, so the counts sum to the budget exactly.
            blades.resize(triangles);
            std::uint64_t running = 0;
            double before = 0.0;
            for (std::size_t t = 0; t < triangles; ++t) {
                // Counts 5, 3, 4 with budget 6 give running shares 2.5, 4 and 6, floored to 2, 4
                // and 6, so each triangle gets 2 blades. Rounding each share by itself could miss
                // the budget.
                running += counts[t];
                const double after =
                    std::floor(static_cast<double>(budget) * static_cast<double>(running) / static_cast<double>(total));
                blades[t] = static_cast<std::uint32_t>(after - before);
                before = after;
            }
        }
    }
    std::uint64_t bladeSum = 0;
    for (std::uint32_t n : blades) {
        bladeSum += n;
    }

    // Contiguous triangle ranges balanced by blade count.
    const unsigned workers = GrassStepWorkerCount(bladeSum);
    // Bounds that the loop does not reach stay at `triangles`, so those workers get an empty range
    // and the last range always ends at the last triangle.
    std::vector<std::size_t> bounds(workers + 1, triangles);
    bounds[0] = 0;
    std::uint64_t running = 0;
    unsigned next = 1;
    for (std::size_t t = 0; t < triangles && next < workers; ++t) {
        running += blades[t];
        // One heavy triangle can pass several targets at once. Blades 10, 1, 1 on 3 workers set
        // bounds 1 and 2 both to 1: worker 0 takes the first triangle, worker 1 none and worker 2
        // the other two.
        while (next < workers && running * workers >= next * bladeSum) {
            bounds[next++] = t + 1;
        }
    }
    const ExtractionContext context{surface, rule, generation, MaskSampler(mask), wrapU, wrapV, blades};
    std::vector<std::vector<PendingAnchor>> perWorker(workers);
    // Each worker appends to its own list, so no lock is needed. The call returns after the
    // threads are joined, which keeps the captured locals alive long enough.
    RunGrassParallelWork(workers, [&](std::size_t w) {
        for (std::size_t t = bounds[w]; t < bounds[w + 1]; ++t) {
            if (blades[t] > 0 && ValidTriangle(surface, t)) {
                GenerateTriangle(context, t, perWorker[w]);
            }
        }
    });
    std::vector<PendingAnchor> pending;
    {
        std::size_t size = 0;
        for (const auto& list : perWorker) {
            size += list.size();
        }
        pending.reserve(size);
        // Joining the lists in worker order restores triangle order, so the spacing step gets the
        // same sequence for any number of workers.
        for (auto& list : perWorker) {
            pending.insert(pending.end(), list.begin(), list.end());
            // Swapping with an empty vector releases the memory at once, whereas clear() would
            // keep the capacity until the function ends.
            std::vector<PendingAnchor>().swap(list);
        }
    }

    // Spacing is resolved on the joined list, because blades from different workers can be
    // neighbours. The flags run parallel to `pending`, one per anchor.
    const std::vector<std::uint8_t> keep = ResolveMinimumSpacing(pending, generation.MinimumSpacing, workers);
    std::vector<GrassAnchor> result;
    result.reserve(std::min<std::size_t>(budget, 4096));
    result.reserve(std::min<std::size_t>(pending.size(), budget));
    // Walks in triangle order and stops at the budget, so the result does not exceed it whatever
    // the earlier steps delivered.
    for (std::size_t i = 0; i < pending.size() && result.size() < budget; ++i) {
        if (keep[i] != 0) {
            result.push_back(pending[i].anchor);
        }
    }
    return result;
}

}  // namespace Frelk::Wexor

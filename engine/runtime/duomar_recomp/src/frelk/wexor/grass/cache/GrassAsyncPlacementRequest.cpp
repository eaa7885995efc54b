/*
 * Computes the keys under which a grass placement is cached, and estimates how many blades a
 * surface asks for. For the memory cache, TransformVersion extends GrassPlacementSourceVersion,
 * which mixes ids, versions and settings and avoids reading the vertices. For files,
 * GrassPlacementPersistentKey hashes the vertex, index, mask and overlay contents as well. A new
 * input that changes the placement has to enter both, or an old placement would be returned for
 * it.
 */
#include "frelk/wexor/grass/cache/GrassAsyncPlacementRequest.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <unordered_set>

#include "frelk/wexor/grass/GrassFnv.h"
#include "frelk/wexor/grass/cache/GrassWordHash.h"
#include "frelk/wexor/grass/overlays/GrassOverlayAlpha.h"
#include "frelk/wexor/grass/textures/GrassPlacementRuleVersion.h"

namespace Frelk::Wexor {
namespace {

// Raised with every change of the extraction or placement maths: the file key has no other version, so
// without it an updated program would load the grass of the old maths under an equal key.
constexpr std::uint64_t kGrassPlacementFormatWord = 1;

// The file key's hash with the record helpers it needs.
class ValueHash : public GrassWordHash {
public:
    using GrassWordHash::GrassWordHash;
    // Hashes the object representation, so it suits only types without padding; 0.0 and -0.0 give
    // different hashes.
    template <typename T>
    void ValueBytes(const T& value) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            Byte(bytes[i]);
        }
    }
    void Mask(const GrassScalarMask& mask) {
        ValueBytes(mask.width);
        ValueBytes(mask.height);
        Byte(static_cast<std::uint8_t>(mask.channel));
        Bytes(mask.values.data(), mask.values.size());
    }
};

void AddMatrix(GrassFnv& fnv, const std::array<float, 16>& m) {
    for (float v : m) {
        fnv.Add(v);
    }
}

void AddView(GrassFnv& fnv, const GrassSourceView& view) {
    std::array<float, 23> floats{};
    // Covers the first 23 floats of the view, 92 bytes; a field placed after them would not affect
    // the hash.
    std::memcpy(floats.data(), &view, sizeof(floats));
    for (float v : floats) {
        fnv.Add(v);
    }
}

// Multiplies a row-major matrix by a column vector, so elements 3, 7 and 11 hold the translation,
// and then divides by w. Vertices already in world space pass unchanged.
std::array<double, 3> WorldPoint(const GrassAsyncPlacementRequest& r, const GrassSourceVertex& vertex) {
    const std::array<double, 4> p{vertex.position[0], vertex.position[1], vertex.position[2], 1.0};
    if (r.world_space != 0) {
        return {p[0], p[1], p[2]};
    }
    const auto row = [&](int i) {
        double sum = 0.0;
        for (int j = 0; j < 4; ++j) {
            sum += static_cast<double>(r.model_matrix[static_cast<std::size_t>(i * 4 + j)]) * p[j];
        }
        return sum;
    };
    double w = row(3);
    // Written as a negated comparison so that a NaN is replaced by 1 as well as a w near zero.
    if (!(std::abs(w) > 1e-6)) {
        w = 1.0;
    }
    return {row(0) / w, row(1) / w, row(2) / w};
}

}  // namespace

std::size_t GrassPlacementKeyHash::operator()(const GrassPlacementKey& key) const {
    std::uint64_t h = key.geometry;
    h = GrassPlacementHashCombine(h, key.placement_version);
    h = GrassPlacementHashCombine(h, key.texture);
    h = GrassPlacementHashCombine(h, key.rule_id);
    return static_cast<std::size_t>(h);
}

std::uint64_t GrassPlacementSourceVersion(const GrassAsyncPlacementRequest& r) {
    GrassFnv fnv(kGrassFnvOffsetBasis);
    fnv.Add(r.geometry);
    fnv.Add(r.placement_version);
    fnv.Add(r.texture);
    fnv.Add(r.rule_id);
    fnv.Add(r.source_version);
    fnv.Add(GrassPlacementRuleVersion(r.rule, r.generation));
    fnv.Add(r.cluster_size);
    AddMatrix(fnv, r.model_matrix);
    fnv.Add(r.world_space);
    fnv.Add(r.normal_offset);
    fnv.Add(r.height_scale);
    // An extent of 0 adds nothing, so the hash is the same as without this setting.
    if (r.midrange_cell_extent != 0.0f) {
        fnv.Add(r.midrange_cell_extent);
    }
    if (r.midrange_adaptive == 1) {
        fnv.Add(std::uint8_t{1});
        fnv.Add(r.midrange_adaptive_capacity);
    }
    fnv.Add(r.wrap_u);
    fnv.Add(r.wrap_v);
    fnv.Add(r.color.ContentVersion());
    fnv.Add(r.mask_texture);
    fnv.Add(r.color_texture);
    if (r.overlays) {
        fnv.Add(r.overlays->version);
    }
    return fnv.NonZero();
}

// Shadow is a parameter and not read from the request, so that ResolveOrQueue can look up the
// shadowed variant of a request that has none.
std::uint64_t TransformVersion(const GrassAsyncPlacementRequest& r, bool shadow) {
    GrassFnv fnv(GrassPlacementSourceVersion(r));
    if (shadow) {
        fnv.Add(std::uint8_t{1});
    }
    fnv.Add(r.budget);
    fnv.Add(r.view_limited);
    // The view counts only for view-limited requests; otherwise each camera movement would cause a
    // new build.
    if (r.view_limited == 1) {
        AddView(fnv, r.view);
    }
    return fnv.NonZero();
}

// Returns two 64-bit hashes: the first over surface, mask and overlays, the second over format,
// rule and settings. World, frame and view are left out: the first two are stamped after loading,
// and view-limited requests do not use files.
GrassPlacementDiskKey GrassPlacementPersistentKey(const GrassAsyncPlacementRequest& r) {
    ValueHash first(0xad2aca7747985764ull);
    first.Word(r.geometry);
    first.Word(r.surface_texture);
    first.Byte(r.texture_slot);
    if (r.vertices) {
        // The length goes in ahead of the bytes, so vertex and index data cannot run into each
        // other unnoticed.
        first.Word(r.vertices->size());
        first.Bytes(r.vertices->data(), r.vertices->size() * sizeof(GrassSourceVertex));
    }
    if (r.indices) {
        first.Word(r.indices->size());
        first.Bytes(r.indices->data(), r.indices->size() * sizeof(std::uint32_t));
    }
    if (r.mask) {
        first.Mask(*r.mask);
    }
    first.Word(r.color.ContentVersion());
    first.Word(r.mask_texture);
    first.Word(r.color_texture);
    std::uint64_t absorbed = 0;
    if (r.overlays) {
        std::uint64_t surfaces = 0;
        std::uint64_t previousSurface = 0;
        bool any = false;
        std::unordered_set<const GrassOverlayAlpha*> met;
        for (const GrassOverlayTriangle& triangle : r.overlays->triangles) {
            // Overlay triangles that cannot cover anything are skipped, so adding or removing them
            // keeps the file valid.
            if (triangle.alpha && !GrassOverlayCanCover(*triangle.alpha)) {
                continue;
            }
            // Numbers the runs of equal surface keys instead of hashing the keys: 7, 7, 9 gives 1,
            // 1, 2 and 7, 9, 7 gives 1, 2, 3. Keys that differ but group the triangles alike
            // therefore give the same hash.
            if (!any || triangle.surfaceKey != previousSurface) {
                ++surfaces;
            }
            any = true;
            previousSurface = triangle.surfaceKey;
            first.Word(surfaces);
            for (const GrassOverlayVertex& corner : triangle.vertices) {
                first.Bytes(corner.position.data(), sizeof(corner.position));
                first.Bytes(corner.uv.data(), sizeof(corner.uv));
                first.ValueBytes(corner.primaryAlpha);
            }
            if (triangle.alpha) {
                first.Word(triangle.alpha->version);
                // Mask images are hashed at the first triangle that uses an alpha object; later
                // ones add just its version. The pointer serves only for this check and does not
                // enter the key.
                if (met.insert(triangle.alpha.get()).second) {
                    for (const auto& image : triangle.alpha->maskImages) {
                        // The marker byte records empty slots, so the same image in another slot
                        // changes the key.
                        first.Byte(image ? 1 : 0);
                        if (image) {
                            first.Mask(*image);
                        }
                    }
                }
            }
            ++absorbed;
        }
    }
    // Stays 0 both without overlays and when every triangle was skipped, so these two cases share
    // a key.
    first.Word(absorbed);

    ValueHash second(0xcbf29ce484222325ull);
    second.Word(kGrassPlacementFormatWord);
    second.Word(GrassPlacementRuleVersion(r.rule, r.generation));
    second.Bytes(r.model_matrix.data(), sizeof(r.model_matrix));
    second.Byte(r.world_space);
    second.Byte(r.wrap_u);
    second.Byte(r.wrap_v);
    second.ValueBytes(r.budget);
    second.ValueBytes(r.cluster_size);
    second.ValueBytes(r.normal_offset);
    second.ValueBytes(r.height_scale);
    second.ValueBytes(r.midrange_cell_extent);
    second.Byte(r.midrange_adaptive);
    second.ValueBytes(r.midrange_adaptive_capacity);
    second.Byte(r.shadow);
    return {first.Value(), second.Value()};
}

// Adds up the blades each triangle would get from its world area and the rule's density, leaving
// out triangles steeper than the slope limit. The mask is not consulted. Missing vertices or
// indices give 0.
double MeasureGrassSurfaceCandidates(const GrassAsyncPlacementRequest& r) {
    if (!r.vertices || !r.indices) {
        return 0.0;
    }
    const std::vector<GrassSourceVertex>& vertices = *r.vertices;
    const std::vector<std::uint32_t>& indices = *r.indices;
    constexpr double kPi = 3.14159265358979323846;
    double sum = 0.0;
    // One or two indices left over at the end are ignored.
    for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
        if (indices[t] >= vertices.size() || indices[t + 1] >= vertices.size() || indices[t + 2] >= vertices.size()) {
            continue;
        }
        const auto p0 = WorldPoint(r, vertices[indices[t]]);
        const auto p1 = WorldPoint(r, vertices[indices[t + 1]]);
        const auto p2 = WorldPoint(r, vertices[indices[t + 2]]);
        const std::array<double, 3> a{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const std::array<double, 3> b{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const std::array<double, 3> n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Removes degenerate and non-finite triangles before the division by length below.
        if (!std::isfinite(length) || length <= 1e-6) {
            continue;
        }
        // The absolute value makes winding irrelevant, so a normal straight down also gives 0
        // degrees. The minimum keeps rounding from pushing the argument of acos above 1.
        const double slope = std::acos(std::min(std::abs(n[1]) / length, 1.0)) * 180.0 / kPi;
        if (slope <= static_cast<double>(r.rule.MaximumSlopeDegrees)) {
            // The cross product's length is twice the area. Flat legs of 150 and 200 give 30000,
            // hence 1.5 after scaling; at 3 instances per square metre that is 4.5, rounded up to
            // 5.
            sum += std::ceil(length * 0.5 * 0.0001 * static_cast<double>(r.generation.InstancesPerSquareMeter));
        }
    }
    return std::isfinite(sum) ? std::max(sum, 0.0) : 0.0;
}

}  // namespace Frelk::Wexor

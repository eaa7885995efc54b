/*
 * Raises diffuse lighting from a coarse work grid to output resolution, once as GLSL compute
 * source and once as scalar C++ that follows the same arithmetic. An output texel rebuilds its
 * position from guide depth, blends those of the four surrounding work samples that lie on its own
 * surface, and otherwise takes the nearest acceptable sample from a 4x4 block. In the C++ path the
 * texel's position, normal and depth must be set before any sample is tested. Guide normals travel
 * as 32-bit codes in which 0 means no normal. A change to one path needs the same change in the
 * other.
 */
#include "frelk/wexor/gi/kernels/DiffuseGiUpsampleShader.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "frelk/wexor/gi/DiffuseGiNormalCodecGlsl.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

// The text must begin with the version directive, so nothing may be put before it, not even a line
// break after the opening delimiter. The bindings and the order of the uniform members form the
// interface to the host: each member is 16 bytes under std140, so inserting one shifts all those
// after it.
const char* UpsampleHeaderGlsl() {
    return R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(std140, set = 0, binding = 0) uniform UpsampleParams {
    uvec4 output_extent;
    uvec4 work;
    vec4 output_x;
    vec4 output_y;
    vec4 work_x;
    vec4 work_y;
    vec4 surface;
} upp;
layout(std430, set = 0, binding = 1) readonly buffer Colour { vec4 colour[]; };
layout(std430, set = 0, binding = 2) readonly buffer Geometry { vec4 geometry[]; };
layout(std430, set = 0, binding = 3) readonly buffer OutputGuide { uvec2 output_guide[]; };
layout(std430, set = 0, binding = 4) readonly buffer ShadingGeometry { vec4 shading_geometry[]; };
layout(std430, set = 0, binding = 5) readonly buffer OutputShading { uint output_shading[]; };
layout(set = 0, binding = 6, rgba16f) uniform writeonly image2D illumination;
layout(set = 0, binding = 7, r32f) uniform writeonly image2D accessibility;
)glsl";
}

const char* UpsampleBodyGlsl() {
    return R"glsl(

float udot(vec3 a, vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float ulength(vec3 a) {
    return sqrt(udot(a, a));
}

vec3 output_ray(float px, float py) {
    float u = px / float(upp.output_extent.x);
    float v = py / float(upp.output_extent.y);
    return vec3(upp.output_x.x * u + upp.output_x.y * v + upp.output_x.z,
                upp.output_y.x * u + upp.output_y.y * v + upp.output_y.z, -1.0);
}

vec3 work_ray(float px, float py) {
    float u = px / float(upp.work.x);
    float v = py / float(upp.work.y);
    return vec3(upp.work_x.x * u + upp.work_x.y * v + upp.work_x.z, upp.work_y.x * u + upp.work_y.y * v + upp.work_y.z,
                -1.0);
}

// The texel being reconstructed; its shading normal is decoded only when a crease test needs it.
vec3 t_pos;
vec3 t_n;
float t_z;
uint t_index;
bool t_shading_loaded;
vec3 t_shading;

bool same_surface(vec3 pq, vec3 nq, uint q) {
    vec3 d = pq - t_pos;
    float dl = ulength(d);
    float nd = abs(udot(t_n, d));
    float cf = udot(t_n, nq);
    float plane_sine = upp.surface.x;
    float plane_depth = upp.surface.y;
    float normal_cosine = upp.surface.z;
    if (nd <= plane_sine * dl + plane_depth * t_z && cf >= normal_cosine) {
        return true;
    }
    if ((upp.output_extent.w & 1u) == 0u) {
        return false;
    }
    if (!t_shading_loaded) {
        t_shading = dgi_decode_normal(output_shading[t_index]);
        t_shading_loaded = true;
    }
    vec3 sq = shading_geometry[q].xyz;
    if (!(ulength(t_shading) > 0.0) || !(ulength(sq) > 0.0)) {
        return false;
    }
    float cs = udot(t_shading, sq);
    if (!(cs >= normal_cosine) || !(1.0 - cs < upp.output_x.w * (1.0 - cf))) {
        return false;
    }
    float tolerance = (plane_sine + sqrt(max(1.0 - cf * cf, 0.0))) * dl + plane_depth * t_z;
    return nd <= tolerance && abs(udot(nq, d)) <= tolerance;
}

// A work sample the texel may take: inside the work grid, a receiver on the texel's surface, finite colour.
bool accepted(int qx, int qy, out vec4 c, out vec3 pq) {
    c = vec4(0.0);
    pq = vec3(0.0);
    if (qx < 0 || qy < 0 || qx >= int(upp.work.x) || qy >= int(upp.work.y)) {
        return false;
    }
    uint q = uint(qy) * upp.work.x + uint(qx);
    vec4 g = geometry[q];
    if (!receiver_record(g)) {
        return false;
    }
    pq = work_ray(float(qx) + 0.5, float(qy) + 0.5) * g.w;
    if (!same_surface(pq, g.xyz, q)) {
        return false;
    }
    c = colour[q];
    return !any(isnan(c)) && !any(isinf(c));
}

void main() {
    uint x = gl_GlobalInvocationID.x;
    uint y = gl_GlobalInvocationID.y;
    if (x >= upp.output_extent.x || y >= upp.output_extent.y) {
        return;
    }
    vec4 J = vec4(0.0);
    float A = 1.0;
    t_index = y * upp.output_extent.x + x;
    uvec2 guide = output_guide[t_index];
    t_z = uintBitsToFloat(guide.x);
    t_n = dgi_decode_normal(guide.y);
    t_shading_loaded = false;
    t_shading = vec3(0.0);
    if (t_z > 0.0 && !isinf(t_z) && (t_n.x != 0.0 || t_n.y != 0.0 || t_n.z != 0.0)) {
        t_pos = output_ray(float(x) + 0.5, float(y) + 0.5) * t_z;
        float factor = float(upp.work.z);
        float phase = float(upp.work.w);
        float wx = (float(x) - phase) / factor + 0.5;
        float wy = (float(y) - phase) / factor + 0.5;
        float fx0 = floor(wx - 0.5);
        float fy0 = floor(wy - 0.5);
        int x0 = int(fx0);
        int y0 = int(fy0);
        float fx = wx - 0.5 - fx0;
        float fy = wy - 0.5 - fy0;
        vec4 sum = vec4(0.0);
        float total = 0.0;
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                float weight = (column == 0 ? 1.0 - fx : fx) * (row == 0 ? 1.0 - fy : fy);
                if (!(weight > 0.0)) {
                    continue;
                }
                vec4 c;
                vec3 pq;
                if (accepted(x0 + column, y0 + row, c, pq)) {
                    sum += weight * c;
                    total += weight;
                }
            }
        }
        bool any_sample = total > 0.0;
        if (!any_sample) {
            float nearest = 0.0;
            for (int qy = y0 - 1; qy <= y0 + 2; ++qy) {
                for (int qx = x0 - 1; qx <= x0 + 2; ++qx) {
                    vec4 c;
                    vec3 pq;
                    if (accepted(qx, qy, c, pq)) {
                        float distance = ulength(pq - t_pos);
                        if (!any_sample || distance < nearest) {
                            nearest = distance;
                            sum = c;
                            total = 1.0;
                            any_sample = true;
                        }
                    }
                }
            }
        }
        if (any_sample) {
            vec4 cj = sum / total;
            float limit = upp.surface.w;
            J = vec4(stored_component(cj.x, limit), stored_component(cj.y, limit), stored_component(cj.z, limit), 1.0);
            A = stored_accessibility(cj.w);
        }
    }
    imageStore(illumination, ivec2(x, y), J);
    if (upp.output_extent.z == 1u) {
        imageStore(accessibility, ivec2(x, y), vec4(A));
    }
}
)glsl";
}

float Dot3(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float Length3(const float* a) {
    return std::sqrt(Dot3(a, a));
}

struct Ray {
    float v[3];
};

// Turns a pixel position into a view ray with z fixed at -1, so multiplying by a depth gives the
// point at z = -depth. Callers pass pixel centres. With rowX = {2, 0, -1}, width 4 and px 3.5, u
// is 0.875 and x is 0.75; at depth 10 the point has x = 7.5.
Ray UvRay(const float* rowX, const float* rowY, float width, float height, float px, float py) {
    const float u = px / width;
    const float v = py / height;
    return {{rowX[0] * u + rowX[1] * v + rowX[2], rowY[0] * u + rowY[1] * v + rowY[2], -1.0f}};
}

// Working state for one output texel, the counterpart of the t_ globals in the shader. It holds a
// reference and raw pointers without owning them, so the parameters and buffers must outlive it.
// The fields index, pos, n and z have to be filled before Accepted is called.
struct UpsampleTexel {
    const UpsampleShaderParams& params;
    const float* colour;
    const float* geometry;
    const float* shadingGeometry;
    const std::uint32_t* shadingGuide;
    std::size_t index = 0;
    float pos[3] = {};
    std::array<float, 3> n{};
    float z = 0.0f;
    bool shadingLoaded = false;
    std::array<float, 3> shading{};

    // Decides whether work sample q lies on the texel's surface. The first test uses geometric
    // normals alone; the second lets a sample across a faceted edge through when the shading
    // normals show that the edge is meant to look smooth.
    bool SameSurface(const float* pq, const float* nq, std::size_t q) {
        const float d[3] = {pq[0] - pos[0], pq[1] - pos[1], pq[2] - pos[2]};
        const float dl = Length3(d);
        const float nd = std::fabs(Dot3(n.data(), d));
        const float cf = Dot3(n.data(), nq);
        const float planeSine = params.surface[0];
        const float planeDepth = params.surface[1];
        const float normalCosine = params.surface[2];
        // The plane allowance grows with both sample distance and texel depth, since a fixed one
        // would be too strict far away. With planeSine 0.1, dl 2, planeDepth 0.01 and z 10, the
        // sample may sit 0.3 off the texel's plane.
        if (nd <= planeSine * dl + planeDepth * z && cf >= normalCosine) {
            return true;
        }
        // The crease test is optional: without the flag or either shading buffer, the geometric
        // verdict above stands.
        if ((params.output_extent[3] & kUpsampleShadingNormals) == 0 || shadingGeometry == nullptr ||
            shadingGuide == nullptr) {
            return false;
        }
        // Decoded at most once per texel, and not at all if no sample reaches the crease test. The
        // cached value belongs to this index, so reusing the object for another texel would
        // require clearing shadingLoaded.
        if (!shadingLoaded) {
            shading = DiffuseGiDecodeNormalF32(shadingGuide[index]);
            shadingLoaded = true;
        }
        const float* sq = shadingGeometry + q * 4;
        // A zero-length normal means there is none, and the negated comparison also rejects NaN.
        if (!(Length3(shading.data()) > 0.0f) || !(Length3(sq) > 0.0f)) {
            return false;
        }
        // Shading normals must agree within the usual cosine and also deviate clearly less than
        // the geometric ones. With cf = 0.8 and a ratio of 0.5, 1 - cs must stay below 0.1, so cs
        // has to exceed 0.9. A true hard edge, where both kinds of normal turn equally, fails this
        // for ratios up to 1.
        const float cs = Dot3(shading.data(), sq);
        if (!(cs >= normalCosine) || !(1.0f - cs < params.output_x[3] * (1.0f - cf))) {
            return false;
        }
        // Across a bend the neighbour legitimately leaves the texel's plane, so the slope
        // allowance grows by the sine of the angle between the facets: cf = 0.8 adds 0.6. The max
        // keeps rounding that pushes cf slightly above 1 from producing a NaN. The offset is then
        // checked against both planes, not just the texel's.
        const float tolerance = (planeSine + std::sqrt(std::max(1.0f - cf * cf, 0.0f))) * dl + planeDepth * z;
        return nd <= tolerance && std::fabs(Dot3(nq, d)) <= tolerance;
    }

    // Tests run from cheap to costly, with the bounds check first because callers pass coordinates
    // that may be negative or past the grid. On failure c and pq may already have been written, so
    // they are meaningful only when the result is true.
    bool Accepted(int qx, int qy, const float*& c, Ray& pq) {
        if (qx < 0 || qy < 0 || qx >= static_cast<int>(params.work[0]) || qy >= static_cast<int>(params.work[1])) {
            return false;
        }
        const std::size_t q = static_cast<std::size_t>(qy) * params.work[0] + static_cast<std::size_t>(qx);
        const float* g = geometry + q * 4;
        if (!detail::ReceiverRecordF32(g)) {
            return false;
        }
        // Geometry records carry the normal in the first three floats and the depth in the fourth,
        // which scales the work-grid ray into the same view space as the texel's position.
        pq = UvRay(params.work_x, params.work_y, static_cast<float>(params.work[0]), static_cast<float>(params.work[1]),
                   static_cast<float>(qx) + 0.5f, static_cast<float>(qy) + 0.5f);
        for (float& component : pq.v) {
            component *= g[3];
        }
        if (!SameSurface(pq.v, g, q)) {
            return false;
        }
        c = colour + q * 4;
        // One NaN or infinity would spoil the whole weighted sum, so a sample is refused if any of
        // its four channels is not finite.
        return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]) && std::isfinite(c[3]);
    }
};

// Zero counts as positive because the octahedral fold needs a nonzero sign. For the normal (0, 0,
// -1) both coordinates are 0 and must fold to 1; a sign of 0 would leave them at 0, which decodes
// to (0, 0, 1).
float SignNotZero(float v) {
    return v >= 0.0f ? 1.0f : -1.0f;
}

}  // namespace

// GLSL needs declarations before use, so the header with the buffers comes first and the main body
// last, after the helper functions it calls.
std::string BuildDiffuseGiUpsampleShader() {
    return std::string(UpsampleHeaderGlsl()) + DiffuseGiNormalCodecGlsl() + DiffuseGiOutputStoreGlsl() +
           UpsampleBodyGlsl();
}

// Octahedral encoding: the vector is projected onto |x| + |y| + |z| = 1 and the lower half is
// folded over the outer corners of the square. The input need not be unit length. A zero vector, a
// NaN or an infinite sum yields 0, the code for no normal.
std::uint32_t DiffuseGiEncodeNormalF32(const std::array<float, 3>& n) {
    const float l1 = std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]);
    if (!(l1 > 0.0f) || std::isinf(l1)) {
        return 0;
    }
    float tx = n[0] / l1;
    float ty = n[1] / l1;
    if (n[2] < 0.0f) {
        const float fx = (1.0f - std::fabs(ty)) * SignNotZero(tx);
        const float fy = (1.0f - std::fabs(tx)) * SignNotZero(ty);
        tx = fx;
        ty = fy;
    }
    // Maps -1..1 onto 1..65535, so neither half of a real normal's code can be 0. The even count
    // of 65534 steps puts 0 exactly on a step: t = 0 gives 32767 + 1 = 32768, and (0, 0, 1)
    // becomes 0x80008000, which decodes back without error.
    const auto quantise = [](float t) {
        return static_cast<std::uint32_t>(std::floor(std::clamp(t * 0.5f + 0.5f, 0.0f, 1.0f) * 65534.0f + 0.5f)) + 1u;
    };
    return quantise(tx) | (quantise(ty) << 16);
}

// Inverse of the encoder up to quantisation. The result is either unit length within rounding or
// exactly zero, and callers use the zero vector as the sign of a missing normal.
std::array<float, 3> DiffuseGiDecodeNormalF32(std::uint32_t code) {
    if (code == 0) {
        return {0.0f, 0.0f, 0.0f};
    }
    const float u = (static_cast<float>(code & 0xFFFFu) - 1.0f) / 65534.0f * 2.0f - 1.0f;
    const float v = (static_cast<float>(code >> 16) - 1.0f) / 65534.0f * 2.0f - 1.0f;
    std::array<float, 3> n = {u, v, 1.0f - std::fabs(u) - std::fabs(v)};
    // Negative z marks a point that was folded, and the same fold undoes itself. Both lines read u
    // and v rather than n, so the first assignment does not disturb the second.
    if (n[2] < 0.0f) {
        n[0] = (1.0f - std::fabs(v)) * SignNotZero(u);
        n[1] = (1.0f - std::fabs(u)) * SignNotZero(v);
    }
    const float length = Length3(n.data());
    if (!(length > 0.0f)) {
        return {0.0f, 0.0f, 0.0f};
    }
    return {n[0] / length, n[1] / length, n[2] / length};
}

TexelOutput UpsampleTexelF32(const UpsampleShaderParams& params, std::uint32_t x, std::uint32_t y, const float* colour,
                             const float* geometry, const std::uint32_t* guide, const float* shading_geometry,
                             const std::uint32_t* shading_guide) {
    TexelOutput out;
    UpsampleTexel texel{params, colour, geometry, shading_geometry, shading_guide};
    texel.index = std::size_t{y} * params.output_extent[0] + x;
    // The guide holds two words per texel, the raw bits of a float depth followed by the normal
    // code.
    texel.z = std::bit_cast<float>(guide[texel.index * 2]);
    texel.n = DiffuseGiDecodeNormalF32(guide[texel.index * 2 + 1]);
    const bool normal = texel.n[0] != 0.0f || texel.n[1] != 0.0f || texel.n[2] != 0.0f;
    // Writing the depth test as a negation also catches NaN. Texels with no surface return the
    // default output.
    if (!(texel.z > 0.0f) || std::isinf(texel.z) || !normal) {
        return out;
    }
    const Ray ray =
        UvRay(params.output_x, params.output_y, static_cast<float>(params.output_extent[0]),
              static_cast<float>(params.output_extent[1]), static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    for (int i = 0; i < 3; ++i) {
        texel.pos[i] = ray.v[i] * texel.z;
    }
    const float factor = static_cast<float>(params.work[2]);
    const float phase = static_cast<float>(params.work[3]);
    // Expresses the texel in work-grid units, where phase is the output pixel that work sample 0
    // sits on. With factor 2 and phase 0, x = 5 gives wx - 0.5 = 2.5, hence x0 = 2 and fx = 0.5,
    // so columns 2 and 3 weigh the same.
    const float wx = (static_cast<float>(x) - phase) / factor + 0.5f;
    const float wy = (static_cast<float>(y) - phase) / factor + 0.5f;
    // Floor rather than a plain cast keeps the fraction within 0..1 left of the first sample. With
    // x = 0, phase 1 and factor 2 the position is -0.5, giving column -1, which Accepted refuses,
    // and column 0 with weight 0.5.
    const float fx0 = std::floor(wx - 0.5f);
    const float fy0 = std::floor(wy - 0.5f);
    const int x0 = static_cast<int>(fx0);
    const int y0 = static_cast<int>(fy0);
    const float fx = wx - 0.5f - fx0;
    const float fy = wy - 0.5f - fy0;
    float sum[4] = {};
    float total = 0.0f;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            const float weight = (column == 0 ? 1.0f - fx : fx) * (row == 0 ? 1.0f - fy : fy);
            // A texel exactly on a sample column or row has zero weight for the far neighbours, so
            // their surface tests are skipped.
            if (!(weight > 0.0f)) {
                continue;
            }
            const float* c = nullptr;
            Ray pq{};
            if (texel.Accepted(x0 + column, y0 + row, c, pq)) {
                for (int i = 0; i < 4; ++i) {
                    sum[i] += weight * c[i];
                }
                total += weight;
            }
        }
    }
    bool anySample = total > 0.0f;
    if (!anySample) {
        float nearest = 0.0f;
        // Widens the search to one more sample on each side, so x0 = 2 covers columns 1 to 4.
        // Distance is measured in view space, not on the grid, and the strict comparison keeps the
        // first sample in row order on a tie.
        for (int qy = y0 - 1; qy <= y0 + 2; ++qy) {
            for (int qx = x0 - 1; qx <= x0 + 2; ++qx) {
                const float* c = nullptr;
                Ray pq{};
                if (!texel.Accepted(qx, qy, c, pq)) {
                    continue;
                }
                const float d[3] = {pq.v[0] - texel.pos[0], pq.v[1] - texel.pos[1], pq.v[2] - texel.pos[2]};
                const float distance = Length3(d);
                if (!anySample || distance < nearest) {
                    nearest = distance;
                    for (int i = 0; i < 4; ++i) {
                        sum[i] = c[i];
                    }
                    total = 1.0f;
                    anySample = true;
                }
            }
        }
    }
    if (!anySample) {
        return out;
    }
    const float limit = params.surface[3];
    // Dividing by the accepted weight makes up for refused samples: with weights 0.25 and 0.5
    // accepted, total is 0.75 and the shares become one third and two thirds. In the fallback
    // total is 1, so the single sample passes unchanged.
    out.j = {detail::StoredComponentF32(sum[0] / total, limit), detail::StoredComponentF32(sum[1] / total, limit),
             detail::StoredComponentF32(sum[2] / total, limit), 1.0f};
    out.a = detail::StoredAccessibilityF32(sum[3] / total);
    return out;
}

}  // namespace Frelk::Renderer::DiffuseGi

#include "frelk/wexor/gi/kernels/DiffuseGiHierarchyShaders.h"

#include "frelk/wexor/gi/kernels/DiffuseGiGatherShaders.h"
#include "frelk/wexor/gi/kernels/DiffuseGiKernelPieces.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

// Cell and feature flags, the M4Params block, the cells and their SH sums, and the SH basis: what every
// kernel over the hierarchy shares after the gather library.
const char* HierarchyHeaderGlsl() {
    return R"glsl(
const uint CELL_GEOMETRY = 1u;
const uint CELL_PLANAR = 2u;
const uint CELL_TWO_SIDED = 4u;
const uint CELL_SKY = 8u;
const uint CELL_UNAVAILABLE = 16u;

const uint M4_FOOTPRINT = 1u;
const uint M4_CACHE_MEAN = 2u;
const uint M4_CACHE_SH = 4u;
const uint M4_GUIDING = 8u;
const uint M4_NOISE = 16u;
const uint M4_INDEPENDENT_A = 32u;
const uint M4_RECORDS = 64u;

const uint NO_BIN = 0xFFFFFFFFu;

const float SH_B0 = 0.28209479177387814;
const float SH_B1 = 0.4886025119029199;
const float SH_B4 = 1.0925484305920792;
const float SH_B6 = 0.31539156525252005;
const float SH_B8 = 0.5462742152960396;
const float SH_COSINE_0 = 3.14159265358979323846;
const float SH_COSINE_1 = 2.0943951023931957;
const float SH_COSINE_2 = 0.78539816339744831;

layout(std140, set = 0, binding = 7) uniform M4Params {
    uvec4 features;
    uvec4 level[8];
    vec4 hierarchy;
    uvec4 guide;
    uvec4 noise;
    vec4 noise_scale;
    uvec4 build;
    vec4 guide_rates;
} hp;

layout(std430, set = 0, binding = 8) buffer Cells { vec4 cells[]; };
layout(std430, set = 0, binding = 9) buffer ShValues { vec4 sh_values[]; };

uint sh_count() {
    uint order = hp.features.w;
    return order == 0u ? 0u : (order + 1u) * (order + 1u);
}

uint cell_index(uint level, uint x, uint y) {
    return hp.level[level].z + y * hp.level[level].x + x;
}

float sh_basis(uint k, vec3 n) {
    switch (k) {
    case 0u: return SH_B0;
    case 1u: return SH_B1 * n.y;
    case 2u: return SH_B1 * n.z;
    case 3u: return SH_B1 * n.x;
    case 4u: return SH_B4 * n.x * n.y;
    case 5u: return SH_B4 * n.y * n.z;
    case 6u: return SH_B6 * (3.0 * n.z * n.z - 1.0);
    case 7u: return SH_B4 * n.x * n.z;
    default: return SH_B8 * (n.x * n.x - n.y * n.y);
    }
}

float sh_cosine(uint k) {
    return k == 0u ? SH_COSINE_0 : (k < 4u ? SH_COSINE_1 : SH_COSINE_2);
}

// Flags in bits 0 to 7 and the covered texel count above them, carried as the float with those bits.
float pack_cell_word(uint flags, uint count) {
    return uintBitsToFloat((flags & 0xFFu) | (count << 8u));
}

uint cell_flags(vec4 v0) {
    return floatBitsToUint(v0.w) & 0xFFu;
}

uint cell_count(vec4 v0) {
    return floatBitsToUint(v0.w) >> 8u;
}

bool finite3(vec3 v) {
    return !any(isnan(v)) && !any(isinf(v));
}
)glsl";
}

const char* HierarchyLevel0BodyGlsl() {
    return R"glsl(
void main() {
    uint x = gl_GlobalInvocationID.x;
    uint y = gl_GlobalInvocationID.y;
    if (x >= viewport_width() || y >= viewport_height()) {
        return;
    }
    float z;
    uint c = texel_class(int(x), int(y), z);
    uint index = buffer_index(int(x), int(y));
    uint flags = 0u;
    vec4 v0 = vec4(0.0);
    vec4 v1 = vec4(0.0, 0.0, 0.0, INF);
    vec4 v2 = vec4(0.0, 0.0, 0.0, -INF);
    vec3 n = vec3(0.0);
    vec3 radiance = vec3(0.0);
    bool lit = false;
    if (c == 3u) {
        flags = CELL_SKY;
    } else if (c == 1u || c == 2u) {
        v1.w = z;
        v2.w = z;
        n = normal_values[index].xyz;
        if (n == vec3(0.0)) {
            flags = CELL_UNAVAILABLE;
        } else {
            flags = CELL_GEOMETRY;
            lit = true;
            radiance = radiance_values[index].xyz;
            v2.xyz = radiance;
            vec3 r = ray(float(x) + 0.5, float(y) + 0.5);
            float d = (n.x * r.x + n.y * r.y - n.z) * z;
            float gx = (n.x * gp.view_x.x + n.y * gp.view_y.x) / (float(viewport_width()) * d);
            float gy = (n.x * gp.view_x.y + n.y * gp.view_y.y) / (float(viewport_height()) * d);
            if (d < 0.0 && !isnan(gx) && !isinf(gx) && !isnan(gy) && !isinf(gy) && finite3(radiance)) {
                flags |= CELL_PLANAR | (c == 2u ? CELL_TWO_SIDED : 0u);
                v0.xyz = vec3(1.0 / z, gx, gy);
                v1.xyz = n;
            }
        }
    } else {
        flags = CELL_UNAVAILABLE;
    }
    v0.w = pack_cell_word(flags, 1u);
    uint cell = cell_index(0u, x, y);
    cells[3u * cell] = v0;
    cells[3u * cell + 1u] = v1;
    cells[3u * cell + 2u] = v2;
    uint count = sh_count();
    for (uint k = 0u; k < count; ++k) {
        sh_values[count * cell + k] = lit ? vec4(radiance, 1.0) * sh_cosine(k) * sh_basis(k, n) : vec4(0.0);
    }
}
)glsl";
}

const char* HierarchyReduceBodyGlsl() {
    return R"glsl(
// The child plane at pixel position p against the parent plane there.
bool corner_fits(vec3 child, vec2 child_centre, vec3 parent, vec2 parent_centre, vec2 p) {
    float wk = child.x + child.y * (p.x - child_centre.x) + child.z * (p.y - child_centre.y);
    float wc = parent.x + parent.y * (p.x - parent_centre.x) + parent.z * (p.y - parent_centre.y);
    return wc > 0.0 && abs(wk - wc) <= hp.hierarchy.x * wc;
}

void main() {
    uint l = hp.build.x;
    if (l == 0u || l >= hp.features.z) {
        return;
    }
    uint x = gl_GlobalInvocationID.x;
    uint y = gl_GlobalInvocationID.y;
    if (x >= hp.level[l].x || y >= hp.level[l].y) {
        return;
    }
    uint below = l - 1u;
    float size = float(1u << l);
    float child_size = float(1u << below);
    vec2 centre = vec2(float(x) * size + 0.5 * size, float(y) * size + 0.5 * size);

    uint count = 0u;
    uint flags_or = 0u;
    bool all_geometry = true;
    bool all_planar = true;
    uint two_sided = 0u;
    uint children = 0u;
    float zmin = INF;
    float zmax = -INF;
    vec3 plane_sum = vec3(0.0);
    vec3 normal_sum = vec3(0.0);
    vec3 radiance_sum = vec3(0.0);
    uint shn = sh_count();
    vec4 sh_sum[9];
    for (uint k = 0u; k < 9u; ++k) {
        sh_sum[k] = vec4(0.0);
    }
    for (uint b = 0u; b < 2u; ++b) {
        for (uint a = 0u; a < 2u; ++a) {
            uint cx = 2u * x + a;
            uint cy = 2u * y + b;
            if (cx >= hp.level[below].x || cy >= hp.level[below].y) {
                continue;
            }
            uint child = cell_index(below, cx, cy);
            vec4 c0 = cells[3u * child];
            vec4 c1 = cells[3u * child + 1u];
            vec4 c2 = cells[3u * child + 2u];
            uint f = cell_flags(c0);
            uint n = cell_count(c0);
            ++children;
            count += n;
            flags_or |= f & (CELL_SKY | CELL_UNAVAILABLE);
            all_geometry = all_geometry && (f & CELL_GEOMETRY) != 0u;
            all_planar = all_planar && (f & CELL_PLANAR) != 0u;
            two_sided += (f & CELL_TWO_SIDED) != 0u ? 1u : 0u;
            zmin = min(zmin, c1.w);
            zmax = max(zmax, c2.w);
            if ((f & CELL_PLANAR) != 0u) {
                vec2 kc = vec2(float(cx) * child_size + 0.5 * child_size, float(cy) * child_size + 0.5 * child_size);
                plane_sum += vec3(c0.x + c0.y * (centre.x - kc.x) + c0.z * (centre.y - kc.y), c0.y, c0.z);
                normal_sum += c1.xyz;
            }
            radiance_sum += c2.xyz * float(n);
            for (uint k = 0u; k < shn; ++k) {
                sh_sum[k] += sh_values[shn * child + k];
            }
        }
    }

    uint flags = flags_or | (all_geometry && children > 0u ? CELL_GEOMETRY : 0u);
    vec3 plane = vec3(0.0);
    vec3 normal = vec3(0.0);
    bool planar = children > 0u && all_geometry && all_planar && (two_sided == 0u || two_sided == children) &&
                  normal_sum != vec3(0.0);
    if (planar) {
        plane = plane_sum / float(children);
        normal = normalize(normal_sum);
        for (uint b = 0u; b < 2u && planar; ++b) {
            for (uint a = 0u; a < 2u && planar; ++a) {
                uint cx = 2u * x + a;
                uint cy = 2u * y + b;
                if (cx >= hp.level[below].x || cy >= hp.level[below].y) {
                    continue;
                }
                uint child = cell_index(below, cx, cy);
                vec4 c0 = cells[3u * child];
                vec4 c1 = cells[3u * child + 1u];
                if (dot(c1.xyz, normal) < hp.hierarchy.y) {
                    planar = false;
                    break;
                }
                vec2 lo = vec2(float(cx), float(cy)) * child_size;
                vec2 hi = lo + vec2(child_size);
                vec2 kc = lo + vec2(0.5 * child_size);
                planar = corner_fits(c0.xyz, kc, plane, centre, lo) && corner_fits(c0.xyz, kc, plane, centre, hi) &&
                         corner_fits(c0.xyz, kc, plane, centre, vec2(hi.x, lo.y)) &&
                         corner_fits(c0.xyz, kc, plane, centre, vec2(lo.x, hi.y));
            }
        }
    }

    vec4 v0 = vec4(0.0);
    vec4 v1 = vec4(0.0, 0.0, 0.0, zmin);
    vec4 v2 = vec4(0.0, 0.0, 0.0, zmax);
    if (planar) {
        flags |= CELL_PLANAR | (two_sided > 0u ? CELL_TWO_SIDED : 0u);
        v0.xyz = plane;
        v1.xyz = normal;
        v2.xyz = count > 0u ? radiance_sum / float(count) : vec3(0.0);
    }
    v0.w = pack_cell_word(flags, count);
    uint cell = cell_index(l, x, y);
    cells[3u * cell] = v0;
    cells[3u * cell + 1u] = v1;
    cells[3u * cell + 2u] = v2;
    for (uint k = 0u; k < shn; ++k) {
        sh_values[shn * cell + k] = sh_sum[k];
    }
}
)glsl";
}

const char* GuideUpdateBodyGlsl() {
    return R"glsl(
layout(std430, set = 0, binding = 11) readonly buffer GuideRecords { vec4 guide_records[]; };
layout(std430, set = 0, binding = 13) readonly buffer GuideStateIn { float state_in[]; };
layout(std430, set = 0, binding = 14) writeonly buffer GuideStateOut { float state_out[]; };
layout(std430, set = 0, binding = 15) writeonly buffer GuideTableOut { float table_out[]; };

// The fixed arrays bound the bins: whatever the block says, no index goes past them.
const uint MAX_BINS = 32u;

void main() {
    uint rx = gl_GlobalInvocationID.x;
    uint ry = gl_GlobalInvocationID.y;
    uint bins = hp.guide.w;
    if (rx >= hp.guide.x || ry >= hp.guide.y || bins == 0u) {
        return;
    }
    uint nb = min(bins, MAX_BINS);
    uint region = ry * hp.guide.x + rx;
    uint side = 1u << hp.guide.z;
    uint x0 = rx * side;
    uint y0 = ry * side;
    uint x1 = min(x0 + side, viewport_width());
    uint y1 = min(y0 + side, viewport_height());
    uint sections = hp.build.y;

    float sums[MAX_BINS];
    float memory[MAX_BINS];
    for (uint b = 0u; b < MAX_BINS; ++b) {
        sums[b] = 0.0;
        memory[b] = 0.0;
    }
    uint counted = 0u;
    bool broken = false;
    for (uint y = y0; y < y1; ++y) {
        for (uint x = x0; x < x1; ++x) {
            for (uint s = 0u; s < sections; ++s) {
                vec4 record = guide_records[(y * viewport_width() + x) * sections + s];
                uint bin = floatBitsToUint(record.w);
                if (bin == NO_BIN) {
                    continue;
                }
                ++counted;
                float value = record.x / record.y;
                if (isnan(value) || isinf(value) || value < 0.0 || bin >= bins) {
                    broken = true;
                } else if (bin < nb) {
                    sums[bin] += value;
                }
            }
        }
    }

    uint state = region * (bins + 1u);
    for (uint b = 0u; b < nb; ++b) {
        memory[b] = state_in[state + b];
    }
    bool valid = state_in[state + bins] != 0.0;
    if (broken) {
        for (uint b = 0u; b < nb; ++b) {
            memory[b] = 0.0;
        }
        valid = false;
    } else if (counted > 0u) {
        float total = 0.0;
        for (uint b = 0u; b < nb; ++b) {
            float estimate = sums[b] / float(counted);
            memory[b] = valid ? (1.0 - hp.guide_rates.y) * memory[b] + hp.guide_rates.y * estimate : estimate;
            total += memory[b];
        }
        valid = total > 0.0 && !isinf(total);
        if (!valid) {
            for (uint b = 0u; b < nb; ++b) {
                memory[b] = 0.0;
            }
        }
    }
    float total = 0.0;
    for (uint b = 0u; b < nb; ++b) {
        state_out[state + b] = memory[b];
        total += memory[b];
    }
    state_out[state + bins] = valid ? 1.0 : 0.0;

    bool uniform_share = !valid || !(total > 0.0) || isinf(total) || isnan(total);
    float mix_weight = hp.guide_rates.x;
    uint table = region * (2u * bins + 1u);
    float cdf[MAX_BINS + 1u];
    cdf[0] = 0.0;
    for (uint b = 0u; b < nb; ++b) {
        float share = uniform_share ? 1.0 / float(nb) : memory[b] / total;
        float probability = (1.0 - mix_weight) / float(nb) + mix_weight * share;
        cdf[b + 1u] = min(cdf[b] + probability, 1.0);
    }
    cdf[nb] = 1.0;
    for (uint b = 0u; b <= nb; ++b) {
        table_out[table + b] = cdf[b];
    }
    for (uint b = 0u; b < nb; ++b) {
        table_out[table + bins + 1u + b] = (cdf[b + 1u] - cdf[b]) / (PI / float(nb));
    }
}
)glsl";
}

// The accelerated gather still stands in with the gather group's bindings 0 to 13 and an empty main.
const char* StandInGatherGroupGlsl() {
    return R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(std140, set = 0, binding = 0) uniform GatherParams { uvec4 rows[11]; } gp;
layout(std430, set = 0, binding = 1) buffer B1 { float b1[]; };
layout(std430, set = 0, binding = 2) buffer B2 { uint b2[]; };
layout(std430, set = 0, binding = 3) buffer B3 { vec4 b3[]; };
layout(std430, set = 0, binding = 4) buffer B4 { vec4 b4[]; };
layout(std430, set = 0, binding = 5) buffer B5 { vec4 b5[]; };
layout(std430, set = 0, binding = 6) buffer B6 { vec4 b6[]; };
layout(std140, set = 0, binding = 7) uniform M4Params { uvec4 rows[15]; } hp;
layout(std430, set = 0, binding = 8) buffer B8 { vec4 b8[]; };
layout(std430, set = 0, binding = 9) buffer B9 { vec4 b9[]; };
layout(std430, set = 0, binding = 10) buffer B10 { vec4 b10[]; };
layout(std430, set = 0, binding = 11) buffer B11 { vec4 b11[]; };
layout(std430, set = 0, binding = 12) buffer B12 { uint b12[]; };
layout(std430, set = 0, binding = 13) buffer B13 { vec4 b13[]; };
void main() {
}
)glsl";
}

}  // namespace

std::string BuildDiffuseGiHierarchyLevel0Shader(bool shading) {
    return DiffuseGiGatherFunctionsGlsl(shading) + HierarchyHeaderGlsl() + HierarchyLevel0BodyGlsl();
}

std::string BuildDiffuseGiHierarchyReduceShader(bool shading) {
    return DiffuseGiGatherFunctionsGlsl(shading) + HierarchyHeaderGlsl() + HierarchyReduceBodyGlsl();
}

std::string BuildDiffuseGiGuideUpdateShader() {
    return DiffuseGiGatherFunctionsGlsl(false) + HierarchyHeaderGlsl() + GuideUpdateBodyGlsl();
}

std::string BuildDiffuseGiGatherM4Shader(bool shading) {
    const char* text = StandInGatherGroupGlsl();
    return shading ? WithShadingDefine(text) : std::string(text);
}

}  // namespace Frelk::Renderer::DiffuseGi

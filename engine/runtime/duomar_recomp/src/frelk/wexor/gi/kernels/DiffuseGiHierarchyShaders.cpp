/*
 * Builds the compute shaders that let the gather read coarse cells in place of single texels and
 * steer its sections towards bright directions. Level 0 turns each viewport texel into a cell, and
 * the reduce shader then merges up to four cells at a time, one level per dispatch from the finest
 * upward. The gather walks these cells, draws section angles from a guide table and writes records
 * of what it found. The guide update turns those records into new state and a new table. All four
 * share one uniform block and one cell layout, so a layout change touches each of them.
 */
#include "frelk/wexor/gi/kernels/DiffuseGiHierarchyShaders.h"

#include "frelk/wexor/gi/kernels/DiffuseGiGatherShaders.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

// Cell and feature flags, the M4Params block, the cells and their SH sums, and the SH basis: what every
// kernel over the hierarchy shares after the gather library.
const char* HierarchyHeaderGlsl() {
    // A cell takes three vec4: inverse depth at its centre with its x and y slopes per pixel, plus
    // the packed word; normal plus nearest depth; mean radiance plus farthest depth. Each level
    // entry holds width, height and the offset of its first cell. The features vector holds the
    // flag bits, the coarsest level to request, the level count and the SH order. Order 0 stores
    // no SH values, order 1 stores 4 and order 2 stores 9 per cell. The packed word is bits, not a
    // number: flags 3 with 4 texels is 0x403, so it must be copied without arithmetic.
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

// Sorts each texel by its class: 3 is sky, 1 and 2 are surfaces with 2 marking two-sided ones, and
// the rest are unavailable. A surface texel whose normal is zero is unavailable too, although it
// keeps its depth in the range. Sky starts with an infinite minimum and a negative infinite
// maximum, so it cannot disturb the min and max taken by the reduce step. Each cell starts with a
// texel count of 1. Invocations beyond the viewport return early, because the dispatch may be
// rounded up to whole work groups.
const char* HierarchyLevel0BodyGlsl() {
    // On a plane, inverse depth is linear in pixel position, so one value and two slopes describe
    // it exactly. For a normal of (0, 0, 1) at depth 4, d is -4, both slopes are 0 and the stored
    // plane is (0.25, 0, 0). A texel counts as planar only if d is negative, meaning the normal
    // faces the camera, and if slopes and radiance are finite; otherwise it stays geometry without
    // a plane. SH values hold radiance times the cosine-lobe factor and basis at the normal, with
    // the same product for a radiance of 1 in w, which later serves as the divisor.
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

// Merges the children of one cell on the level given by build.x. It reads the level directly
// below, so dispatches must run from level 1 upward with earlier writes visible. Level 0 and
// levels past the count return at once, which protects the texel cells. At an odd right or bottom
// edge some children do not exist: a width of 5 gives 3 parents, and the last has only column 4
// below it. Such children are skipped, and the plane mean divides by those found. Sky and
// unavailable flags pass upward from a single child, while geometry needs all of them.
const char* HierarchyReduceBodyGlsl() {
    // Child planes are extrapolated to the parent centre before averaging, since each stores its
    // inverse depth at its own centre. The mean is kept only if each child normal is close enough
    // to the mean normal and all four corners of each child fit within a relative tolerance: at
    // 0.02, a parent value of 0.25 allows a difference of 0.005. Mixed one-sided and two-sided
    // children also fail. A cell that fails drops plane, normal and mean radiance but keeps its
    // depth range and SH sums, and no cell above it can be planar again.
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

// Folds one frame's section records into the remembered brightness of each direction bin, one
// region per invocation. A region is a square of 2^guide.z pixels cut off at the viewport edge.
// Each record adds luminance divided by the density it was drawn with, so directions sampled often
// are not counted as brighter. Each bin's sum is divided by the number of records counted in the
// whole region, not in that bin. Records without a bin are skipped and not counted. If none count,
// the old memory and valid flag carry over unchanged.
const char* GuideUpdateBodyGlsl() {
    // A single negative, infinite or NaN value, or a bin out of range, clears the region, so bad
    // data cannot linger in the blend. The first good estimate replaces the memory outright; later
    // ones blend at guide_rates.y. The table mixes a uniform share with the learned one by
    // guide_rates.x: with 4 bins, a mix of 0.5 and a learned share of 0.7, the bin gets 0.125 +
    // 0.35 = 0.475. Its density is 0.475 / (pi / 4), about 0.605. Densities come from CDF
    // differences, so they match what a draw uses, including the last entry forced to 1.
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

// Gathers light for one receiver pixel over several sections, each walked to both sides of the
// pixel. Rotation and jitter come from the rank mask, read half a mask apart so that the two
// differ, or else from the sampling sequence. A guided angle is weighted by 1 / density, an
// unguided one by pi, and both sums are divided by the section count at the end. Records are reset
// before the receiver test and again when a section is degenerate, because the guide update would
// otherwise count stale or partial ones.
const char* GatherM4BodyGlsl() {
    // Each side picks a level from the gap to its next candidate: a gap of 6 pixels at scale 1
    // allows cells of 4, so level 2. It then refines until the cell is planar and does not hold
    // the receiver. With the receiver at x = 5 and a candidate at x = 7 in the same row, both fall
    // in level 2 cell 1, so level 1 is tried, where they are cells 2 and 3. If no coarse cell
    // qualifies, the texel itself is used. With footprints, a candidate in the same cell as the
    // one before is skipped, so the cell is not counted twice in a row.
    return R"glsl(
layout(std430, set = 0, binding = 10) readonly buffer GuideTableValues { float guide_table[]; };
layout(std430, set = 0, binding = 11) buffer GuideRecords { vec4 guide_records[]; };
layout(std430, set = 0, binding = 12) readonly buffer NoiseRanks { uint noise_ranks[]; };

float s_z0;

bool levels_in_use() {
    return (hp.features.x & (M4_FOOTPRINT | M4_CACHE_MEAN | M4_CACHE_SH)) != 0u && gp.modes.y != 0u;
}

// One side of the section line walked by natural distances, choosing a hierarchy level per candidate.
struct SideM4 {
    vec2 d;
    float sign;
    float extent;
    float lambda0;
    float contact;
    int index;
    bool done;
    bool has;
    float lambda;
    ivec2 cell;
    uint level;
    ivec2 hcell;
    bool keyed;
    uint key_level;
    ivec2 key;
    bool next_known;
    float next;
    float previous;
};

SideM4 make_side_m4(float side, float extent) {
    SideM4 s;
    s.d = side * s_dir;
    s.sign = side;
    s.extent = extent;
    float tx0 = s.d.x == 0.0 ? INF : 0.5 / abs(s.d.x);
    float ty0 = s.d.y == 0.0 ? INF : 0.5 / abs(s.d.y);
    s.lambda0 = min(tx0, ty0);
    float entry = min(tx0, ty0);
    float exit_distance = tx0 < ty0 ? min(3.0 * tx0, ty0) : (ty0 < tx0 ? min(tx0, 3.0 * ty0) : 3.0 * tx0);
    // The middle of the first cell after the centre.
    s.contact = 0.5 * (entry + exit_distance);
    s.index = 0;
    s.done = (gp.modes.y == 1u && !(extent > s.lambda0)) || (gp.modes.y == 2u && !(extent > s.contact));
    s.has = false;
    s.lambda = 0.0;
    s.cell = ivec2(0);
    s.level = 0u;
    s.hcell = ivec2(0);
    s.keyed = false;
    s.key_level = 0u;
    s.key = ivec2(0);
    s.next_known = false;
    s.next = 0.0;
    s.previous = 0.0;
    return s;
}

float natural_lambda(SideM4 s, int k) {
    int count = max(int(gp.modes.z), 1);
    float u = (float(k) + s_jitter) / float(count);
    float shaped = u > 0.0 ? pow(u, gp.radial.x) : 0.0;
    if (gp.modes.y == 1u) {
        return s.lambda0 + (s.extent - s.lambda0) * shaped;
    }
    return max(metric_screen_distance(gp.gather.x * shaped, s.sign), s.contact);
}

// The coarsest level the spacing allows: its cells are no larger than the scaled distance to the next
// candidate.
uint requested_level(float spacing) {
    float product = spacing * hp.hierarchy.z;
    if (!(product >= 2.0)) {
        return 0u;
    }
    uint level = 0u;
    for (uint l = 1u; l <= hp.features.y && l < 8u; ++l) {
        if (float(1u << l) <= product) {
            level = l;
        }
    }
    return level;
}

void advance_m4(inout SideM4 s) {
    s.has = false;
    if (s.done) {
        return;
    }
    int count = max(int(gp.modes.z), 1);
    bool levels = levels_in_use();
    bool footprint = (hp.features.x & M4_FOOTPRINT) != 0u;
    while (s.index < count) {
        int k = s.index;
        float lambda = s.next_known ? s.next : natural_lambda(s, k);
        s.next_known = false;
        s.index += 1;
        if (lambda > s.extent) {
            s.done = true;
            return;
        }
        ivec2 cell = ivec2(floor(lambda * s.d.x + 0.5), floor(lambda * s.d.y + 0.5));
        float spacing;
        if (k + 1 < count) {
            s.next = natural_lambda(s, k + 1);
            s.next_known = true;
            spacing = s.next - lambda;
        } else if (k > 0) {
            spacing = lambda - s.previous;
        } else {
            spacing = s.extent - lambda;
        }
        s.previous = lambda;
        bool centre = cell == ivec2(0);
        ivec2 texel = s_pixel + cell;
        uint level = 0u;
        ivec2 hcell = texel;
        if (levels && !centre && inside(texel.x, texel.y)) {
            // A cell holding the receiver would light it from its own surface: refine instead.
            for (uint l = requested_level(spacing); l >= 1u; --l) {
                ivec2 c = texel >> int(l);
                if (c != (s_pixel >> int(l)) &&
                    (cell_flags(cells[3u * cell_index(l, uint(c.x), uint(c.y))]) & CELL_PLANAR) != 0u) {
                    level = l;
                    hcell = c;
                    break;
                }
            }
        }
        uint key_level = footprint ? level : 0u;
        ivec2 key = footprint ? hcell : cell;
        if (centre || (s.keyed && key_level == s.key_level && key == s.key)) {
            continue;
        }
        s.keyed = true;
        s.key_level = key_level;
        s.key = key;
        s.lambda = lambda;
        s.cell = cell;
        s.level = level;
        s.hcell = hcell;
        s.has = true;
        return;
    }
    s.done = true;
}

float cell_plane(vec4 c0, vec2 centre, vec2 at) {
    return c0.x + c0.y * (at.x - centre.x) + c0.z * (at.y - centre.y);
}

vec3 lift(vec4 c0, vec2 centre, vec2 at) {
    return ray(at.x, at.y) / cell_plane(c0, centre, at);
}

// The back point of front point q by the thickness rule; nearest is how close the thickness segment passes
// to the receiver.
vec3 back_point(vec3 q, out float nearest) {
    vec3 rel = q - s_p;
    float radius = gp.gather.x;
    float rel_length = vlength(rel);
    vec3 dir = vnormalize(q);
    float along = vdot(rel, dir);
    float clip = -along + sqrt(max(along * along - (rel_length * rel_length - radius * radius), 0.0));
    float seg = max(min(gp.gather.y, clip), 0.0);
    nearest = vlength(rel + dir * clamp(-along, 0.0, seg));
    return q + dir * seg;
}

float segment_distance(vec3 a, vec3 b) {
    vec3 ab = b - a;
    float len2 = vdot(ab, ab);
    float s = len2 > 0.0 ? clamp(vdot(s_p - a, ab) / len2, 0.0, 1.0) : 0.0;
    return vlength(a + s * ab - s_p);
}

bool below_horizon(vec3 m) {
    vec3 e = m - s_p;
    return vdot(e, s_n) <= gp.radial.z * vlength(e) + gp.radial.w * s_zp;
}

float section_angle(vec3 m) {
    vec3 rel = m - s_p;
    return atan(vdot(rel, s_t), vdot(rel, s_v));
}

void process_coarse(float lambda, float side, ivec2 cell, uint level, ivec2 hcell) {
    s_scheduled += 1u;
    s_valid += 1u;
    uint index = cell_index(level, uint(hcell.x), uint(hcell.y));
    vec4 c0 = cells[3u * index];
    vec4 c1 = cells[3u * index + 1u];
    vec4 c2 = cells[3u * index + 2u];
    int xx = s_pixel.x + cell.x;
    int yy = s_pixel.y + cell.y;
    uint texel = buffer_index(xx, yy);
    float zq;
    uint c = texel_class(xx, yy, zq);
    vec2 pc = vec2(s_pixel) + vec2(0.5);
    vec2 dir = side * s_dir;
    bool horizon = (gp.modes.w & 2u) != 0u;
    vec3 corners[4];
    int corner_count = 0;
    vec3 q;
    vec3 nq;
    if ((hp.features.x & M4_FOOTPRINT) != 0u) {
        nq = c1.xyz;
        float size = float(1u << level);
        vec2 centre = (vec2(hcell) + vec2(0.5)) * size;
        if (horizon && vdot(c1.xyz, s_n) >= hp.hierarchy.y &&
            abs(cell_plane(c0, centre, pc) - 1.0 / s_zp) <= hp.hierarchy.x / s_zp) {
            return;
        }
        vec2 lo = vec2(hcell) * size;
        vec2 hi = min(lo + vec2(size), vec2(float(viewport_width()), float(viewport_height())));
        float t0 = 0.0;
        float t1 = INF;
        bool miss = false;
        for (int i = 0; i < 2; ++i) {
            if (dir[i] == 0.0) {
                miss = miss || pc[i] < lo[i] || pc[i] >= hi[i];
            } else {
                float ta = (lo[i] - pc[i]) / dir[i];
                float tb = (hi[i] - pc[i]) / dir[i];
                t0 = max(t0, min(ta, tb));
                t1 = min(t1, max(ta, tb));
            }
        }
        if (miss || !(t0 <= t1)) {
            t0 = lambda;
            t1 = lambda;
        }
        vec3 qa = lift(c0, centre, pc + t0 * dir);
        vec3 qb = lift(c0, centre, pc + t1 * dir);
        q = lift(c0, centre, pc + lambda * dir);
        vec3 span = qb - qa;
        vec3 f = qa - s_p;
        float a = vdot(span, span);
        float b = 2.0 * vdot(f, span);
        float cq = vdot(f, f) - gp.gather.x * gp.gather.x;
        float slo = 0.0;
        float shi = 1.0;
        if (a > 0.0) {
            float disc = b * b - 4.0 * a * cq;
            if (!(disc >= 0.0)) {
                return;
            }
            float root = sqrt(disc);
            slo = max(0.0, (-b - root) / (2.0 * a));
            shi = min(1.0, (-b + root) / (2.0 * a));
            if (!(slo <= shi)) {
                return;
            }
        } else if (!(cq <= 0.0)) {
            return;
        }
        vec3 ea = qa + slo * span;
        vec3 eb = qa + shi * span;
        if (horizon) {
#ifdef DGI_SHADING
            if ((gp.modes.w & 8u) != 0u) {
                if (hidden_m8(ea, nq, texel) && hidden_m8(eb, nq, texel)) {
                    return;
                }
            } else
#endif
            if (below_horizon(ea) && below_horizon(eb)) {
                return;
            }
        }
        float near_a;
        float near_b;
        vec3 ba = back_point(ea, near_a);
        vec3 bb = back_point(eb, near_b);
        float limit = 1.0e-6 * s_zp;
        if (segment_distance(ea, eb) <= limit || near_a <= limit || near_b <= limit) {
            return;
        }
        corners[0] = ea;
        corners[1] = eb;
        corners[2] = ba;
        corners[3] = bb;
        corner_count = 4;
    } else {
        if (c != 1u && c != 2u) {
            return;
        }
        nq = normal_values[texel].xyz;
        if (horizon) {
            vec3 m = ray(float(xx) + 0.5, float(yy) + 0.5) * zq;
#ifdef DGI_SHADING
            if ((gp.modes.w & 8u) != 0u) {
                if (hidden_m8(m, nq, texel)) {
                    return;
                }
            } else
#endif
            if (below_horizon(m)) {
                return;
            }
        }
        q = ray(pc.x + lambda * dir.x, pc.y + lambda * dir.y) * zq;
        if (vlength(q - s_p) > gp.gather.x) {
            return;
        }
        float near_q;
        vec3 back = back_point(q, near_q);
        if (near_q <= 1.0e-6 * s_zp) {
            return;
        }
        corners[0] = q;
        corners[1] = back;
        corner_count = 2;
    }
    float first = section_angle(corners[0]);
    float dlo = 0.0;
    float dhi = 0.0;
    for (int i = 1; i < corner_count; ++i) {
        float difference = section_angle(corners[i]) - first;
        if (difference > PI) {
            difference -= 2.0 * PI;
        } else if (difference <= -PI) {
            difference += 2.0 * PI;
        }
        dlo = min(dlo, difference);
        dhi = max(dhi, difference);
    }
    if (dhi - dlo >= PI) {
        return;
    }
    float lo = first + dlo;
    float hi = first + dhi;
    vec2 pieces[2];
    pieces[0] = vec2(0.0);
    pieces[1] = vec2(0.0);
    int count = 0;
    if (hi > lo) {
        if (lo < -PI) {
            pieces[0] = vec2(-PI, hi);
            pieces[1] = vec2(lo + 2.0 * PI, PI);
            count = 2;
        } else if (hi > PI) {
            pieces[0] = vec2(lo, PI);
            pieces[1] = vec2(-PI, hi - 2.0 * PI);
            count = 2;
        } else {
            pieces[0] = vec2(lo, hi);
            count = 1;
        }
    }
    vec3 radiance;
    if ((hp.features.x & M4_CACHE_MEAN) != 0u) {
        radiance = c2.xyz;
    } else if ((hp.features.x & M4_CACHE_SH) != 0u) {
        uint shn = sh_count();
        vec3 w = vnormalize(s_p - q);
        vec4 sum = vec4(0.0);
        for (uint k = 0u; k < shn; ++k) {
            sum += sh_values[shn * index + k] * sh_basis(k, w);
        }
        radiance = sum.w > 0.0 ? sum.xyz / sum.w : vec3(0.0);
    } else {
        radiance = radiance_values[texel].xyz;
    }
    // A back face still occludes but gives no light.
    if (c == 1u && vlength(nq) > 0.0 && !(vdot(nq, s_p - q) > 0.0)) {
        radiance = vec3(0.0);
    }
    accumulate(pieces, count, radiance);
}

float noise_value(uint x, uint y, bool offset) {
    uint w = hp.noise.x;
    uint h = hp.noise.y;
    // Without a mask there are no ranks to read.
    if (w == 0u || h == 0u || hp.noise.z == 0u) {
        return 0.0;
    }
    if (offset) {
        x += w / 2u;
        y += h / 2u;
    }
    uint rank = noise_ranks[(hp.noise.w * h + (y % h)) * w + (x % w)];
    return (float(rank) + 0.5) * hp.noise_scale.x;
}

// The direction of a guided section and its density, drawn from the region's CDF.
float guide_draw(uint region, float u, out float density, out uint bin) {
    uint bins = hp.guide.w;
    if (bins == 0u) {
        density = 1.0 / PI;
        bin = NO_BIN;
        return PI * u;
    }
    uint base = region * (2u * bins + 1u);
    uint b = 0u;
    while (b + 1u < bins && !(u < guide_table[base + b + 1u])) {
        ++b;
    }
    float lo = guide_table[base + b];
    float hi = guide_table[base + b + 1u];
    float fraction = clamp((u - lo) / (hi - lo), 0.0, 1.0);
    density = guide_table[base + bins + 1u + b];
    bin = b;
    return (float(b) + fraction) * PI / float(bins);
}

void reset_records(uint dense) {
    if ((hp.features.x & M4_RECORDS) == 0u) {
        return;
    }
    uint sections = gp.extent_counts.z;
    for (uint s = 0u; s < sections; ++s) {
        guide_records[dense * sections + s] = vec4(0.0, 0.0, 0.0, uintBitsToFloat(NO_BIN));
    }
}

// One section at angle phi: its radiance sum, open weight and occupied sectors. False when its screen
// direction is degenerate.
bool run_section(float phi, out vec3 sum, out float open, out float occupied) {
    sum = vec3(0.0);
    open = 0.0;
    occupied = 0.0;
    if (!begin_section(phi, s_z0)) {
        return false;
    }
    float radius = gp.gather.x;
    float extent_plus = metric_screen_distance(radius, 1.0);
    float extent_minus = metric_screen_distance(radius, -1.0);
    if (gp.modes.y == 2u || levels_in_use()) {
        bool interleave = (gp.modes.w & 1u) != 0u;
        SideM4 plus = make_side_m4(1.0, extent_plus);
        SideM4 minus = make_side_m4(-1.0, extent_minus);
        advance_m4(plus);
        advance_m4(minus);
        while (plus.has || minus.has) {
            bool take_plus = !minus.has || (plus.has && (!interleave || plus.lambda <= minus.lambda));
            if (take_plus) {
                if (plus.level > 0u) {
                    process_coarse(plus.lambda, 1.0, plus.cell, plus.level, plus.hcell);
                } else {
                    process(plus.lambda, 1.0, plus.cell);
                }
                advance_m4(plus);
            } else {
                if (minus.level > 0u) {
                    process_coarse(minus.lambda, -1.0, minus.cell, minus.level, minus.hcell);
                } else {
                    process(minus.lambda, -1.0, minus.cell);
                }
                advance_m4(minus);
            }
        }
    } else {
        walk_plain(extent_plus, extent_minus);
    }
    open = open_weight(occupied);
    sum = s_sum;
    return true;
}

void main() {
    int x = int(gl_GlobalInvocationID.x);
    int y = int(gl_GlobalInvocationID.y);
    if (!inside(x, y)) {
        return;
    }
    uint dense = uint(y) * viewport_width() + uint(x);
    // Pixels that are no receivers keep records without a bin.
    reset_records(dense);
    float z0;
    if (!begin_receiver(x, y, dense, z0)) {
        return;
    }
    s_z0 = z0;
    uint features = hp.features.x;
    float rotation;
    if ((features & M4_NOISE) != 0u) {
        rotation = noise_value(uint(x), uint(y), false);
        s_jitter = noise_value(uint(x), uint(y), true);
    } else {
        rotation = pixel_rotation(uint(x), uint(y));
        s_jitter = pixel_radial_jitter(uint(x), uint(y));
    }
    s_scheduled = 0u;
    s_valid = 0u;
    bool guiding = (features & M4_GUIDING) != 0u;
    bool records = (features & M4_RECORDS) != 0u;
    uint region = (uint(y) >> hp.guide.z) * hp.guide.x + (uint(x) >> hp.guide.z);
    uint bins = hp.guide.w;
    uint sections = gp.extent_counts.z;
    vec3 J = vec3(0.0);
    float A = 0.0;
    float occupied = 0.0;
    for (uint s = 0u; s < sections; ++s) {
        float unguided = PI * (float(s) + rotation) / float(sections);
        float phi = unguided;
        float density = 1.0 / PI;
        uint bin = NO_BIN;
        if (guiding) {
            phi = guide_draw(region, (float(s) + rotation) / float(sections), density, bin);
        } else if (records) {
            bin = min(uint(floor(phi * float(bins) / PI)), bins - 1u);
        }
        float weight = guiding ? 1.0 / density : PI;
        vec3 sum;
        float open;
        float section_occupied;
        if (!run_section(phi, sum, open, section_occupied)) {
            abandon(dense);
            reset_records(dense);
            return;
        }
        occupied += section_occupied;
        J += sum * weight;
        if (guiding && (features & M4_INDEPENDENT_A) != 0u) {
            // Visibility from an unguided section: only its open weight counts.
            uint scheduled = s_scheduled;
            uint valid = s_valid;
            vec3 unused_sum;
            float unguided_open;
            float unused_occupied;
            if (!run_section(unguided, unused_sum, unguided_open, unused_occupied)) {
                abandon(dense);
                reset_records(dense);
                return;
            }
            s_scheduled = scheduled;
            s_valid = valid;
            A += PI * unguided_open;
        } else {
            A += open * weight;
        }
        if (records) {
            float luminance = 0.2126 * sum.x + 0.7152 * sum.y + 0.0722 * sum.z;
            guide_records[dense * sections + s] = vec4(luminance, density, phi, uintBitsToFloat(bin));
        }
    }
    float count = float(sections);
    results[dense] = vec4(J / count, A / count);
    float confidence = s_scheduled > 0u ? float(s_valid) / float(s_scheduled) : 0.0;
    aux[dense] = vec4(confidence, 1.0, float(s_scheduled), occupied);
}
)glsl";
}

}  // namespace

// The text order matters because GLSL needs names declared before use: the body calls texel_class
// and ray from the gather library and cell_index from the hierarchy header. This pass must finish
// before the first reduce dispatch, since level 1 reads what it writes.
std::string BuildDiffuseGiHierarchyLevel0Shader(bool shading) {
    // The body reads normal_values, so the normals must be in place before this shader runs. A
    // zero normal there is taken to mean that none is available.
    return DiffuseGiGatherFunctionsGlsl(shading) + HierarchyHeaderGlsl() + HierarchyLevel0BodyGlsl();
}

// One shader serves all levels above 0, with the level passed in the uniform block. Each dispatch
// therefore needs its own build.x value, and a dispatch must cover the width and height of its
// level.
std::string BuildDiffuseGiHierarchyReduceShader(bool shading) {
    // Mean radiance is weighted by texel count, so small edge cells do not count too much: 4
    // texels of radiance 1 and 2 texels of radiance 4 give (4 + 8) / 6 = 2. SH values are summed
    // undivided, as their w channel carries the matching weight.
    return DiffuseGiGatherFunctionsGlsl(shading) + HierarchyHeaderGlsl() + HierarchyReduceBodyGlsl();
}

// Runs after the gather that wrote the records. Old and new state use separate bindings, so a
// region reads last frame's memory while the new one is written elsewhere. Block sizes must match
// the packing of table and state: 2 * bins + 1 and bins + 1 floats per region.
std::string BuildDiffuseGiGuideUpdateShader() {
    // The gather library is still needed for the viewport size and for PI, but no surface is
    // shaded here, so the shading switch stays off.
    return DiffuseGiGatherFunctionsGlsl(false) + HierarchyHeaderGlsl() + GuideUpdateBodyGlsl();
}

// With footprints, a coarse candidate stands for its whole planar cell. The section line is
// clipped to the cell's square, lifted onto the plane, clipped again to the gather radius and
// extended backwards by the thickness, and the angles of the four resulting corners bound what it
// covers. A cell nearly coplanar with the receiver is dropped when the horizon test is on. Without
// footprints, only the radiance may come from the cell, while position and thickness come from the
// texel. A one-sided surface seen from behind still blocks but adds no light.
std::string BuildDiffuseGiGatherM4Shader(bool shading) {
    // Corner angles are taken relative to the first corner, so a span across the seam stays short:
    // 3.0 to 3.3 becomes [3.0, pi] and [-pi, -2.98]. Spans of half a turn or more are dropped.
    // When openness is measured independently, a second, unguided section runs after the guided
    // sum has been copied out, and the candidate counters are restored so that confidence reflects
    // the first walk alone. A draw of 0.5 from CDF 0, 0.475, 0.65, 0.825, 1 lands in bin 1 at
    // fraction 0.143, an angle of about 0.898.
    return DiffuseGiGatherFunctionsGlsl(shading) + HierarchyHeaderGlsl() + GatherM4BodyGlsl();
}

}  // namespace Frelk::Renderer::DiffuseGi

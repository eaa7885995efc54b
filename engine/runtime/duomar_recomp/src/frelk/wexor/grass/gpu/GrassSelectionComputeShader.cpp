/*
 * Supplies the GLSL source of a grass selection that runs as three compute passes. Pass 0 tests
 * clusters and then their roots against distance, density and, if enabled, the frustum, and stores
 * a slot per tested root and counts per cluster and workgroup. Pass 1 turns the workgroup counts
 * into exclusive prefix sums, cuts them at the budget and writes draw arguments, rank offsets and
 * a dispatch size. The last pass uses those offsets to write the chosen root indices compactly.
 * The passes must run in this order, with each one's buffer writes made visible to the next.
 */
#include "frelk/wexor/grass/gpu/GrassSelectionComputeShader.h"

namespace Frelk::Wexor {
namespace {

// The LOD functions mirror the CPU decision in single precision and in its order of operations, so that
// both choose the same bins away from rounding ties.
constexpr const char* kProgram = R"GLSL(#ifndef GRASS_SELECTION_PASS
#define GRASS_SELECTION_PASS 0
#endif

layout(local_size_x = 256) in;

const uint SLOT_COUNTERS = 8u;
const uint TOTAL = 7u;
const uint NO_SLOT = 0xFFu;
const uint RECORD_WORDS = 6u;
const uint CLUSTER_WORDS = 8u;
const uint ANCHOR_WORDS = 12u;
const uint HEADER_WORDS = 64u;
const uint SOURCE_WORDS = 32u;
const uint DRAW_BASE = 4u;
const uint MAX_SOURCES = 16u;
const uint RANK_BASE = 644u;

layout(std430, set = 0, binding = 0) readonly buffer StaticAnchors { uint anchorWords[]; };
layout(std430, set = 0, binding = 1) readonly buffer Clusters { uint clusterWords[]; };
layout(std430, set = 0, binding = 2) readonly buffer Sources { uint sourceWords[]; };
layout(std430, set = 0, binding = 3) buffer AnchorSlots { uint anchorSlots[]; };
layout(std430, set = 0, binding = 4) buffer ClusterRecords { uint clusterRecords[]; };
layout(std430, set = 0, binding = 5) buffer GroupCounts { uint groupCounts[]; };
layout(std430, set = 0, binding = 6) buffer Visible { uint visibleRoots[]; };
layout(std430, set = 0, binding = 7) buffer Control { uint control[]; };

layout(push_constant, std430) uniform SelectionPolicy {
    vec4 distance;  // draw distance, its square, LOD reference, LOD start
    vec4 lod;       // LOD end, far density, segment LOD start, segment LOD end
    vec4 tuft;      // tuft transition, far tuft density, segment softness, blade radius scale
    uvec4 counts;   // blade segments, far blade segments, far tufts | frustum culling << 1, far tuft blades
} policy;

float clamp01(float v) {
    return clamp(v, 0.0, 1.0);
}

float smooth_unit(float u) {
    return u * u * (3.0 - 2.0 * u);
}

float tuft_weight(float v, float start, float end) {
    float t = start < end ? clamp01((v - start) / (end - start)) : (v >= start ? 1.0 : 0.0);
    return smooth_unit(t);
}

float mean_tuft_growth(float w) {
    if (w <= 0.0) {
        return 0.0;
    }
    if (w >= 1.0) {
        return 1.0;
    }
    if (w < 0.01) {
        return w * w * (0.5 + w * (0.16666667 + w * (0.083333336 + w * 0.05)));
    }
    return w + (1.0 - w) * log(1.0 - w);
}

float tuft_blades() {
    return float(max(int(policy.counts.w), 1) - 1);
}

bool far_tufts() {
    return (policy.counts.z & 1u) != 0u;
}

bool frustum_culling() {
    return (policy.counts.z & 2u) != 0u;
}

float density_retention(float n) {
    float start = policy.distance.w;
    if (n <= start) {
        return 1.0;
    }
    float farDensity = policy.lod.y;
    if (n > 1.0) {
        return farDensity / (n * n);
    }
    float q = clamp01((1.0 - n) / max(1.0 - start, 1e-6));
    float q2 = q * q;
    return farDensity + q2 * q2 * (1.0 - farDensity);
}

float transition_weight(float n) {
    return tuft_weight(n, policy.lod.x, policy.lod.x + policy.tuft.x);
}

float retention_from_normalized(float n) {
    float r = density_retention(n);
    float m = 1.0;
    if (far_tufts()) {
        float w = transition_weight(n);
        m = (w * (policy.tuft.y - 1.0) + 1.0) / (mean_tuft_growth(w) * tuft_blades() + 1.0);
    }
    return clamp01(m * r);
}

bool distance_out_of_range(float d) {
    return !(d >= 0.0) || isinf(d) || policy.distance.x <= 0.0 || d > policy.distance.x;
}

float retention_upper_bound(float d) {
    if (distance_out_of_range(d)) {
        return 0.0;
    }
    float n = d / policy.distance.z;
    if (!far_tufts() || policy.tuft.y <= 1.0) {
        return retention_from_normalized(n);
    }
    float w = transition_weight(n);
    float bound = min(policy.tuft.y * density_retention(n) / (mean_tuft_growth(w) * tuft_blades() + 1.0), 1.0);
    return max(bound, retention_from_normalized(n));
}

float stable_visibility(uint x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return float(x >> 8) / 16777216.0;
}

uint visibility_fixed_point(float v) {
    float scaled = v * 16777216.0;
    if (!(scaled > 0.0)) {
        return 0u;
    }
    if (scaled >= 4294967296.0) {
        return 0xFFFFFFFFu;
    }
    return uint(scaled);
}

uint resolve_bin(float d, float v) {
    if (distance_out_of_range(d)) {
        return NO_SLOT;
    }
    float n = d / policy.distance.z;
    float segmentStart = policy.lod.z;
    float segmentEnd = policy.lod.w;
    float progress = 0.0;
    if (d > segmentStart) {
        progress = segmentEnd <= segmentStart ? 1.0 : clamp01((d - segmentStart) / (segmentEnd - segmentStart));
    }
    uint nearSegments = policy.counts.x;
    uint farSegments = policy.counts.y;
    uint middle = max(farSegments, (nearSegments + 1u) / 2u);
    float choice = stable_visibility(visibility_fixed_point(v));
    float halfBand = policy.tuft.z / 6.0;
    float first = tuft_weight(progress, 0.33333334 - halfBand, 0.33333334 + halfBand);
    float second = tuft_weight(progress, 0.6666667 - halfBand, 0.6666667 + halfBand);
    uint segments = choice < second ? farSegments : (choice < first ? middle : nearSegments);
    bool distant = choice < transition_weight(n);
    if (v > retention_from_normalized(n)) {
        return NO_SLOT;
    }
    if (far_tufts() && distant) {
        return 24u;
    }
    return (clamp(segments, 1u, 12u) - 1u) * 2u + (distant ? 0u : 1u);
}

float source_float(uint base, uint word) {
    return uintBitsToFloat(sourceWords[base + word]);
}

uint classify_sphere(uint base, vec3 centre, float radius) {
    float r = max(radius, 0.0);
    vec4 clip = vec4(0.0);
    for (uint row = 0u; row < 4u; ++row) {
        clip[row] = source_float(base, row) * centre.x + source_float(base, 4u + row) * centre.y +
                    source_float(base, 8u + row) * centre.z + source_float(base, 12u + row);
    }
    if (any(isinf(clip)) || any(isnan(clip))) {
        return 0u;
    }
    float rx = r * source_float(base, 19u);
    float ry = r * source_float(base, 20u);
    float rw = r * source_float(base, 21u);
    if (clip.w + rw <= 1e-7) {
        return 0u;
    }
    float reach = abs(clip.w) + rw;
    if (clip.x + rx < -reach || clip.x - rx > reach || clip.y + ry < -reach || clip.y - ry > reach) {
        return 0u;
    }
    float inner = clip.w - rw;
    if (inner > 1e-7 && clip.x - rx >= -inner && clip.x + rx <= inner && clip.y - ry >= -inner &&
        clip.y + ry <= inner) {
        return 2u;
    }
    return 1u;
}

uint source_base(uint s) {
    return HEADER_WORDS + s * SOURCE_WORDS;
}

// The source whose workgroup range holds the group, or MAX_SOURCES.
uint source_of_group(uint group) {
    uint count = min(sourceWords[0], MAX_SOURCES);
    for (uint s = 0u; s < count; ++s) {
        uint base = source_base(s);
        uint groupBase = sourceWords[base + 25u];
        if (group >= groupBase && group < groupBase + sourceWords[base + 26u]) {
            return s;
        }
    }
    return MAX_SOURCES;
}

vec3 anchor_position(uint a) {
    uint w = a * ANCHOR_WORDS;
    return vec3(uintBitsToFloat(anchorWords[w]), uintBitsToFloat(anchorWords[w + 1u]),
                uintBitsToFloat(anchorWords[w + 2u]));
}

float anchor_visibility(uint a) {
    return stable_visibility(anchorWords[a * ANCHOR_WORDS + 8u]);
}

uint saturated(uint v) {
    return min(v, 0xFFFFu);
}

uint record_count(uint slotIndex, uint counter) {
    uint word = clusterRecords[slotIndex * RECORD_WORDS + 2u + counter / 2u];
    return (counter & 1u) == 0u ? (word & 0xFFFFu) : (word >> 16);
}

uint total_groups() {
    return sourceWords[1];
}

// The exclusive prefix of a counter at a workgroup; at G, the totals.
uint group_prefix(uint group, uint counter) {
    uint groups = total_groups();
    if (group >= groups) {
        return groupCounts[groups * SLOT_COUNTERS * 2u + counter];
    }
    return groupCounts[groups * SLOT_COUNTERS + group * SLOT_COUNTERS + counter];
}

shared uint laneSums[256 * 8];
shared uint workgroupTotals[8];

// Inclusive sums over the workgroup's lanes of each lane's eight values (Hillis-Steele); every lane calls it.
void scan_lanes(uint lane, uint values[8], out uint inclusive[8]) {
    for (uint i = 0u; i < SLOT_COUNTERS; ++i) {
        laneSums[lane * SLOT_COUNTERS + i] = values[i];
    }
    barrier();
    for (uint stride = 1u; stride < 256u; stride *= 2u) {
        uint add[8];
        for (uint i = 0u; i < SLOT_COUNTERS; ++i) {
            add[i] = lane >= stride ? laneSums[(lane - stride) * SLOT_COUNTERS + i] : 0u;
        }
        barrier();
        for (uint i = 0u; i < SLOT_COUNTERS; ++i) {
            laneSums[lane * SLOT_COUNTERS + i] += add[i];
        }
        barrier();
    }
    for (uint i = 0u; i < SLOT_COUNTERS; ++i) {
        inclusive[i] = laneSums[lane * SLOT_COUNTERS + i];
    }
}

#if GRASS_SELECTION_PASS == 0
void main() {
    uint lane = gl_LocalInvocationID.x;
    uint group = gl_WorkGroupID.x;
    uint slotIndex = gl_GlobalInvocationID.x;
    if (lane < SLOT_COUNTERS) {
        workgroupTotals[lane] = 0u;
    }
    barrier();

    uint counts[8] = uint[8](0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u);
    uint first = 0u;
    uint end = 0u;
    uint s = source_of_group(group);
    if (s < MAX_SOURCES) {
        uint base = source_base(s);
        uint k = slotIndex - sourceWords[base + 25u] * 256u;
        if (k < sourceWords[base + 24u]) {
            uint cw = slotIndex * CLUSTER_WORDS;
            first = sourceWords[base + 22u] + clusterWords[cw];
            end = first;
            uint last = first + clusterWords[cw + 1u];
            vec3 centre = vec3(uintBitsToFloat(clusterWords[cw + 2u]), uintBitsToFloat(clusterWords[cw + 3u]),
                               uintBitsToFloat(clusterWords[cw + 4u]));
            float radius = uintBitsToFloat(clusterWords[cw + 5u]) +
                           uintBitsToFloat(clusterWords[cw + 6u]) * max(0.0, policy.tuft.w - 1.0);
            vec3 eye = vec3(source_float(base, 16u), source_float(base, 17u), source_float(base, 18u));
            vec3 toCentre = centre - eye;
            float d2 = dot(toCentre, toCentre);
            float limit = policy.distance.x + radius;
            uint relation = 0u;
            float retention = 0.0;
            if (!(d2 > limit * limit)) {
                float nearest = max(0.0, sqrt(d2) - radius);
                if (!(nearest > policy.distance.x)) {
                    relation = frustum_culling() ? classify_sphere(base, centre, radius) : 2u;
                    if (relation != 0u) {
                        retention = retention_upper_bound(nearest);
                        if (uintBitsToFloat(clusterWords[cw + 7u]) > retention) {
                            relation = 0u;
                        }
                    }
                }
            }
            if (relation != 0u) {
                while (end < last && !(retention < anchor_visibility(end))) {
                    ++end;
                }
                for (uint a = first; a < end; ++a) {
                    vec3 root = anchor_position(a);
                    vec3 toRoot = root - eye;
                    float rootD2 = dot(toRoot, toRoot);
                    uint bin = NO_SLOT;
                    if (!(rootD2 > policy.distance.y)) {
                        bin = resolve_bin(sqrt(rootD2), anchor_visibility(a));
                    }
                    if (bin != NO_SLOT && relation == 1u) {
                        float height = uintBitsToFloat(anchorWords[a * ANCHOR_WORDS + 3u]);
                        float halfWidth = uintBitsToFloat(anchorWords[a * ANCHOR_WORDS + 4u]);
                        if (classify_sphere(base, root, height * policy.tuft.w + 2.0 * halfWidth) == 0u) {
                            bin = NO_SLOT;
                        }
                    }
                    uint slot = bin == NO_SLOT ? NO_SLOT : sourceWords[4u + bin];
                    anchorSlots[a] = slot;
                    if (slot < TOTAL) {
                        ++counts[slot];
                        ++counts[TOTAL];
                    }
                }
            }
        }
    }
    uint r = slotIndex * RECORD_WORDS;
    clusterRecords[r] = first;
    clusterRecords[r + 1u] = end;
    for (uint i = 0u; i < 4u; ++i) {
        clusterRecords[r + 2u + i] = saturated(counts[2u * i]) | (saturated(counts[2u * i + 1u]) << 16);
    }
    for (uint i = 0u; i < SLOT_COUNTERS; ++i) {
        if (counts[i] != 0u) {
            atomicAdd(workgroupTotals[i], counts[i]);
        }
    }
    barrier();
    if (lane < SLOT_COUNTERS) {
        groupCounts[group * SLOT_COUNTERS + lane] = workgroupTotals[lane];
    }
}
#elif GRASS_SELECTION_PASS == 1
void main() {
    uint lane = gl_LocalInvocationID.x;
    uint groups = total_groups();
    uint chunk = (groups + 255u) / 256u;
    uint begin = min(lane * chunk, groups);
    uint finish = min(begin + chunk, groups);
    uint sums[8] = uint[8](0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u);
    for (uint g = begin; g < finish; ++g) {
        for (uint i = 0u; i < SLOT_COUNTERS; ++i) {
            sums[i] += groupCounts[g * SLOT_COUNTERS + i];
        }
    }
    uint inclusive[8];
    scan_lanes(lane, sums, inclusive);
    for (uint i = 0u; i < SLOT_COUNTERS; ++i) {
        uint running = inclusive[i] - sums[i];
        for (uint g = begin; g < finish; ++g) {
            groupCounts[groups * SLOT_COUNTERS + g * SLOT_COUNTERS + i] = running;
            running += groupCounts[g * SLOT_COUNTERS + i];
        }
        if (lane == 255u) {
            groupCounts[groups * SLOT_COUNTERS * 2u + i] = inclusive[i];
        }
    }
    memoryBarrierBuffer();
    memoryBarrierShared();
    barrier();
    if (lane != 0u) {
        return;
    }

    uint budget = sourceWords[3];
    uint cut[8];
    for (uint i = 0u; i < SLOT_COUNTERS; ++i) {
        cut[i] = 0xFFFFFFFFu;
    }
    if (group_prefix(groups, TOTAL) > budget) {
        uint low = 0u;
        uint high = groups - 1u;
        while (low < high) {
            uint middle = (low + high + 1u) / 2u;
            if (group_prefix(middle, TOTAL) <= budget) {
                low = middle;
            } else {
                high = middle - 1u;
            }
        }
        for (uint i = 0u; i < SLOT_COUNTERS; ++i) {
            cut[i] = group_prefix(low, i);
        }
        for (uint c = low * 256u; c < low * 256u + 256u && cut[TOTAL] < budget; ++c) {
            uint total = record_count(c, TOTAL);
            if (cut[TOTAL] + total <= budget) {
                for (uint i = 0u; i < SLOT_COUNTERS; ++i) {
                    cut[i] += record_count(c, i);
                }
                continue;
            }
            uint end = clusterRecords[c * RECORD_WORDS + 1u];
            for (uint a = clusterRecords[c * RECORD_WORDS]; a < end && cut[TOTAL] < budget; ++a) {
                uint slot = anchorSlots[a];
                if (slot < TOTAL) {
                    ++cut[slot];
                    ++cut[TOTAL];
                }
            }
        }
    }

    for (uint d = 0u; d < MAX_SOURCES * 8u; ++d) {
        for (uint w = 0u; w < 5u; ++w) {
            control[DRAW_BASE + d * 5u + w] = 0u;
        }
        control[RANK_BASE + d] = 0u;
    }
    uint sourceCount = min(sourceWords[0], MAX_SOURCES);
    uint slotCount = min(sourceWords[2], TOTAL);
    uint offset = 0u;
    for (uint s = 0u; s < sourceCount; ++s) {
        uint base = source_base(s);
        uint groupBase = sourceWords[base + 25u];
        uint groupEnd = groupBase + sourceWords[base + 26u];
        for (uint k = 0u; k < slotCount; ++k) {
            uint start = group_prefix(groupBase, k);
            uint stop = group_prefix(groupEnd, k);
            uint admitted = min(stop, cut[k]) - min(start, cut[k]);
            uint word = DRAW_BASE + (s * 8u + k) * 5u;
            control[word] = sourceWords[32u + 2u * k];
            control[word + 1u] = admitted;
            control[word + 2u] = sourceWords[33u + 2u * k];
            control[word + 3u] = 0u;
            control[word + 4u] = offset;
            control[RANK_BASE + s * 8u + k] = offset - start;
            offset += admitted;
        }
    }
    control[0] = (offset + 255u) / 256u;
    control[1] = 1u;
    control[2] = 1u;
    control[3] = offset;
}
#else
void main() {
    uint lane = gl_LocalInvocationID.x;
    uint group = gl_WorkGroupID.x;
    uint slotIndex = gl_GlobalInvocationID.x;
    uint counts[8];
    for (uint i = 0u; i < SLOT_COUNTERS; ++i) {
        counts[i] = record_count(slotIndex, i);
    }
    uint inclusive[8];
    scan_lanes(lane, counts, inclusive);
    if (counts[TOTAL] == 0u) {
        return;
    }
    uint rank[8];
    for (uint i = 0u; i < SLOT_COUNTERS; ++i) {
        rank[i] = group_prefix(group, i) + inclusive[i] - counts[i];
    }
    uint budget = sourceWords[3];
    if (rank[TOTAL] >= budget) {
        return;
    }
    uint s = source_of_group(group);
    if (s >= MAX_SOURCES) {
        return;
    }
    uint end = clusterRecords[slotIndex * RECORD_WORDS + 1u];
    for (uint a = clusterRecords[slotIndex * RECORD_WORDS]; a < end && rank[TOTAL] < budget; ++a) {
        uint slot = anchorSlots[a];
        if (slot < TOTAL) {
            visibleRoots[control[RANK_BASE + s * 8u + slot] + rank[slot]] = a;
            ++rank[slot];
            ++rank[TOTAL];
        }
    }
}
#endif
)GLSL";

}  // namespace

// Pass 1 searches for the last workgroup whose total prefix fits the budget, then adds whole
// clusters and finally single roots. The last pass must walk the roots in the same order and stop
// at the same budget, or it would not fill the admitted ranges exactly. If a source's prefix in a
// slot runs from 40 to 100 and the cut is 70, 30 roots are admitted; at output offset 500 the
// stored rank offset is 460, so rank 40 lands at 500. When the offset is below the start, the
// unsigned subtraction wraps and the later addition wraps back.
std::string BuildGrassSelectionComputeShader() {
    // The version directive must precede the rest of the program, so a definition of
    // GRASS_SELECTION_PASS belongs after it and before the #ifndef; without one, pass 0 is built.
    // Pass 0 stops at a cluster's first root above the retention bound, so roots must be sorted by
    // ascending visibility. It writes a record even for a rejected cluster, with equal start and
    // end, so later passes never walk old slots there. In the last pass, lanes without roots
    // return only after scan_lanes, because its barriers need every lane of the workgroup.
    return std::string("#version 450\n") + kProgram;
}

}  // namespace Frelk::Wexor

/*
 * Builds the GLSL source of a compute shader that turns a list of visible anchor indices into a
 * packed instance array. Each shader invocation takes one list position, reads the anchor named
 * there, adds the interaction field sample to the push of nearby actors, caps the sum at the
 * maximum bend and writes 17 words at the same position. The bend is also kept per anchor in a
 * stamped history record, from which the shader writes the bend of the frame before. Output slots
 * follow the list, so an anchor index out of range leaves its slot unwritten and does not close
 * the gap.
 */
#include "frelk/wexor/grass/gpu/GrassCompactionComputeShader.h"

namespace Frelk::Wexor {
namespace {

// The field sample and the contact term mirror GrassInteractionField::Sample and ResolveGrassCollision in
// single precision and in their order of operations, so that GPU and CPU instances agree.
constexpr const char* kProgram = R"GLSL(
layout(local_size_x = 256) in;

layout(std430, set = 0, binding = 0) readonly buffer StaticAnchors { uint anchorWords[]; };
layout(std430, set = 0, binding = 1) readonly buffer VisibleIndices { uint visibleIndices[]; };
layout(std430, set = 0, binding = 2) readonly buffer InteractionSamples { vec4 interactionSamples[]; };
layout(std430, set = 0, binding = 3) writeonly buffer OutputInstances { uint instanceWords[]; };
layout(std430, set = 0, binding = 4) readonly buffer Actors { vec4 actorWords[]; };
layout(std430, set = 0, binding = 5) buffer BendHistory { uvec4 bendHistory[]; };
layout(std430, set = 0, binding = 6) writeonly buffer PreviousBends { vec2 previousBends[]; };
layout(std430, set = 0, binding = 7) readonly buffer ActorCells { uint actorCells[]; };
layout(std430, set = 0, binding = 8) readonly buffer SelectionControl { uint selectionControl[]; };

layout(push_constant, std430) uniform CompactionState {
    uvec4 counts_flags;     // visible, field resolution, anchors, centred | actors << 1
    vec4 interaction;       // field centre x, z, half extent, vertical margin
    vec4 collision;         // radius multiplier, height multiplier, push, velocity response
    vec4 bend;              // maximum bend, vertical margin
    uvec4 history;          // this stamp, previous stamp, GPU-selected
    vec4 actor_grid;        // origin x, z, inverse cell size
    uvec4 actor_grid_size;  // width, height, cells
} state;

float stable_visibility(uint x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return float(x >> 8) / 16777216.0;
}

vec3 decode_octahedral(uint bits) {
    vec2 o = unpackSnorm2x16(bits);
    vec3 n = vec3(o.x, o.y, 1.0 - abs(o.x) - abs(o.y));
    float fold = max(-n.z, 0.0);
    n.x += n.x >= 0.0 ? -fold : fold;
    n.y += n.y >= 0.0 ? -fold : fold;
    return normalize(n);
}

vec2 sample_interaction(vec3 root) {
    uint resolution = state.counts_flags.y;
    if ((state.counts_flags.w & 1u) == 0u || resolution == 0u) {
        return vec2(0.0);
    }
    float extent = state.interaction.z;
    float cell = 2.0 * extent / float(resolution);
    float u = (root.x - (state.interaction.x - extent)) / cell - 0.5;
    float v = (root.z - (state.interaction.y - extent)) / cell - 0.5;
    float top = float(resolution - 1u);
    if (!(u >= 0.0 && u <= top && v >= 0.0 && v <= top)) {
        return vec2(0.0);
    }
    uint i0 = uint(floor(u));
    uint j0 = uint(floor(v));
    uint i1 = min(i0 + 1u, resolution - 1u);
    uint j1 = min(j0 + 1u, resolution - 1u);
    float fu = u - float(i0);
    float fv = v - float(j0);
    float gate = max(state.interaction.w, 0.0);
    uint cells[4] = uint[4](j0 * resolution + i0, j0 * resolution + i1, j1 * resolution + i0, j1 * resolution + i1);
    float weights[4] = float[4]((1.0 - fu) * (1.0 - fv), fu * (1.0 - fv), (1.0 - fu) * fv, fu * fv);
    vec2 result = vec2(0.0);
    for (int k = 0; k < 4; ++k) {
        vec4 s = interactionSamples[cells[k]];
        if (isnan(s.z) || isinf(s.z) || !(abs(root.y - s.z) <= gate)) {
            continue;
        }
        result.x += s.x * weights[k];
        result.y += s.y * weights[k];
    }
    return result;
}

vec2 resolve_direct_collision(uint actor, vec3 root, float bladeHeight) {
    float push = state.collision.z;
    if (!(push > 0.0) || !(bladeHeight > 0.0)) {
        return vec2(0.0);
    }
    vec4 previous = actorWords[actor * 3u];
    vec4 current = actorWords[actor * 3u + 1u];
    vec4 motion = actorWords[actor * 3u + 2u];
    float radius = max(0.01, previous.w * state.collision.x);
    vec2 low = min(previous.xz, current.xz) - radius;
    vec2 high = max(previous.xz, current.xz) + radius;
    if (!(root.x >= low.x && root.x <= high.x && root.z >= low.y && root.z <= high.y)) {
        return vec2(0.0);
    }
    float sx = current.x - previous.x;
    float sz = current.z - previous.z;
    float length2 = sx * sx + sz * sz;
    float t = 1.0;
    if (!(motion.w > 0.5) && length2 > 1e-6) {
        t = clamp(((root.x - previous.x) * sx + (root.z - previous.z) * sz) / length2, 0.0, 1.0);
    }
    float ox = root.x - (previous.x + sx * t);
    float oz = root.z - (previous.z + sz * t);
    float d = sqrt(ox * ox + oz * oz);
    if (!(d < radius)) {
        return vec2(0.0);
    }
    float foot = previous.y + t * (current.y - previous.y);
    float top = max(radius, 2.0 * current.w * state.collision.y);
    float margin = state.bend.y;
    if (!(root.y + bladeHeight >= foot - margin) || !(root.y <= foot + top + margin)) {
        return vec2(0.0);
    }
    vec2 direction = vec2(1.0, 0.0);
    float speed = sqrt(motion.x * motion.x + motion.z * motion.z);
    float segment = sqrt(length2);
    if (d > 1e-5) {
        direction = vec2(ox / d, oz / d);
    } else if (speed > 1e-5) {
        direction = vec2(motion.x / speed, motion.z / speed);
    } else if (segment > 1e-5) {
        direction = vec2(sx / segment, sz / segment);
    }
    float strength = push * (1.0 - d / radius);
    return direction * min(state.bend.x, strength);
}

vec2 contacts(vec3 root, float bladeHeight) {
    uint actors = state.counts_flags.w >> 1;
    vec2 total = vec2(0.0);
    uint width = state.actor_grid_size.x;
    uint height = state.actor_grid_size.y;
    bool finiteRoot = !any(isnan(root)) && !any(isinf(root));
    if (width == 0u || height == 0u || !finiteRoot) {
        for (uint a = 0u; a < actors; ++a) {
            total += resolve_direct_collision(a, root, bladeHeight);
        }
        return total;
    }
    vec2 cell = floor((root.xz - state.actor_grid.xy) * state.actor_grid.z);
    if (cell.x < 0.0 || cell.y < 0.0 || cell.x >= float(width) || cell.y >= float(height)) {
        return total;
    }
    uint index = uint(cell.y) * width + uint(cell.x);
    uint listBase = state.actor_grid_size.z + 1u;
    for (uint k = actorCells[index]; k < actorCells[index + 1u]; ++k) {
        uint a = actorCells[listBase + k];
        if (a < actors) {
            total += resolve_direct_collision(a, root, bladeHeight);
        }
    }
    return total;
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    uint visible = state.history.z != 0u ? selectionControl[3] : state.counts_flags.x;
    if (i >= visible) {
        return;
    }
    uint a = visibleIndices[i];
    if (a >= state.counts_flags.z) {
        return;
    }
    uint base = a * GRASS_ANCHOR_WORDS;
    vec3 root = vec3(uintBitsToFloat(anchorWords[base]), uintBitsToFloat(anchorWords[base + 1u]),
                     uintBitsToFloat(anchorWords[base + 2u]));
    float bladeHeight = uintBitsToFloat(anchorWords[base + 3u]);
    vec2 axis = unpackSnorm2x16(anchorWords[base + 6u]);
    vec3 normal = decode_octahedral(anchorWords[base + 7u]);
    float visibility = stable_visibility(anchorWords[base + 8u]);

    vec2 bend = sample_interaction(root) + contacts(root, bladeHeight);
    float limit = state.bend.x;
    float length = sqrt(dot(bend, bend));
    if (limit > 0.0 && length > limit) {
        bend *= limit / length;
    }

    uint stamp = state.history.x;
    vec2 previous = bend;
    uvec4 record = bendHistory[a];
    if (record.z == stamp) {
        // Another position updated this root this frame; it kept the bend the frame replaced.
        previous = unpackHalf2x16(record.w);
    } else {
        if (state.history.y != 0u && state.history.y == record.z) {
            previous = uintBitsToFloat(record.xy);
        }
        bendHistory[a] = uvec4(floatBitsToUint(bend), stamp, packHalf2x16(previous));
    }
    previousBends[i] = previous;

    uint out_base = i * GRASS_INSTANCE_WORDS;
    for (uint k = 0u; k < 4u; ++k) {
        instanceWords[out_base + k] = anchorWords[base + k];
    }
    instanceWords[out_base + 4u] = floatBitsToUint(bend.x);
    instanceWords[out_base + 5u] = floatBitsToUint(bend.y);
    instanceWords[out_base + 6u] = anchorWords[base + 4u];
    instanceWords[out_base + 7u] = anchorWords[base + 5u];
    instanceWords[out_base + 8u] = floatBitsToUint(axis.x);
    instanceWords[out_base + 9u] = floatBitsToUint(axis.y);
    instanceWords[out_base + 10u] = floatBitsToUint(normal.x);
    instanceWords[out_base + 11u] = floatBitsToUint(normal.y);
    instanceWords[out_base + 12u] = floatBitsToUint(normal.z);
    instanceWords[out_base + 13u] = floatBitsToUint(visibility);
    instanceWords[out_base + 14u] = anchorWords[base + 9u];
    instanceWords[out_base + 15u] = anchorWords[base + 10u];
    instanceWords[out_base + 16u] = anchorWords[base + 11u];
}
)GLSL";

}  // namespace

// The program must stay in step with the C++ side: bindings 0 to 8 follow the buffer order of the
// compactor's descriptor write, and the seven push-constant vectors match the 112 bytes of its
// CompactionState. An actor takes three vec4s, so actor 2 starts at element 6. The previous bend
// has three sources: a record with this frame's stamp gives the packed copy saved by an earlier
// dispatch, a record with the previous stamp gives its full-precision bend, and otherwise the
// current bend is used, so the blade shows no motion.
std::string BuildGrassCompactionComputeShader() {
    // The version line has to come first and the two macros before the body that uses them.
    // Starting from a std::string makes each plus a concatenation, since two bare literals cannot
    // be added. The raw program text begins with a line break, which ends the second macro;
    // without it the first layout line would become part of that macro. The macros are strides in
    // 32-bit words: anchor 5 starts at word 60 and list position 2 writes from word 34. Changing
    // either number also means changing the offsets in main and the matching C++ record size.
    return std::string("#version 450\n#define GRASS_ANCHOR_WORDS ") + "12" + "u\n#define GRASS_INSTANCE_WORDS " + "17" +
           kProgram;
}

}  // namespace Frelk::Wexor

/*
 * Builds the GLSL source of a compute program that works out how lit each grass grid point is. The
 * source is joined from a fixed prologue, a shadow receiver library that supplies
 * pica_vsm_visibility, the shared patch declarations and the grid program, in that order, because
 * GLSL needs a name declared before it is used. At run time one index range covers two kinds of
 * point: coarse ones read from a buffer, then refined ones derived from lattice patches. The text
 * is only assembled here, and no state is kept between calls.
 */
#include "frelk/wexor/grass/gpu/GrassShadowGridComputeShader.h"

#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"

namespace Frelk::Wexor {
namespace {

// The receiver library's screen-space helper reads the fragment's view vector; a compute program has
// none, so it gets a global it never calls into.
constexpr std::string_view kReceiverViewGlobal = "vec3 pica_view;\n";

// Patches must be sorted by address.x, since the search halves that range. With starts 100, 150,
// 200 and index 170, low/high go 0/3, 1/3, 1/2 and patch 1 is chosen; local is then 20, and at
// width 5 that is column 0, row 4. Coarse points pack their surface's two ids, so (1, 2) becomes
// 0x00020001, while refined points store 0. The test against count drops the spare invocations of
// a last, partly filled group. A zero normal leaves both tangents zero instead of normalizing a
// zero vector.
constexpr std::string_view kGridProgram = R"glsl(
layout(local_size_x = 64) in;
struct GrassGridPoint {
    vec4 position;
    vec4 normal;  // w: the surface index as bits
};
layout(set=0,binding=0,std430) readonly buffer GridPoints { GrassGridPoint points[]; };
layout(set=0,binding=1,std430) writeonly buffer GridVisibility { GrassShadowVisibility visibility[]; };
layout(set=0,binding=2,std430) readonly buffer SurfacePatches { uvec2 surface_patches[]; };
layout(set=0,binding=3,std430) readonly buffer RefinementPatches { GrassShadowPatch patches[]; };
layout(push_constant) uniform GridDispatch {
    uint count;
    uint first;
    uint coarse_count;
    uint patch_count;
} grid_dispatch;

// The world point of a lattice position: inside the triangle by its barycentric weights, outside on the
// nearest point of its edges (interpolated along that edge, never extrapolated off the surface).
vec3 grass_shadow_surface_point(GrassShadowPatch refinement, vec2 q) {
    uint axis = floatBitsToUint(refinement.normal.w);
    vec3 p[3] = vec3[3](refinement.a.xyz, refinement.b.xyz, refinement.c.xyz);
    vec2 a = grass_shadow_plane(p[0], axis);
    vec2 b = grass_shadow_plane(p[1], axis);
    vec2 c = grass_shadow_plane(p[2], axis);
    float det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (abs(det) <= 1.0e-12) return (p[0] + p[1] + p[2]) / 3.0;
    float w1 = ((q.x - a.x) * (c.y - a.y) - (c.x - a.x) * (q.y - a.y)) / det;
    float w2 = ((b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y)) / det;
    float w0 = 1.0 - w1 - w2;
    if (w0 >= 0.0 && w1 >= 0.0 && w2 >= 0.0) return p[0] * w0 + p[1] * w1 + p[2] * w2;
    vec2 corners[3] = vec2[3](a, b, c);
    float best = 3.402823466e38;
    vec3 result = p[0];
    for (int e = 0; e < 3; ++e) {
        int f = (e + 1) % 3;
        vec2 edge = corners[f] - corners[e];
        float length2 = dot(edge, edge);
        float t = length2 > 0.0 ? clamp(dot(q - corners[e], edge) / length2, 0.0, 1.0) : 0.0;
        vec2 nearest = corners[e] + edge * t;
        float d2 = dot(q - nearest, q - nearest);
        if (d2 < best) {
            best = d2;
            result = mix(p[e], p[f], t);
        }
    }
    return result;
}

// The patch whose lattice holds refined point `index`: the last one starting at or before it.
uint grass_shadow_patch_of(uint index) {
    uint low = 0u;
    uint high = grid_dispatch.patch_count;
    while (low + 1u < high) {
        uint middle = (low + high) / 2u;
        if (patches[middle].address.x <= index) low = middle;
        else high = middle;
    }
    return low;
}

void main() {
    uint index = grid_dispatch.first + gl_GlobalInvocationID.x;
    if (index >= grid_dispatch.count) return;
    vec3 position;
    vec3 normal;
    uint packed_ids = 0u;
    if (index < grid_dispatch.coarse_count) {
        GrassGridPoint point = points[index];
        position = point.position.xyz;
        normal = point.normal.xyz;
        uint surface = floatBitsToUint(point.normal.w);
        if (surface < uint(surface_patches.length())) {
            uvec2 ids = surface_patches[surface];
            packed_ids = (ids.x & 0xFFFFu) | (ids.y << 16);
        }
    } else {
        if (grid_dispatch.patch_count == 0u) return;
        GrassShadowPatch refinement = patches[grass_shadow_patch_of(index)];
        uint local = index - refinement.address.x;
        uint width = max(refinement.address.y, 1u);
        vec2 q = refinement.grid.xy + vec2(float(local % width), float(local / width)) * refinement.a.w;
        position = grass_shadow_surface_point(refinement, q);
        normal = refinement.normal.xyz;
    }
    vec3 tangent = vec3(0.0);
    vec3 bitangent = vec3(0.0);
    if (dot(normal, normal) > 1.0e-12) {
        vec3 n = normalize(normal);
        tangent = normalize(cross(n, abs(n.z) < 0.9 ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0)));
        bitangent = cross(n, tangent);
    }
    float lit = pica_vsm_visibility(position, tangent, bitangent, vec3(0.0));
    visibility[index] = GrassShadowVisibility(lit, packed_ids);
}
)glsl";

}  // namespace

// These structs are the GPU side of buffers filled from C++, so member order and size have to
// match there: a patch is seven 16-byte vectors, 112 bytes, and a visibility entry is 8. Integers
// kept in a w component are stored as raw bits and need floatBitsToUint, not a numeric conversion.
const std::string_view kGrassShadowRefinementShader = R"glsl(
struct GrassShadowVisibility {
    float visibility;  // 1 = lit
    uint patches;      // patch id + 1 of bounds slot 0 (low 16 bits) and slot 1 (high 16 bits), 0 = none
};
struct GrassShadowPatch {
    vec4 a;          // p0; lattice spacing
    vec4 b;          // p1; feather distance
    vec4 c;          // p2; bounds slot
    vec4 normal;     // surface normal; projection axis as uint bits
    vec4 footprint;  // min u, min v, max u, max v of the actor's shadow
    vec4 grid;       // lattice origin u, v; 1 / spacing; squared selection distance
    uvec4 address;   // first lattice point, width, height, surface index
};
// The plane a patch's lattice lies in: the two coordinates after the axis, in cyclic order.
vec2 grass_shadow_plane(vec3 p, uint axis) {
    return axis == 0u ? p.yz : (axis == 1u ? p.zx : p.xy);
}
)glsl";

std::string BuildGrassShadowGridComputeShader() {
    return BuildGrassShadowGridComputeShader(PicaDirectionalShadowLightingDeclarations());
}

// The library passed in must define pica_vsm_visibility taking four vec3 values and returning a
// float. It must not carry its own #version line, as the text already starts with one.
std::string BuildGrassShadowGridComputeShader(std::string_view receiverLibrary) {
    // GLSL wants #version ahead of everything but comments and white space. The define follows at
    // once so that preprocessor tests in the library see it.
    std::string text = "#version 450\n#define PICA_VSM_LAYOUT_ATLASES\n";
    text += kReceiverViewGlobal;
    text += receiverLibrary;
    text += kGrassShadowRefinementShader;
    text += kGridProgram;
    return text;
}

}  // namespace Frelk::Wexor

/*
 * Supplies GLSL compute shader text for a screen-space diffuse light gather, and C++ helpers that
 * switch on its shading-normal branches. The texts are fragments to be joined: the prelude carries
 * the version line and goes first, then the shared header, then the bodies that call into it.
 * Passes communicate through storage buffers. The normal pass rewrites the normals in place, the
 * gather reads them and writes light, openness and a status record, and the pack pass reads that
 * record with the normals, so they have to run in that order with writes made visible in between.
 * The unit body needs the prelude alone.
 */
#include "frelk/wexor/gi/kernels/DiffuseGiKernelPieces.h"

namespace Frelk::Renderer::DiffuseGi {

// The angle math behind the gather. The circle from -PI to PI is cut into S equal sectors kept as
// bits in eight 32-bit words, so S can be at most 256. centre_range selects sectors by their
// centres, so two intervals that share an edge do not both claim a sector there. set_range stores
// the selection, and boundary turns a run of sectors back into angles for analytic_weight, whose
// closed form costs the same for a long run as for a short one. The returned literal has static
// storage: it stays valid and must not be freed.
const char* DiffuseGiPreludeGlsl() {
    // The version directive has to come first, so the text starts right after the opening
    // parenthesis. With S = 32, the interval [0, PI/2) gives ceil(15.5) = 16 and ceil(23.5) = 24,
    // hence sectors 16 to 23. set_range from 30 to 35 sets bits 30 and 31 of word 0, then bits 0
    // to 2 of word 1. For a = 1, b = 0 over the full circle, analytic_weight splits the lobe at
    // zero, where |sin theta| changes branch, gets one half from each part and returns 1/PI. Tests
    // in the form !(x > y) send a NaN to the zero result.
    return R"glsl(#version 450
const float PI = 3.14159265358979323846;
// Positive infinity from its bit pattern: GLSL has no infinite literal, and a division by zero is undefined.
#define INF uintBitsToFloat(0x7F800000u)

// d - sin d without the cancellation of the direct form for small d.
float delta_minus_sin(float d) {
    if (d < 0.5) {
        float d2 = d * d;
        return d * d2 *
               (1.0 / 6.0 - d2 * (1.0 / 120.0 - d2 * (1.0 / 5040.0 - d2 * (1.0 / 362880.0 - d2 / 39916800.0))));
    }
    return d - sin(d);
}

// The integral over theta in [p, q] of (a cos theta + b sin theta) sin theta.
float slice_integral(float a, float b, float p, float q) {
    float delta = q - p;
    float sigma = q + p;
    float sin_delta = sin(delta);
    float half_sigma = sin(sigma / 2.0);
    return 0.5 * (b * (delta_minus_sin(delta) + 2.0 * sin_delta * half_sigma * half_sigma) +
                  a * sin_delta * sin(sigma));
}

// (1/pi) times the integral over [lo, hi] of max(0, a cos theta + b sin theta) |sin theta|.
float analytic_weight(float a, float b, float lo, float hi) {
    lo = max(lo, -PI);
    hi = min(hi, PI);
    if (!(hi > lo) || !(a * a + b * b > 0.0)) {
        return 0.0;
    }
    float gamma = atan(b, a);
    float low = gamma - PI / 2.0;
    float high = gamma + PI / 2.0;
    vec2 lobes[2];
    int count = 1;
    if (low < -PI) {
        lobes[0] = vec2(-PI, high);
        lobes[1] = vec2(low + 2.0 * PI, PI);
        count = 2;
    } else if (high > PI) {
        lobes[0] = vec2(low, PI);
        lobes[1] = vec2(-PI, high - 2.0 * PI);
        count = 2;
    } else {
        lobes[0] = vec2(low, high);
        lobes[1] = vec2(0.0);
    }
    float sum = 0.0;
    for (int i = 0; i < count; ++i) {
        float from = max(lobes[i].x, lo);
        float to = min(lobes[i].y, hi);
        float lower_to = min(to, 0.0);
        if (lower_to > from) {
            sum -= slice_integral(a, b, from, lower_to);
        }
        float upper_from = max(from, 0.0);
        if (to > upper_from) {
            sum += slice_integral(a, b, upper_from, to);
        }
    }
    return sum / PI;
}

// Callers keep count in [1, 32] and start + count <= 32: a shift by the word width is undefined in GLSL.
uint range_bits(uint start, uint count) {
    uint ones = count >= 32u ? 0xFFFFFFFFu : ((1u << count) - 1u);
    return ones << start;
}

// The bits of mask word `word` whose sector index is below S.
uint valid_bits(uint word, uint S) {
    uint first = word * 32u;
    if (S <= first) {
        return 0u;
    }
    return range_bits(0u, min(S - first, 32u));
}

uint clamp_index(float v, uint S) {
    if (!(v > 0.0)) {
        return 0u;
    }
    if (v >= float(S)) {
        return S;
    }
    return uint(v);
}

// The sectors [first, end) whose centres lie in [lo, hi).
uvec2 centre_range(float lo, float hi, uint S) {
    if (!(hi > lo) || S == 0u) {
        return uvec2(0u);
    }
    float step = 2.0 * PI / float(S);
    float x0 = (lo + PI) / step - 0.5;
    float x1 = (hi + PI) / step - 0.5;
    return uvec2(clamp_index(ceil(x0), S), clamp_index(ceil(x1), S));
}

void set_range(inout uint words[8], uint first, uint end) {
    end = min(end, 256u);
    uint j = first;
    while (j < end) {
        uint start = j & 31u;
        uint count = min(32u - start, end - j);
        words[j >> 5u] |= range_bits(start, count);
        j += count;
    }
}

float boundary(uint j, uint S) {
    if (j >= S) {
        return PI;
    }
    return -PI + float(j) * (2.0 * PI / float(S));
}

float vdot(vec3 a, vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float vlength(vec3 a) {
    return sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

vec3 vnormalize(vec3 a) {
    float l = vlength(a);
    if (l == 0.0) {
        return vec3(0.0);
    }
    return vec3(a.x / l, a.y / l, a.z / l);
}

vec3 vcross(vec3 a, vec3 b) {
    return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
)glsl";
}

// Parameters, buffers and texel access used by the normal, gather and pack bodies. The buffers
// here are addressed by buffer_index with a row stride and a viewport offset: stride 100, offset
// (10, 5) and pixel (2, 3) give (5 + 3) * 100 + 10 + 2 = 812. Neither buffer_index nor texel_class
// checks bounds, and a negative coordinate would wrap when cast to uint, so call inside first;
// geometry_at does so itself. Classes 1 and 2 survive only with a finite depth inside the slightly
// widened near-far range, class 3 passes without a depth, and other values become 0.
const char* DiffuseGiGatherHeaderGlsl() {
    // Decoded depth is a positive distance along the view axis, and ray has z = -1, so ray * depth
    // is a view-space point with z = -depth. With near 1 and far 100, encoding 1 maps 0 to 1 and 1
    // to 100, while encoding 2 maps them the other way round. tile_order uses the low L bits of
    // each coordinate and so repeats every 2^L pixels: for L = 2, pixel (1, 0) gets 8 of 16 while
    // (0, 0) gets 0. The radial jitter varies per pixel only if the rotation does too, since it
    // needs both low bits of sequence.x.
    return R"glsl(
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(std140, set = 0, binding = 0) uniform GatherParams {
    uvec4 buffer_viewport;
    uvec4 extent_counts;
    uvec4 modes;
    vec4 view_x;
    vec4 view_y;
    vec4 depth;
    vec4 gather;
    vec4 radial;
    uvec4 sequence;
    uvec4 strata;
    vec4 strata_scale;
} gp;

layout(std430, set = 0, binding = 1) readonly buffer DepthValues { float depth_values[]; };
layout(std430, set = 0, binding = 2) readonly buffer ClassValues { uint class_values[]; };
layout(std430, set = 0, binding = 3) readonly buffer RadianceValues { vec4 radiance_values[]; };
layout(std430, set = 0, binding = 4) buffer NormalValues { vec4 normal_values[]; };
#ifdef DGI_SHADING
layout(std430, set = 0, binding = 13) buffer ShadingValues { vec4 shading_values[]; };
#endif

uint viewport_width() {
    return gp.extent_counts.x;
}

uint viewport_height() {
    return gp.extent_counts.y;
}

bool inside(int x, int y) {
    return x >= 0 && y >= 0 && uint(x) < viewport_width() && uint(y) < viewport_height();
}

uint buffer_index(int x, int y) {
    return (gp.buffer_viewport.w + uint(y)) * gp.buffer_viewport.x + gp.buffer_viewport.z + uint(x);
}

// An unknown encoding decodes to a quiet NaN, so the texel is unavailable.
float decode_depth(float d) {
    float n = gp.depth.x;
    float f = gp.depth.y;
    uint encoding = gp.modes.x;
    if (encoding == 1u) {
        return n * f / (f - d * (f - n));
    }
    if (encoding == 2u) {
        if (gp.depth.z != 0.0) {
            return n / d;
        }
        return n * f / (n + d * (f - n));
    }
    if (encoding == 3u) {
        return n + d * (f - n);
    }
    if (encoding == 4u) {
        return f - d * (f - n);
    }
    return uintBitsToFloat(0x7FC00000u);
}

uint texel_class(int x, int y, out float z) {
    z = 0.0;
    uint index = buffer_index(x, y);
    uint c = class_values[index];
    if (c == 1u || c == 2u) {
        float d = decode_depth(depth_values[index]);
        float upper = gp.depth.z != 0.0 ? INF : 1.00001 * gp.depth.y;
        if (!isnan(d) && !isinf(d) && d >= 0.99999 * gp.depth.x && d <= upper) {
            z = d;
            return c;
        }
        return 0u;
    }
    return c == 3u ? 3u : 0u;
}

bool geometry_at(int x, int y, out float z) {
    z = 0.0;
    if (!inside(x, y)) {
        return false;
    }
    uint c = texel_class(x, y, z);
    return c == 1u || c == 2u;
}

vec3 ray(float px, float py) {
    float u = px / float(viewport_width());
    float v = py / float(viewport_height());
    return vec3(gp.view_x.x * u + gp.view_x.y * v + gp.view_x.z, gp.view_y.x * u + gp.view_y.y * v + gp.view_y.z,
                -1.0);
}

// The lowest coordinate bits give the most significant digit: neighbours land far apart in the order.
uint tile_order(uint x, uint y, uint L) {
    uint index = 0u;
    for (uint k = 0u; k < L; ++k) {
        uint bx = (x >> k) & 1u;
        uint by = (y >> k) & 1u;
        index |= (2u * (bx ^ by) + by) << (2u * (L - 1u - k));
    }
    return index;
}

uint stratum_index(uint x, uint y) {
    uint f = (gp.sequence.x & 4u) != 0u ? 1u : 0u;
    return gp.sequence.z * (((tile_order(x, y, gp.sequence.y) ^ f) + gp.strata.w) % gp.strata.z) + gp.sequence.w;
}

float pixel_rotation(uint x, uint y) {
    if ((gp.sequence.x & 1u) == 0u) {
        return gp.gather.z;
    }
    return (float(stratum_index(x, y)) + 0.5) * gp.strata_scale.x;
}

float pixel_radial_jitter(uint x, uint y) {
    if ((gp.sequence.x & 3u) != 3u) {
        return gp.radial.y;
    }
    return (float((stratum_index(x, y) * gp.strata.y) % gp.strata.x) + 0.5) * gp.strata_scale.x;
}
)glsl";
}

// Fills normal_values with unit normals facing the camera, w = 1 when usable and all zero
// otherwise; later passes rely on both. Bit 4 of modes.w picks between normalizing the normal
// already in the buffer and rebuilding it from depth. Writing in place works because an invocation
// reads no normal but its own, and neighbours are consulted through depth only. A supplied NaN
// normal fails the length test and becomes zero. Shading normals, under bit 16, are handled after
// the geometric one because they are flipped to its side and dropped where it is missing.
const char* DiffuseGiNormalBodyGlsl() {
    // The four quadrants pair one horizontal with one vertical neighbour, so a normal at a depth
    // edge can come from the side that lies on the same surface. With 1/z of 1.0 at the centre,
    // 0.9 and 0.8 at the neighbours and 0.7 on the diagonal, the error is |0.7 - 0.9 - 0.8 + 1.0|
    // = 0, a plane. A quadrant with a diagonal beats one without, whatever the errors. Texels two
    // steps away add their own error terms, so near-equal errors go to the quadrant with more of
    // them. Multiplying the tangents by the step sign keeps their orientation equal across
    // quadrants.
    return R"glsl(
// The quadrant with the smallest planarity error of 1/z, which is affine in screen space on a plane.
vec4 reconstruct_normal(int x, int y, float z0) {
    float w0 = 1.0 / z0;
    float tie = 4.0e-6 * w0;
    bool found = false;
    int best_rank = 2;
    float best_error = 0.0;
    int best_verified = 0;
    ivec2 best_step = ivec2(0);
    vec2 best_depth = vec2(0.0);
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        int sx = (quadrant & 1) == 0 ? 1 : -1;
        int sy = quadrant < 2 ? 1 : -1;
        float zx;
        float zy;
        if (!geometry_at(x + sx, y, zx) || !geometry_at(x, y + sy, zy)) {
            continue;
        }
        float wx = 1.0 / zx;
        float wy = 1.0 / zy;
        int rank = 1;
        float error = abs(wx - w0) + abs(wy - w0);
        int verified = 0;
        float zd;
        if (geometry_at(x + sx, y + sy, zd)) {
            rank = 0;
            error = abs(1.0 / zd - wx - wy + w0);
        }
        float z2;
        if (geometry_at(x + 2 * sx, y, z2)) {
            error += abs(w0 - 2.0 * wx + 1.0 / z2);
            verified += 1;
        }
        if (geometry_at(x, y + 2 * sy, z2)) {
            error += abs(w0 - 2.0 * wy + 1.0 / z2);
            verified += 1;
        }
        bool better = !found || rank < best_rank ||
                      (rank == best_rank && (error < best_error - tie ||
                                             (error <= best_error + tie && verified > best_verified)));
        if (better) {
            found = true;
            best_rank = rank;
            best_error = error;
            best_verified = verified;
            best_step = ivec2(sx, sy);
            best_depth = vec2(zx, zy);
        }
    }
    if (!found) {
        return vec4(0.0);
    }
    vec3 p0 = ray(float(x) + 0.5, float(y) + 0.5) * z0;
    vec3 px = ray(float(x + best_step.x) + 0.5, float(y) + 0.5) * best_depth.x;
    vec3 py = ray(float(x) + 0.5, float(y + best_step.y) + 0.5) * best_depth.y;
    vec3 tangent_x = (px - p0) * float(best_step.x);
    vec3 tangent_y = (py - p0) * float(best_step.y);
    vec3 n = vnormalize(vcross(tangent_x, tangent_y));
    if (vdot(n, p0) > 0.0) {
        n = -n;
    }
    return vec4(n, vlength(n) > 0.0 ? 1.0 : 0.0);
}

void main() {
    int x = int(gl_GlobalInvocationID.x);
    int y = int(gl_GlobalInvocationID.y);
    if (!inside(x, y)) {
        return;
    }
    uint index = buffer_index(x, y);
    vec4 result = vec4(0.0);
    float z0;
    if (geometry_at(x, y, z0)) {
        if ((gp.modes.w & 4u) != 0u) {
            vec3 n = vnormalize(normal_values[index].xyz);
            vec3 p = ray(float(x) + 0.5, float(y) + 0.5) * z0;
            if (vdot(n, p) > 0.0) {
                n = -n;
            }
            result = vlength(n) > 0.0 ? vec4(n, 1.0) : vec4(0.0);
        } else {
            result = reconstruct_normal(x, y, z0);
        }
    }
#ifdef DGI_SHADING
    if ((gp.modes.w & 16u) != 0u) {
        vec4 shading = vec4(0.0);
        if (result.w != 0.0) {
            vec3 s = vnormalize(shading_values[index].xyz);
            if (any(isnan(s)) || any(isinf(s))) {
                s = vec3(0.0);
            }
            if (vdot(s, result.xyz) < 0.0) {
                s = -s;
            }
            if (vlength(s) > 0.0) {
                shading = vec4(s, 1.0);
            }
        }
        shading_values[index] = shading;
    }
#endif
    normal_values[index] = result;
}
)glsl";
}

// The gather's working parts, sharing per-invocation globals, so call order matters.
// begin_receiver sets the normals and pixel; the caller then sets s_jitter and zeroes s_scheduled
// and s_valid, which run across sections. For each section, begin_section sets the frame and
// clears s_mask and s_sum, walk_plain feeds candidates through process into accumulate, and
// open_weight reads the finished mask. The first candidate to cover a sector keeps it, so visiting
// order changes the result: interleaving visits nearer distances first across both sides,
// otherwise the plus side is finished before the minus side starts.
const char* DiffuseGiGatherFunctionsBodyGlsl() {
    // In texel mode, advance steps from cell to cell, never emits the receiver's own cell and
    // skips crossings no longer than gather.w. For direction (1, 0) the first emitted cell is (1,
    // 0), entered at 0.5, left at 1.5, with lambda 1. In the other mode, 4 samples with jitter
    // 0.5, exponent 2, lambda0 0.5 and extent 64.5 start at distances 1.5 and 9.5, landing on
    // cells 2 and 10; repeated cells are skipped. process turns a hit into an angle interval
    // between its front point and a back point pushed along the view ray, clipped to the radius
    // sphere.
    return R"glsl(
layout(std430, set = 0, binding = 5) writeonly buffer Results { vec4 results[]; };
layout(std430, set = 0, binding = 6) writeonly buffer Aux { vec4 aux[]; };

// The state of the section being gathered.
vec3 s_p;
vec3 s_v;
vec3 s_t;
vec3 s_n;
#ifdef DGI_SHADING
vec3 s_ns;
#endif
float s_a;
float s_b;
float s_zp;
vec2 s_dir;
float s_jitter;
ivec2 s_pixel;
uint s_mask[8];
vec3 s_sum;
uint s_scheduled;
uint s_valid;

// One side of the section line in screen space and where its walk stands.
struct Side {
    vec2 d;
    ivec2 step_sign;
    vec2 inv;
    float extent;
    float lambda0;
    ivec2 k;
    float entry;
    int steps;
    int index;
    ivec2 previous;
    bool done;
    bool has;
    float lambda;
    ivec2 cell;
};

Side make_side(float side, float extent) {
    Side s;
    s.d = side * s_dir;
    s.step_sign = ivec2(s.d.x < 0.0 ? -1 : 1, s.d.y < 0.0 ? -1 : 1);
    s.inv = vec2(s.d.x == 0.0 ? INF : 1.0 / abs(s.d.x), s.d.y == 0.0 ? INF : 1.0 / abs(s.d.y));
    s.extent = extent;
    s.lambda0 = min(0.5 * s.inv.x, 0.5 * s.inv.y);
    s.k = ivec2(0);
    s.entry = 0.0;
    s.steps = 0;
    s.index = 0;
    s.previous = ivec2(0);
    s.done = gp.modes.y == 1u && !(extent > s.lambda0);
    s.has = false;
    s.lambda = 0.0;
    s.cell = ivec2(0);
    return s;
}

void advance(inout Side s) {
    s.has = false;
    if (s.done) {
        return;
    }
    if (gp.modes.y == 0u) {
        int limit = 2 * int(viewport_width() + viewport_height()) + 16;
        while (s.steps < limit) {
            s.steps += 1;
            float tx = s.d.x == 0.0 ? INF : (float(s.k.x) + 0.5) * s.inv.x;
            float ty = s.d.y == 0.0 ? INF : (float(s.k.y) + 0.5) * s.inv.y;
            float exit_distance = min(tx, ty);
            ivec2 cell = s.k * s.step_sign;
            bool emitted = false;
            if (s.k.x != 0 || s.k.y != 0) {
                if (!(s.entry < s.extent)) {
                    s.done = true;
                    return;
                }
                if (exit_distance - s.entry > gp.gather.w) {
                    float projection = float(cell.x) * s.d.x + float(cell.y) * s.d.y;
                    s.lambda = clamp(projection, s.entry, exit_distance);
                    s.cell = cell;
                    emitted = true;
                }
            }
            if (tx < ty) {
                s.k.x += 1;
            } else if (ty < tx) {
                s.k.y += 1;
            } else {
                s.k += ivec2(1);
            }
            s.entry = exit_distance;
            if (emitted) {
                s.has = true;
                return;
            }
        }
        s.done = true;
        return;
    }
    int count = max(int(gp.modes.z), 1);
    while (s.index < count) {
        float u = (float(s.index) + s_jitter) / float(count);
        s.index += 1;
        float shaped = u > 0.0 ? pow(u, gp.radial.x) : 0.0;
        float lambda = s.lambda0 + (s.extent - s.lambda0) * shaped;
        ivec2 cell = ivec2(floor(lambda * s.d.x + 0.5), floor(lambda * s.d.y + 0.5));
        if ((cell.x == 0 && cell.y == 0) || cell == s.previous) {
            continue;
        }
        s.previous = cell;
        s.lambda = lambda;
        s.cell = cell;
        s.has = true;
        return;
    }
    s.done = true;
}

// Each sector takes its light from the first candidate, in processing order, that covers it.
void accumulate(vec2 pieces[2], int count, vec3 radiance) {
    uint S = gp.extent_counts.w;
    uint cover[8];
    for (int w = 0; w < 8; ++w) {
        cover[w] = 0u;
    }
    for (int i = 0; i < count; ++i) {
        uvec2 range = centre_range(pieces[i].x, pieces[i].y, S);
        set_range(cover, range.x, range.y);
    }
    for (uint w = 0u; w < 8u; ++w) {
        uint fresh = cover[w] & ~s_mask[w];
        s_mask[w] |= cover[w];
        while (fresh != 0u) {
            uint j0 = uint(findLSB(fresh));
            uint rest = ~(fresh >> j0);
            uint run = rest == 0u ? 32u - j0 : min(uint(findLSB(rest)), 32u - j0);
            uint first = w * 32u + j0;
            s_sum += analytic_weight(s_a, s_b, boundary(first, S), boundary(first + run, S)) * radiance;
            fresh &= ~range_bits(j0, run);
        }
    }
}

#ifdef DGI_SHADING
// The candidate lies on the receiver's own smoothly curved surface.
bool own_smooth_m8(vec3 d, float len, vec3 nq, uint texel) {
    vec3 sq = shading_values[texel].xyz;
    if (!(vlength(sq) > 0.0) || !(vlength(nq) > 0.0)) {
        return false;
    }
    float cf = vdot(s_n, nq);
    float cs = vdot(s_ns, sq);
    if (!(cs >= gp.strata_scale.y) || !(1.0 - cs < gp.strata_scale.z * (1.0 - cf))) {
        return false;
    }
    float tolerance = (gp.radial.z + sqrt(max(1.0 - cf * cf, 0.0))) * len + gp.radial.w * s_zp;
    return abs(vdot(s_n, d)) <= tolerance && abs(vdot(nq, d)) <= tolerance;
}

bool hidden_m8(vec3 e, vec3 nq, uint texel) {
    vec3 d = e - s_p;
    float len = vlength(d);
    float tolerance = gp.radial.z * len + gp.radial.w * s_zp;
    if (abs(vdot(d, s_n)) <= tolerance || vdot(d, s_ns) <= tolerance) {
        return true;
    }
    return own_smooth_m8(d, len, nq, texel);
}
#endif

void process(float lambda, float side, ivec2 cell) {
    s_scheduled += 1u;
    int xx = s_pixel.x + cell.x;
    int yy = s_pixel.y + cell.y;
    if (!inside(xx, yy)) {
        return;
    }
    float zq;
    uint c = texel_class(xx, yy, zq);
    if (c == 0u) {
        return;
    }
    s_valid += 1u;
    if (c == 3u) {
        return;
    }
    uint texel = buffer_index(xx, yy);
    vec3 nq = normal_values[texel].xyz;
    if ((gp.modes.w & 2u) != 0u) {
        vec3 m = ray(float(xx) + 0.5, float(yy) + 0.5) * zq;
#ifdef DGI_SHADING
        if ((gp.modes.w & 8u) != 0u) {
            if (hidden_m8(m, nq, texel)) {
                return;
            }
        } else
#endif
        {
            vec3 e = m - s_p;
            if (vdot(e, s_n) <= gp.radial.z * vlength(e) + gp.radial.w * s_zp) {
                return;
            }
        }
    }
    vec3 q = ray(float(s_pixel.x) + 0.5 + lambda * side * s_dir.x, float(s_pixel.y) + 0.5 + lambda * side * s_dir.y) *
             zq;
    vec3 rel = q - s_p;
    float radius = gp.gather.x;
    float rel_length = vlength(rel);
    if (rel_length > radius) {
        return;
    }
    vec3 dir = vnormalize(q);
    float along = vdot(rel, dir);
    float clip = -along + sqrt(max(along * along - (rel_length * rel_length - radius * radius), 0.0));
    float seg = max(min(gp.gather.y, clip), 0.0);
    vec3 back = q + dir * seg;
    vec3 closest = rel + dir * clamp(-along, 0.0, seg);
    if (vlength(closest) <= 1.0e-6 * s_zp) {
        return;
    }
    float front_angle = atan(vdot(rel, s_t), vdot(rel, s_v));
    vec3 back_rel = back - s_p;
    float back_angle = atan(vdot(back_rel, s_t), vdot(back_rel, s_v));
    float difference = back_angle - front_angle;
    if (difference > PI) {
        difference -= 2.0 * PI;
    } else if (difference <= -PI) {
        difference += 2.0 * PI;
    }
    float lo = min(front_angle, front_angle + difference);
    float hi = max(front_angle, front_angle + difference);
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
    vec3 radiance = radiance_values[texel].xyz;
    // A back face still occludes but gives no light.
    if (c == 1u && vlength(nq) > 0.0 && !(vdot(nq, s_p - q) > 0.0)) {
        radiance = vec3(0.0);
    }
    accumulate(pieces, count, radiance);
}

// Every early exit leaves J = 0 and A = 1.
void abandon(uint dense) {
    results[dense] = vec4(0.0, 0.0, 0.0, 1.0);
    aux[dense] = vec4(0.0);
}

// The receiver at (x, y) inside the viewport starts abandoned; false when it has no geometry or no normal,
// else its normals and pixel are set and z0 is its depth.
bool begin_receiver(int x, int y, uint dense, out float z0) {
    abandon(dense);
    if (!geometry_at(x, y, z0)) {
        return false;
    }
    uint index = buffer_index(x, y);
    vec3 n = normal_values[index].xyz;
    if (!(vlength(n) > 0.0)) {
        return false;
    }
    s_n = n;
#ifdef DGI_SHADING
    s_ns = n;
    if ((gp.modes.w & 8u) != 0u && shading_values[index].w != 0.0) {
        s_ns = shading_values[index].xyz;
    }
#endif
    s_pixel = ivec2(x, y);
    return true;
}

// The section at angle phi through the receiver at depth z0: its frame, lobe components and screen
// direction. False when the screen direction is degenerate.
bool begin_section(float phi, float z0) {
    float W = float(viewport_width());
    float H = float(viewport_height());
    float ax = gp.view_x.x;
    float bx = gp.view_x.y;
    float ay = gp.view_y.x;
    float by = gp.view_y.y;
    float det = ax * by - bx * ay;
    vec3 p = ray(float(s_pixel.x) + 0.5, float(s_pixel.y) + 0.5) * z0;
    vec3 v = vnormalize(-p);
    vec3 axis = abs(v.x) < 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
    vec3 e1 = vnormalize(vcross(axis, v));
    vec3 e2 = vcross(v, e1);
    vec3 t = e1 * cos(phi) + e2 * sin(phi);
    s_p = p;
    s_v = v;
    s_t = t;
#ifdef DGI_SHADING
    s_a = vdot(s_ns, v);
    s_b = vdot(s_ns, t);
#else
    s_a = vdot(s_n, v);
    s_b = vdot(s_n, t);
#endif
    s_zp = -p.z;
    float gx = t.x * s_zp + p.x * t.z;
    float gy = t.y * s_zp + p.y * t.z;
    float du = (by * gx - bx * gy) / det;
    float dv = (-ay * gx + ax * gy) / det;
    vec2 screen = vec2(du * W, dv * H);
    float L = sqrt(screen.x * screen.x + screen.y * screen.y);
    if (!(L > 0.0) || isinf(L) || isnan(L)) {
        return false;
    }
    s_dir = screen / L;
    for (int w = 0; w < 8; ++w) {
        s_mask[w] = 0u;
    }
    s_sum = vec3(0.0);
    return true;
}

// The screen length, from the receiver, of the point at world distance rho on this side of the section
// circle; the viewport diagonal when that point does not lie in front of the camera.
float metric_screen_distance(float rho, float side) {
    float W = float(viewport_width());
    float H = float(viewport_height());
    float cap = sqrt(W * W + H * H);
    float p_length = vlength(s_p);
    if (!(rho < p_length)) {
        return cap;
    }
    float sa = rho / p_length;
    float ca = sqrt(max(1.0 - sa * sa, 0.0));
    vec3 r = -ca * s_v + side * sa * s_t;
    if (!(r.z < 0.0)) {
        return cap;
    }
    float ax = gp.view_x.x;
    float bx = gp.view_x.y;
    float ay = gp.view_y.x;
    float by = gp.view_y.y;
    float det = ax * by - bx * ay;
    float tx = r.x / (-r.z) - s_p.x / s_zp;
    float ty = r.y / (-r.z) - s_p.y / s_zp;
    float ex = (by * tx - bx * ty) / det * W;
    float ey = (-ay * tx + ax * ty) / det * H;
    return min(sqrt(ex * ex + ey * ey), cap);
}

// Both sides walked texel by texel or by screen distances, merged by distance when interleaved.
void walk_plain(float extent_plus, float extent_minus) {
    Side plus = make_side(1.0, extent_plus);
    Side minus = make_side(-1.0, extent_minus);
    advance(plus);
    advance(minus);
    bool interleave = (gp.modes.w & 1u) != 0u;
    while (plus.has || minus.has) {
        bool take_plus = !minus.has || (plus.has && (!interleave || plus.lambda <= minus.lambda));
        if (take_plus) {
            process(plus.lambda, 1.0, plus.cell);
            advance(plus);
        } else {
            process(minus.lambda, -1.0, minus.cell);
            advance(minus);
        }
    }
}

// The lobe weight of the sectors no candidate covers; occupied gains the covered sector count.
float open_weight(inout float occupied) {
    uint S = gp.extent_counts.w;
    float open = 0.0;
    for (uint w = 0u; w < 8u; ++w) {
        uint free_bits = ~s_mask[w] & valid_bits(w, S);
        while (free_bits != 0u) {
            uint j0 = uint(findLSB(free_bits));
            uint rest = ~(free_bits >> j0);
            uint run = rest == 0u ? 32u - j0 : min(uint(findLSB(rest)), 32u - j0);
            uint first = w * 32u + j0;
            open += analytic_weight(s_a, s_b, boundary(first, S), boundary(first + run, S));
            free_bits &= ~range_bits(j0, run);
        }
        occupied += float(bitCount(s_mask[w]));
    }
    return open;
}
)glsl";
}

// Gathers one pixel by averaging over section planes turned about the view direction. Half a turn
// of phi is enough because a section covers both sides of the receiver. The radiance sum and the
// open weight are multiplied by PI to cancel the 1/PI inside analytic_weight: a normal facing the
// camera with nothing covered has an open weight of 1/PI per section, so results.w comes out as 1,
// the same as for an abandoned pixel. The section count must be at least 1, since phi and both
// averages divide by it.
const char* DiffuseGiGatherMainGlsl() {
    // With 4 sections and rotation 0.5, phi takes PI/8, 3PI/8, 5PI/8 and 7PI/8. One degenerate
    // section abandons the whole pixel, because an average over the remaining directions would be
    // biased. aux.y = 1 is written only at the end and tells the pack pass that the gather
    // completed. aux.x is the share of visited candidates whose class was known, or 0 when none
    // was visited; candidates outside the viewport count as visited but not as known. aux.w adds
    // up covered sectors over all sections, so it can exceed S.
    return R"glsl(
void main() {
    int x = int(gl_GlobalInvocationID.x);
    int y = int(gl_GlobalInvocationID.y);
    if (!inside(x, y)) {
        return;
    }
    uint dense = uint(y) * viewport_width() + uint(x);
    float z0;
    if (!begin_receiver(x, y, dense, z0)) {
        return;
    }
    float rotation = pixel_rotation(uint(x), uint(y));
    s_jitter = pixel_radial_jitter(uint(x), uint(y));
    s_scheduled = 0u;
    s_valid = 0u;
    uint sections = gp.extent_counts.z;
    float radius = gp.gather.x;
    vec3 J = vec3(0.0);
    float A = 0.0;
    float occupied = 0.0;
    for (uint s = 0u; s < sections; ++s) {
        float phi = PI * (float(s) + rotation) / float(sections);
        if (!begin_section(phi, z0)) {
            abandon(dense);
            return;
        }
        walk_plain(metric_screen_distance(radius, 1.0), metric_screen_distance(radius, -1.0));
        float open = open_weight(occupied);
        J += PI * s_sum;
        A += PI * open;
    }
    float count = float(sections);
    results[dense] = vec4(J / count, A / count);
    float confidence = s_scheduled > 0u ? float(s_valid) / float(s_scheduled) : 0.0;
    aux[dense] = vec4(confidence, 1.0, float(s_scheduled), occupied);
}
)glsl";
}

// Writes a compact record per viewport pixel, normal in xyz and decoded depth in w, for pixels
// that have geometry, a usable normal and a completed gather. It must run after the gather, whose
// aux.y it tests: a pixel abandoned there becomes an all-zero record even if its normal is good.
// Output uses the dense index without stride or offset, so with a width of 64 pixel (2, 3) goes to
// 3 * 64 + 2 = 194, matching the results and aux buffers.
const char* DiffuseGiPackBodyGlsl() {
    // Aux keeps binding 6 from the gather but is read-only here. The shading normal is copied
    // under bit 16 of modes.w, the bit under which the normal pass prepared it. A receiver without
    // a usable shading normal therefore gets zeros there, while its geometric record stays valid.
    return R"glsl(
layout(std430, set = 0, binding = 6) readonly buffer Aux { vec4 aux[]; };
layout(std430, set = 0, binding = 7) writeonly buffer Geometry { vec4 geometry[]; };
#ifdef DGI_SHADING
layout(std430, set = 0, binding = 14) writeonly buffer ShadingGeometry { vec4 shading_geometry[]; };
#endif

void main() {
    int x = int(gl_GlobalInvocationID.x);
    int y = int(gl_GlobalInvocationID.y);
    if (!inside(x, y)) {
        return;
    }
    uint dense = uint(y) * viewport_width() + uint(x);
    float z;
    bool receiver = false;
    vec4 record = vec4(0.0);
    if (geometry_at(x, y, z)) {
        vec4 n = normal_values[buffer_index(x, y)];
        if (n.w != 0.0 && aux[dense].y != 0.0) {
            receiver = true;
            record = vec4(n.xyz, z);
        }
    }
    geometry[dense] = record;
#ifdef DGI_SHADING
    if ((gp.modes.w & 16u) != 0u) {
        shading_geometry[dense] = receiver ? shading_values[buffer_index(x, y)] : vec4(0.0);
    }
#endif
}
)glsl";
}

// Runs the prelude's sector and weight functions on plain input data so that their GPU results can
// be read back. It declares its own workgroup size and reuses bindings 0 to 2 for other buffers,
// so it belongs directly after the prelude and not after the gather header. info.x is the number
// of inputs, info.y the sector count and info.z the choice of function: zero for the sector range,
// anything else for the weight.
const char* DiffuseGiUnitBodyGlsl() {
    // Invocations come in groups of 64, so 70 inputs need two groups and the last 58 invocations
    // return early instead of touching the buffers. Every input owns two uvec4 outputs, input 3
    // writing 6 and 7, because the sector mask fills eight words. The weight fills only the first
    // word, as raw float bits so that no precision is lost on the way, and the other seven are
    // zero.
    return R"glsl(
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(std140, set = 0, binding = 0) uniform UnitParams {
    uvec4 info;
} up;
layout(std430, set = 0, binding = 1) readonly buffer UnitInputs { vec4 unit_inputs[]; };
layout(std430, set = 0, binding = 2) writeonly buffer UnitOutputs { uvec4 unit_outputs[]; };

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= up.info.x) {
        return;
    }
    vec4 value = unit_inputs[i];
    uvec4 first = uvec4(0u);
    uvec4 second = uvec4(0u);
    if (up.info.z == 0u) {
        uint words[8];
        for (int w = 0; w < 8; ++w) {
            words[w] = 0u;
        }
        uvec2 range = centre_range(value.x, value.y, up.info.y);
        set_range(words, range.x, range.y);
        first = uvec4(words[0], words[1], words[2], words[3]);
        second = uvec4(words[4], words[5], words[6], words[7]);
    } else {
        first.x = floatBitsToUint(analytic_weight(value.x, value.y, value.z, value.w));
    }
    unit_outputs[2u * i] = first;
    unit_outputs[2u * i + 1u] = second;
}
)glsl";
}

// Returns a copy of the text with DGI_SHADING defined near its top, leaving the input untouched.
// The define has to precede the #ifdef blocks it controls, yet cannot precede the version line,
// which GLSL wants ahead of everything but comments and blanks. The first line is therefore
// assumed to be the version directive or blank.
std::string WithShadingDefine(std::string_view text) {
    // The trailing newline keeps the define on a line of its own; without it, the next line of the
    // shader would become part of the macro body.
    static constexpr std::string_view kDefine = "#define DGI_SHADING 1\n";
    std::string out(text);
    // For the prelude the first newline is at index 12, just past "#version 450", so the define
    // goes in at 13. The other texts open with a newline, which puts it at index 1.
    const std::size_t newline = out.find('\n');
    // Text without a newline, the empty string included, gets the define in front. When the
    // newline is the last character, newline + 1 equals the length, which insert accepts as an
    // append.
    out.insert(newline == std::string::npos ? 0 : newline + 1, kDefine);
    return out;
}

// Only forwards, so the placement rules of WithShadingDefine apply here unchanged.
std::string WithShading(std::string_view text) {
    return WithShadingDefine(text);
}

}  // namespace Frelk::Renderer::DiffuseGi

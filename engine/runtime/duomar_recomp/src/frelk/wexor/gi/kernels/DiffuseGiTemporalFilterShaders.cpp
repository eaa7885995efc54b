/*
 * Generates two compute shaders that denoise the gathered light: one blends each frame's samples
 * into a reprojected history, the other smooths colour over a sparse 5 x 5 neighbourhood. Both are
 * strings joined from a common prefix, optional shading-normal tests and a body of their own, so
 * the prefix functions decide for both what counts as a receiver and which points share a surface.
 * The temporal shader writes colour and variance in the layout the filter reads, and the filter
 * writes that same layout again. Colour and accessibility travel together in one vec4 but keep
 * separate weights and variances throughout.
 */
#include "frelk/wexor/gi/kernels/DiffuseGiTemporalFilterShaders.h"

#include "frelk/wexor/gi/DiffuseGiNormalCodecGlsl.h"
#include "frelk/wexor/gi/kernels/DiffuseGiKernelPieces.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

// Shared by both kernels. The vector products are written out so that both kernels (and their CPU twins)
// round the same way.
const char* CommonPrefixGlsl() {
    // map_ray returns a ray with z = -1, so multiplying it by a depth gives a view position whose
    // -z is that depth; callers pass texel centres, hence their + 0.5. The plane tolerance in
    // compatible grows with distance and depth: with sine 0.1, depth 0.01, zp 10 and points 2
    // apart it is 0.2 + 0.1 = 0.3, so an offset of 0.25 from the plane passes if the normals agree
    // too. Only a's plane is tested, so swapping the two points can change the answer. The dot
    // products act as cosines only for unit normals.
    return R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

bool finite1(float v) {
    return !isnan(v) && !isinf(v);
}

bool finite4(vec4 v) {
    return finite1(v.x) && finite1(v.y) && finite1(v.z) && finite1(v.w);
}

float luma(vec3 c) {
    return 0.2126 * c.x + 0.7152 * c.y + 0.0722 * c.z;
}

float vdot(vec3 a, vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float vlength(vec3 a) {
    return sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

bool is_receiver(vec4 g) {
    return g.w > 0.0 && finite4(g) && vdot(g.xyz, g.xyz) > 0.0;
}

vec3 map_ray(vec4 rx, vec4 ry, float px, float py, float w, float h) {
    float u = px / w;
    float v = py / h;
    return vec3(rx.x * u + rx.y * v + rx.z, ry.x * u + ry.y * v + ry.z, -1.0);
}

// Point b lies on a's plane (within sine per unit of distance plus depth per unit of a's depth) and the
// normals agree to cosn.
bool compatible(vec3 pa, vec3 na, float zp, vec3 qb, vec3 nb, float sine, float depth, float cosn) {
    vec3 d = qb - pa;
    return abs(vdot(na, d)) <= sine * vlength(d) + depth * zp && vdot(na, nb) >= cosn;
}
)glsl";
}

// A smooth crease: the shading normals agree much better than the geometric ones, so the geometric edge
// between a and b is a tessellation artefact rather than a hard edge.
const char* ShadingTestsGlsl() {
    // A zero shading normal means there is none, and the test fails. Otherwise the shading normals
    // must reach cosn and their disagreement must stay below ratio times the geometric one: with a
    // geometric cosine of 0.8 and ratio 0.25 the bound is 0.05, so a shading cosine of 0.99 passes
    // and 0.9 fails. smooth_crease then widens the plane tolerance by the sine of the geometric
    // angle, 0.6 for a cosine of 0.8, because points across a bend leave each other's plane by
    // about that much. It tests both planes, and max keeps the root's argument from going negative
    // when rounding lifts the cosine above 1.
    return R"glsl(
bool smooth_normals(vec3 na, vec3 sa, vec3 nb, vec3 sb, float cosn, float ratio) {
    if (!(vdot(sa, sa) > 0.0) || !(vdot(sb, sb) > 0.0)) {
        return false;
    }
    float cs = vdot(sa, sb);
    float cf = vdot(na, nb);
    return cs >= cosn && 1.0 - cs < ratio * (1.0 - cf);
}

bool smooth_crease(vec3 pa, vec3 na, vec3 sa, float zp, vec3 qb, vec3 nb, vec3 sb, float sine, float depth,
                   float cosn, float ratio) {
    if (!smooth_normals(na, sa, nb, sb, cosn, ratio)) {
        return false;
    }
    vec3 d = qb - pa;
    float cf = vdot(na, nb);
    float sf = sqrt(max(1.0 - cf * cf, 0.0));
    float tolerance = (sine + sf) * vlength(d) + depth * zp;
    return abs(vdot(na, d)) <= tolerance && abs(vdot(nb, d)) <= tolerance;
}
)glsl";
}

// Defaults are written before the first test, so early returns leave defined outputs. A receiver
// then passes through window statistics, history lookup, blend weights and the update. A History
// entry holds mean colour and second luma moment in a, accessibility mean, its second moment and
// both frame counts in b, two variance factors, confidence and the tag in c, normal and depth in
// d. write_neutral stores depth 0, which the next lookup rejects, so a neutral entry never feeds a
// later frame. With an invalid sample but accepted history the old values carry on at alpha 0;
// with neither, the entry turns neutral.
const char* TemporalBodyGlsl() {
    // Without a detected change the blend is a running mean: a count of 3 gives alpha 1 / 4 and a
    // new count of 4, and a variance factor of 1/3 becomes 0.5625 / 3 + 0.0625 = 1/4. alpha_min
    // bounds the count, 0.05 holding it at 20. A change score halfway between change.x and
    // change.y raises alpha to at least 0.5, cutting the count to 2 or less. Exposure scales the
    // mean once but the second moment twice, since that is a square. Accepted taps are divided by
    // their weight sum, so rejected neighbours do not darken the result.
    return R"glsl(
layout(std140, set = 0, binding = 0) uniform TemporalParams {
    uvec4 extent;
    uvec4 modes;
    vec4 view_x;
    vec4 view_y;
    vec4 prev_x;
    vec4 prev_y;
    vec4 rot0;
    vec4 rot1;
    vec4 rot2;
    vec4 motion;
    vec4 accumulate;
    vec4 change;
    vec4 geometry;
    vec4 moving;
} p;

struct History {
    vec4 a;
    vec4 b;
    vec4 c;
    vec4 d;
};

layout(std430, set = 0, binding = 1) readonly buffer Raw { vec4 raw[]; };
layout(std430, set = 0, binding = 2) readonly buffer Geometry { vec4 geo[]; };
layout(std430, set = 0, binding = 3) readonly buffer Motion { vec2 motion_values[]; };
layout(std430, set = 0, binding = 4) readonly buffer PreviousPosition { vec4 previous_position[]; };
layout(std430, set = 0, binding = 5) readonly buffer Ids { uint ids[]; };
layout(std430, set = 0, binding = 6) readonly buffer HistoryIn { History history_in[]; };
layout(std430, set = 0, binding = 7) writeonly buffer HistoryOut { History history_out[]; };
layout(std430, set = 0, binding = 8) writeonly buffer ColourOut { vec4 colour_out[]; };
layout(std430, set = 0, binding = 9) writeonly buffer VarianceOut { vec2 variance_out[]; };
layout(std430, set = 0, binding = 10) writeonly buffer Diag { vec4 diag[]; };
layout(std430, set = 0, binding = 11) writeonly buffer Diag2 { vec4 diag2[]; };
#ifdef DGI_SHADING
layout(std430, set = 0, binding = 12) readonly buffer ShadingGeometry { vec4 shading_geo[]; };
#endif

void write_neutral(uint i) {
    history_out[i] = History(vec4(0.0), vec4(1.0, 1.0, 0.0, 0.0), vec4(1.0, 1.0, 0.0, 0.0), vec4(0.0));
}

// Tile edges of 2 and more: full weight inside half the tile, half weight on its edge; edge 1: a 3 x 3 box.
float window_weight(int d, uint tile) {
    int a = abs(d);
    if (tile >= 2u) {
        int edge = int(tile / 2u);
        return a < edge ? 1.0 : (a == edge ? 0.5 : 0.0);
    }
    return a <= 1 ? 1.0 : 0.0;
}

vec3 rotate_previous(vec3 v) {
    return vec3(vdot(p.rot0.xyz, v), vdot(p.rot1.xyz, v), vdot(p.rot2.xyz, v));
}

float change_score(float difference, float denominator2) {
    if (denominator2 > 0.0) {
        return difference / sqrt(denominator2);
    }
    return difference == 0.0 ? 0.0 : uintBitsToFloat(0x7F800000u);
}

// Surface ids are stored as floats; a tag that is no count reads as "no id".
uint tag_id(float tag) {
    return finite1(tag) && tag >= 1.0 ? uint(min(tag, 4294967040.0)) : 0u;
}

void main() {
    uint x = gl_GlobalInvocationID.x;
    uint y = gl_GlobalInvocationID.y;
    uint w = p.extent.x;
    uint h = p.extent.y;
    if (x >= w || y >= h) {
        return;
    }
    uint i = y * w + x;
    colour_out[i] = vec4(0.0, 0.0, 0.0, 1.0);
    variance_out[i] = vec2(0.0);
    diag[i] = vec4(1.0, 1.0, 0.0, 0.0);
    diag2[i] = vec4(0.0);

    vec4 g = geo[i];
    if (!is_receiver(g)) {
        write_neutral(i);
        return;
    }
    uint flags = 1u;
    vec3 n = g.xyz;
    float z = g.w;
    float fw = float(w);
    float fh = float(h);
    vec3 pos = map_ray(p.view_x, p.view_y, float(x) + 0.5, float(y) + 0.5, fw, fh) * z;
    float sine = p.geometry.x;
    float depth = p.geometry.y;
    float cosn = p.geometry.z;
    float ratio = p.geometry.w;
    bool m8 = false;
    vec3 sn = vec3(0.0);
#ifdef DGI_SHADING
    m8 = (p.extent.z & 2u) != 0u;
    if (m8) {
        sn = shading_geo[i].xyz;
    }
#endif

    // The current sample over the tile window.
    int radius = int(p.extent.w);
    uint tile = p.modes.x;
    float sw = 0.0;
    float sw2 = 0.0;
    vec3 sj = vec3(0.0);
    float sa = 0.0;
    float sl = 0.0;
    float sl2 = 0.0;
    float sa2 = 0.0;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            float wt = window_weight(dx, tile) * window_weight(dy, tile);
            int tx = int(x) + dx;
            int ty = int(y) + dy;
            if (!(wt > 0.0) || tx < 0 || ty < 0 || tx >= int(w) || ty >= int(h)) {
                continue;
            }
            uint ti = uint(ty) * w + uint(tx);
            vec4 tg = geo[ti];
            if (!is_receiver(tg)) {
                continue;
            }
            if (dx != 0 || dy != 0) {
                vec3 tp = map_ray(p.view_x, p.view_y, float(tx) + 0.5, float(ty) + 0.5, fw, fh) * tg.w;
                bool same = compatible(pos, n, z, tp, tg.xyz, sine, depth, cosn);
#ifdef DGI_SHADING
                if (!same && m8) {
                    same = smooth_crease(pos, n, sn, z, tp, tg.xyz, shading_geo[ti].xyz, sine, depth, cosn, ratio);
                }
#endif
                if (!same) {
                    continue;
                }
            }
            vec4 r = raw[ti];
            if (!finite4(r)) {
                continue;
            }
            float l = luma(r.xyz);
            sw += wt;
            sw2 += wt * wt;
            sj += wt * r.xyz;
            sa += wt * r.w;
            sl += wt * l;
            sl2 += wt * l * l;
            sa2 += wt * r.w * r.w;
        }
    }
    vec4 own = raw[i];
    bool valid = finite4(own) && sw > 0.0;
    vec3 cj = vec3(0.0);
    float ca = 0.0;
    float var_l = 0.0;
    float var_a = 0.0;
    if (valid) {
        float ml = sl / sw;
        float ma = sa / sw;
        var_l = max(sl2 / sw - ml * ml, 0.0);
        var_a = max(sa2 / sw - ma * ma, 0.0);
        if (p.modes.y != 0u) {
            cj = sj / sw;
            ca = ma;
            float shrink = sw2 / (sw * sw);
            var_l *= shrink;
            var_a *= shrink;
        } else {
            cj = own.xyz;
            ca = own.w;
        }
    }
    float cl = luma(cj);

    // The history at the reprojected position.
    bool flow = p.modes.z != 0u;
    bool use_ids = p.modes.w != 0u;
    uint id = use_ids ? ids[i] : 0u;
    bool accepted = false;
    bool moving = false;
    float confidence = 1.0;
    vec3 hj = vec3(0.0);
    float hm = 0.0;
    float ha = 0.0;
    float ham = 0.0;
    float hn = 0.0;
    float hna = 0.0;
    float hv = 1.0;
    float hva = 1.0;
    if ((p.extent.z & 1u) == 0u) {
        vec3 pp;
        bool pp_finite = true;
        if (flow) {
            pp = rotate_previous(pos) + vec3(p.rot0.w, p.rot1.w, p.rot2.w);
        } else {
            pp = previous_position[i].xyz;
            pp_finite = finite1(pp.x) && finite1(pp.y) && finite1(pp.z);
        }
        vec3 np = rotate_previous(n);
        vec3 sp = rotate_previous(sn);
        bool tag_shading = m8 && !use_ids;
        vec2 mv = motion_values[i];
        vec2 q = vec2(float(x) + 0.5, float(y) + 0.5) + mv * p.motion.xy + p.motion.zw;
        if (pp_finite && finite1(mv.x) && finite1(mv.y) && pp.z < 0.0 && finite1(q.x) && finite1(q.y)) {
            float ze = -pp.z;
            if (flow) {
                vec2 t = pp.xy / ze - vec2(p.prev_x.z, p.prev_y.z);
                float det = p.prev_x.x * p.prev_y.y - p.prev_x.y * p.prev_y.x;
                float u = (p.prev_y.y * t.x - p.prev_x.y * t.y) / det;
                float v = (-p.prev_y.x * t.x + p.prev_x.x * t.y) / det;
                vec2 off = vec2(u * fw, v * fh) - q;
                moving = !(off.x * off.x + off.y * off.y <= p.moving.x * p.moving.x);
            }
            confidence = moving ? p.moving.z : 1.0;
            vec2 b = q - 0.5;
            float hs = 0.0;
            vec4 acc_a = vec4(0.0);
            vec4 acc_b = vec4(0.0);
            float acc_v = 0.0;
            float acc_va = 0.0;
            // Beyond these bounds every tap lies outside the image (and the integer conversion would not hold).
            if (b.x > -1.0 && b.y > -1.0 && b.x < fw && b.y < fh) {
                vec2 base = floor(b);
                vec2 fr = b - base;
                int bx = int(base.x);
                int by = int(base.y);
                for (int oy = 0; oy < 2; ++oy) {
                    for (int ox = 0; ox < 2; ++ox) {
                        float wt = (ox == 0 ? 1.0 - fr.x : fr.x) * (oy == 0 ? 1.0 - fr.y : fr.y);
                        int hx = bx + ox;
                        int hy = by + oy;
                        if (!(wt > 0.0) || hx < 0 || hy < 0 || hx >= int(w) || hy >= int(h)) {
                            continue;
                        }
                        History e = history_in[uint(hy) * w + uint(hx)];
                        float hz = e.d.w;
                        if (!(finite1(hz) && hz > 0.0)) {
                            continue;
                        }
                        if (use_ids) {
                            uint tag = tag_id(e.c.w);
                            if (id != 0u && tag != 0u && id != tag) {
                                continue;
                            }
                        }
                        vec3 hnrm = e.d.xyz;
                        vec3 hpos = map_ray(p.prev_x, p.prev_y, float(hx) + 0.5, float(hy) + 0.5, fw, fh) * hz;
                        bool depth_ok = abs(hz - ze) <= p.moving.y * ze;
                        bool same = moving ? depth_ok && vdot(hnrm, np) >= cosn
                                           : compatible(pp, hnrm, ze, hpos, np, sine, depth, cosn);
#ifdef DGI_SHADING
                        if (!same && tag_shading) {
                            vec3 hs_n = dgi_decode_normal(floatBitsToUint(e.c.w));
                            same = moving ? depth_ok && smooth_normals(np, sp, hnrm, hs_n, cosn, ratio)
                                          : smooth_crease(pp, np, sp, ze, hpos, hnrm, hs_n, sine, depth, cosn, ratio);
                        }
#endif
                        if (!same || !finite4(e.a) || !finite4(e.b) || !finite1(e.c.x) || !finite1(e.c.y)) {
                            continue;
                        }
                        hs += wt;
                        acc_a += wt * e.a;
                        acc_b += wt * e.b;
                        acc_v += wt * e.c.x;
                        acc_va += wt * e.c.y;
                    }
                }
            }
            if (hs > 0.0) {
                accepted = true;
                acc_a /= hs;
                acc_b /= hs;
                float exposure = p.accumulate.z;
                hj = acc_a.xyz * exposure;
                hm = acc_a.w * exposure * exposure;
                ha = acc_b.x;
                ham = acc_b.y;
                float cap = confidence * p.accumulate.w;
                hn = min(acc_b.z, cap);
                hna = min(acc_b.w, cap);
                hv = acc_v / hs;
                hva = acc_va / hs;
            }
        }
    }
    if (!accepted) {
        confidence = 1.0;
    }

    // Blend weights: the running mean's weight, raised where the light really changed.
    float alpha = 1.0;
    float alpha_a = 1.0;
    float zj = 0.0;
    float za = 0.0;
    float alpha_min = p.accumulate.x;
    float variance_frames = p.accumulate.y;
    float change_range = p.change.y - p.change.x;
    if (accepted && valid) {
        float hl = luma(hj);
        float base = max(alpha_min, 1.0 / (hn + 1.0));
        float s2 = hn >= variance_frames ? max(hm - hl * hl, 0.0) : var_l;
        float fl = p.change.z * max(cl, hl);
        zj = change_score(abs(cl - hl), s2 * (1.0 + hv) + fl * fl);
        float rise = clamp((zj - p.change.x) / change_range, 0.0, 1.0);
        alpha = max(base, rise);
        if (rise > base) {
            flags |= 32u;
        }
        float base_a = max(alpha_min, 1.0 / (hna + 1.0));
        float s2a = hna >= variance_frames ? max(ham - ha * ha, 0.0) : var_a;
        float fla = p.change.w;
        za = change_score(abs(ca - ha), s2a * (1.0 + hva) + fla * fla);
        float rise_a = clamp((za - p.change.x) / change_range, 0.0, 1.0);
        alpha_a = max(base_a, rise_a);
    }

    vec3 nj = hj;
    float nm = hm;
    float na = ha;
    float nam = ham;
    float nn = hn;
    float nna = hna;
    float nv = hv;
    float nva = hva;
    if (valid) {
        nj = hj + alpha * (cj - hj);
        nm = hm + alpha * (cl * cl - hm);
        nv = (1.0 - alpha) * (1.0 - alpha) * hv + alpha * alpha;
        nn = 1.0 / alpha;
        na = ha + alpha_a * (ca - ha);
        nam = ham + alpha_a * (ca * ca - ham);
        nva = (1.0 - alpha_a) * (1.0 - alpha_a) * hva + alpha_a * alpha_a;
        nna = 1.0 / alpha_a;
    } else if (accepted) {
        alpha = 0.0;
        alpha_a = 0.0;
    } else {
        write_neutral(i);
        diag2[i] = vec4(0.0, 0.0, 0.0, float(flags));
        return;
    }

    float l = luma(nj);
    float out_l = nn >= variance_frames ? max(nm - l * l, 0.0) : var_l;
    float out_a = nna >= variance_frames ? max(nam - na * na, 0.0) : var_a;
    float tag = 0.0;
    if (use_ids) {
        tag = float(id);
    }
#ifdef DGI_SHADING
    else if (m8) {
        tag = uintBitsToFloat(dgi_encode_normal(sn));
    }
#endif
    flags |= 2u;
    if (accepted) {
        flags |= 4u;
    }
    if (moving) {
        flags |= 8u;
    }
    if (valid) {
        flags |= 16u;
    }
    history_out[i] = History(vec4(nj, nm), vec4(na, nam, nn, nna), vec4(nv, nva, confidence, tag), vec4(n, z));
    colour_out[i] = vec4(nj, na);
    variance_out[i] = vec2(out_l * nv, out_a * nva);
    diag[i] = vec4(alpha, alpha_a, nn, nna);
    diag2[i] = vec4(zj, za, confidence, float(flags));
}
)glsl";
}

// The centre tap keeps both divisions at the end defined: it passes the same tests that let the
// texel through, its distances are 0, and edge_stop then returns 1, so each weight sum holds at
// least 0.375 * 0.375. Colour and accessibility have their own edge stops and sums, so an edge in
// one does not stop smoothing in the other. Variance is summed with squared weights and divided by
// the squared weight sum, as for independent samples: two equally weighted taps of variance 4 give
// 8 / 4 = 2. A texel that is no receiver, or has non-finite input, gets black, accessibility 1 and
// zero variance.
const char* FilterBodyGlsl() {
    // Taps lie step texels apart, and those outside the image are dropped, not clamped to the
    // border. For x = 5, step 4 and width 12, offsets -1, 0 and 1 reach 1, 5 and 9, while -2 fails
    // because 8 > 5 and 2 fails because 8 >= 12 - 5. tap_coordinate relies on c being below limit,
    // which the extent check in main ensures. The colour tolerance adds sigma times the root of
    // both variances to a share of the mean luma, so noisy texels accept larger differences. At a
    // distance equal to the tolerance the weight falls to about 0.37; with zero tolerance only
    // equal values count.
    return R"glsl(
layout(std140, set = 0, binding = 0) uniform FilterParams {
    uvec4 extent;
    vec4 view_x;
    vec4 view_y;
    vec4 weights;
    vec4 normals;
} p;

layout(std430, set = 0, binding = 1) readonly buffer Geometry { vec4 geo[]; };
layout(std430, set = 0, binding = 2) readonly buffer ColourIn { vec4 colour_in[]; };
layout(std430, set = 0, binding = 3) readonly buffer VarianceIn { vec2 variance_in[]; };
layout(std430, set = 0, binding = 4) writeonly buffer ColourOut { vec4 colour_out[]; };
layout(std430, set = 0, binding = 5) writeonly buffer VarianceOut { vec2 variance_out[]; };
#ifdef DGI_SHADING
layout(std430, set = 0, binding = 6) readonly buffer ShadingGeometry { vec4 shading_geo[]; };
#endif

// The B3 spline taps.
float b3(int d) {
    int a = abs(d);
    return a == 0 ? 0.375 : (a == 1 ? 0.25 : 0.0625);
}

float edge_stop(float distance, float tolerance) {
    if (!(distance > 0.0)) {
        return 1.0;
    }
    return tolerance > 0.0 ? exp(-distance / tolerance) : 0.0;
}

// The tap coordinate c + d * step when it lies in [0, limit); steps reach 2^30, so the offset is formed
// unsigned and compared before it is added.
bool tap_coordinate(uint c, int d, uint step, uint limit, out uint t) {
    uint offset = uint(abs(d)) * step;
    t = 0u;
    if (d < 0) {
        if (offset > c) {
            return false;
        }
        t = c - offset;
        return true;
    }
    if (offset >= limit - c) {
        return false;
    }
    t = c + offset;
    return true;
}

void main() {
    uint x = gl_GlobalInvocationID.x;
    uint y = gl_GlobalInvocationID.y;
    uint w = p.extent.x;
    uint h = p.extent.y;
    if (x >= w || y >= h) {
        return;
    }
    uint i = y * w + x;
    vec4 g = geo[i];
    vec4 c = colour_in[i];
    vec2 v = variance_in[i];
    if (!is_receiver(g) || !finite4(c) || !finite1(v.x) || !finite1(v.y)) {
        colour_out[i] = vec4(0.0, 0.0, 0.0, 1.0);
        variance_out[i] = vec2(0.0);
        return;
    }
    vec3 n = g.xyz;
    float z = g.w;
    float fw = float(w);
    float fh = float(h);
    vec3 pos = map_ray(p.view_x, p.view_y, float(x) + 0.5, float(y) + 0.5, fw, fh) * z;
    float sigma = p.weights.x;
    float epsilon = p.weights.y;
    float sine = p.weights.z;
    float depth = p.weights.w;
    float cosn = p.normals.x;
    bool m8 = false;
    vec3 sn = vec3(0.0);
#ifdef DGI_SHADING
    m8 = p.normals.z != 0.0;
    if (m8) {
        sn = shading_geo[i].xyz;
    }
#endif
    float lp = luma(c.xyz);
    uint step = p.extent.z;
    float swj = 0.0;
    float swa = 0.0;
    vec3 sj = vec3(0.0);
    float sa = 0.0;
    float svj = 0.0;
    float sva = 0.0;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            uint tx;
            uint ty;
            if (!tap_coordinate(x, dx, step, w, tx) || !tap_coordinate(y, dy, step, h, ty)) {
                continue;
            }
            uint ti = ty * w + tx;
            vec4 tg = geo[ti];
            if (!is_receiver(tg)) {
                continue;
            }
            if (dx != 0 || dy != 0) {
                vec3 tp = map_ray(p.view_x, p.view_y, float(tx) + 0.5, float(ty) + 0.5, fw, fh) * tg.w;
                bool same = compatible(pos, n, z, tp, tg.xyz, sine, depth, cosn);
#ifdef DGI_SHADING
                if (!same && m8) {
                    same = smooth_crease(pos, n, sn, z, tp, tg.xyz, shading_geo[ti].xyz, sine, depth, cosn,
                                         p.normals.y);
                }
#endif
                if (!same) {
                    continue;
                }
            }
            vec4 tc = colour_in[ti];
            vec2 tv = variance_in[ti];
            if (!finite4(tc) || !finite1(tv.x) || !finite1(tv.y)) {
                continue;
            }
            float hk = b3(dx) * b3(dy);
            vec3 dc = abs(tc.xyz - c.xyz);
            float dist_j = 0.2126 * dc.x + 0.7152 * dc.y + 0.0722 * dc.z;
            float tol_j = sigma * sqrt(max(v.x + tv.x, 0.0)) + epsilon * 0.5 * (lp + luma(tc.xyz));
            float wj = hk * edge_stop(dist_j, tol_j);
            float dist_a = abs(tc.w - c.w);
            float tol_a = sigma * sqrt(max(v.y + tv.y, 0.0)) + epsilon * 0.5 * (c.w + tc.w);
            float wa = hk * edge_stop(dist_a, tol_a);
            swj += wj;
            sj += wj * tc.xyz;
            svj += wj * wj * tv.x;
            swa += wa;
            sa += wa * tc.w;
            sva += wa * wa * tv.y;
        }
    }
    colour_out[i] = vec4(sj / swj, sa / swa);
    variance_out[i] = vec2(svj / (swj * swj), sva / (swa * swa));
}
)glsl";
}

}  // namespace

// The shading variant adds a buffer at binding 12 and uses it only while bit 1 of extent.z is set;
// bit 0 of the same field makes the shader ignore its history. When surface ids are off, the
// history tag carries the encoded shading normal, so the tag's meaning depends on the mode.
// History written in one mode must not be read in another: the bits would be taken for an id, or
// an id for a normal.
std::string BuildDiffuseGiTemporalShader(bool shading) {
    if (!shading) {
        // The prefix has to come first because it opens with the #version directive. Nothing
        // joined here defines DGI_SHADING, so the guarded code drops out, m8 stays false and
        // binding 12 is not declared.
        return std::string(CommonPrefixGlsl()) + TemporalBodyGlsl();
    }
    // The order follows the calls, as GLSL needs a function declared before its use: the shading
    // tests call vdot and vlength from the prefix, and the body calls the tests and the codec. The
    // codec is needed because the history keeps a shading normal packed into the bits of one
    // float.
    return WithShading(std::string(CommonPrefixGlsl()) + ShadingTestsGlsl() + DiffuseGiNormalCodecGlsl() +
                       TemporalBodyGlsl());
}

// The shading variant adds a buffer at binding 6 and consults it only when normals.z is non-zero,
// and then only for taps the geometric test has refused. It can therefore widen the set of taps
// but never remove one. With normals.z at zero it takes the same taps as the plain variant.
std::string BuildDiffuseGiFilterShader(bool shading) {
    if (!shading) {
        // Same rule as for the temporal shader: the prefix leads with #version, and the guarded
        // parts of the body fall away.
        return std::string(CommonPrefixGlsl()) + FilterBodyGlsl();
    }
    // No normal codec is joined here, unlike in the temporal shader, because this body reads
    // shading normals unpacked from their buffer and stores none. A filter body that began to use
    // packed normals would need the codec placed before it.
    return WithShadingDefine(std::string(CommonPrefixGlsl()) + ShadingTestsGlsl() + FilterBodyGlsl());
}

}  // namespace Frelk::Renderer::DiffuseGi

/*
 * Blends each receiver pixel's current light sample with history fetched at its reprojected
 * position, on the CPU, in float or double. Process validates the frame, makes a plan while the
 * stored state still describes the previous frame, runs the kernel over the rows, and only then
 * swaps buffers and commits the new state. The kernel reads the input history and writes just its
 * own pixel's element of the output, so rows can run in any order. A frame that fails validation
 * leaves buffers and state untouched.
 */
#include "frelk/wexor/gi/reference/TemporalAccumulator.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "frelk/wexor/gi/kernels/DiffuseGiUpsampleShader.h"
#include "frelk/wexor/gi/reference/KernelMathT.h"
#include "frelk/wexor/gi/reference/ParallelRows.h"
#include "frelk/wexor/gi/temporal/TemporalHistoryState.h"

namespace Frelk::Renderer::DiffuseGi {

using namespace KernelMath;

// Process fills only the history pair that matches the precision; the other pair stays empty.
struct TemporalAccumulator::Impl {
    Precision precision = Precision::Double;
    // The metadata of the stored frame: hasHistory is its valid flag, Invalidate its invalidated flag.
    TemporalHistoryState state;
    // Each buffer holds kHistoryValues numbers per pixel in row order. One buffer is read while
    // the other is written.
    std::array<std::vector<double>, 2> historyF64;
    std::array<std::vector<float>, 2> historyF32;
    // Ids are kept as full 32-bit integers because a float tag cannot hold them all: 16777217
    // would become 16777216 and match the wrong surface.
    std::array<std::vector<std::uint32_t>, 2> idBuffers;
    // Index of the buffer written last. The next frame reads it and writes to 1 - currentBuffer.
    int currentBuffer = 0;
    TemporalParams lastParams;
};

namespace {

// Element layout: 0-2 colour, 3 second moment of luma, 4 and 5 the scalar a and its second moment,
// 6 and 7 sample counts, 8 and 9 variance factors, 10 confidence, 11 tag, 12-14 normal, 15 depth.
// The kernel's tap loop and its final element must agree on this order.
constexpr std::size_t kHistoryValues = 16;

// The history tag in precision T: an id as a number, a shading-normal code as raw bits in float (as the
// kernel stores it) and as a plain number in double.
template <class T>
T TagOfNormalCode(std::uint32_t code) {
    // A float has 24 significant bits, too few for a 32-bit code, so the bits are kept unchanged;
    // a double holds every such integer exactly. A tag must therefore be copied, never averaged
    // between taps.
    if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<float>(code);
    } else {
        return static_cast<double>(code);
    }
}

template <class T>
std::uint32_t NormalCodeOfTag(T tag) {
    if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<std::uint32_t>(tag);
    } else {
        // Anything that is no 32-bit count means no normal (code 0).
        if (!(tag >= 0.0 && tag <= 4294967295.0)) {
            return 0;
        }
        return static_cast<std::uint32_t>(tag);
    }
}

template <class T>
V3<T> Read3(const T* values, std::size_t i) {
    return {values[3 * i], values[3 * i + 1], values[3 * i + 2]};
}

// The frame's per-pixel inputs and the parameter block's values in precision T.
template <class T>
struct Inputs {
    // These pointers own nothing; the vectors behind them must stay alive while the rows run.
    const T* depth = nullptr;
    const T* normals = nullptr;
    const T* raw = nullptr;
    const T* motion = nullptr;
    const T* previous = nullptr;  // null with flow and depth
    const T* shading = nullptr;   // null without 3n shading normals
    const std::uint32_t* ids = nullptr;
};

template <class T>
struct Constants {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool reset = false;
    bool m8 = false;
    int radius = 1;
    std::uint32_t tile = 1;
    bool reconstruct = false;
    bool flow = false;
    bool useIds = false;
    T viewX[3] = {};
    T viewY[3] = {};
    T prevX[3] = {};
    T prevY[3] = {};
    T rot[3][4] = {};
    T motionScale[2] = {};
    T jitterCompensation[2] = {};
    T alphaMin = 0;
    T varianceFrames = 0;
    T exposure = 1;
    T inverseAlphaMin = 0;
    T changeLow = 0;
    T changeHigh = 0;
    T floorJ = 0;
    T floorA = 0;
    T sine = 0;
    T depth = 0;
    T cosn = 0;
    T ratio = 0;
    T movingFlow = 0;
    T movingDepth = 0;
    T movingConfidence = 0;
};

// The values MakeTemporalShaderParams narrows, taken in T from their double sources, so that the float
// instantiation sees exactly the parameter block's values.
template <class T>
Constants<T> MakeConstants(const TemporalFrame& frame, const TemporalSettings& s,
                           const TemporalHistoryState::Plan& plan, const TemporalParams& params) {
    Constants<T> c;
    c.width = frame.width;
    c.height = frame.height;
    // The flags and modes come from the packed block, so both precisions take the same branches as
    // the shader parameters describe.
    c.reset = (params.extent[2] & kTemporalReset) != 0;
    c.m8 = (params.extent[2] & kTemporalShadingNormals) != 0;
    c.radius = static_cast<int>(params.extent[3]);
    c.tile = params.modes[0];
    c.reconstruct = params.modes[1] != 0;
    c.flow = params.modes[2] != 0;
    c.useIds = params.modes[3] != 0;
    for (int k = 0; k < 3; ++k) {
        c.viewX[k] = static_cast<T>(frame.viewX[k]);
        c.viewY[k] = static_cast<T>(frame.viewY[k]);
        c.prevX[k] = static_cast<T>(plan.previousViewX[k]);
        c.prevY[k] = static_cast<T>(plan.previousViewY[k]);
        for (int j = 0; j < 3; ++j) {
            // The rotation is read row by row, with the translation as fourth column, so row k
            // gives component k of the previous-frame position.
            c.rot[k][j] = static_cast<T>(frame.cameraToPrevious.rotation[3 * k + j]);
        }
        c.rot[k][3] = static_cast<T>(frame.cameraToPrevious.translation[k]);
    }
    // Motion is turned into a signed pixel offset. In image units at width 1024, a motion of -1/64
    // with direction 1 becomes -16 pixels; in other units the scale is just the sign.
    const double sign = frame.motionDirection == 1 ? 1.0 : -1.0;
    const bool image_units = frame.motionUnits == 1;
    c.motionScale[0] = static_cast<T>(sign * (image_units ? static_cast<double>(frame.width) : 1.0));
    c.motionScale[1] = static_cast<T>(sign * (image_units ? static_cast<double>(frame.height) : 1.0));
    // Only convention 2 needs the jitter difference added. After a reset there is no previous
    // jitter to use, so the compensation stays zero.
    if (frame.jitterConvention == 2 && !plan.reset) {
        c.jitterCompensation[0] = static_cast<T>(plan.previousJitter[0] - frame.jitter[0]);
        c.jitterCompensation[1] = static_cast<T>(plan.previousJitter[1] - frame.jitter[1]);
    }
    c.alphaMin = static_cast<T>(s.alphaMin);
    c.varianceFrames = static_cast<T>(s.varianceFrames);
    c.exposure = static_cast<T>(plan.exposureRatio);
    // The division is done in double before narrowing. A minimum weight of 0.05 gives a history
    // cap of 20 samples.
    c.inverseAlphaMin = static_cast<T>(1.0 / s.alphaMin);
    c.changeLow = static_cast<T>(s.changeLow);
    c.changeHigh = static_cast<T>(s.changeHigh);
    c.floorJ = static_cast<T>(s.changeFloorJ);
    c.floorA = static_cast<T>(s.changeFloorA);
    c.sine = static_cast<T>(s.planeSine);
    c.depth = static_cast<T>(s.planeDepth);
    c.cosn = static_cast<T>(s.normalCos);
    c.ratio = static_cast<T>(s.shadingNormals ? s.hardEdgeRatio : 0.0);
    c.movingFlow = static_cast<T>(s.movingFlow);
    c.movingDepth = static_cast<T>(s.movingDepth);
    c.movingConfidence = static_cast<T>(s.movingConfidence);
    return c;
}

// Tile edges of 2 and more: full weight inside half the tile, half weight on its edge; edge 1: a 3 x 3 box.
template <class T>
T WindowWeight(int d, std::uint32_t tile) {
    const int a = std::abs(d);
    // For tile 4 the edge is 2, so offsets -2 to 2 weigh 0.5, 1, 1, 1, 0.5 and sum to 4, the tile
    // size. Halving the edges lets neighbouring windows share them evenly.
    if (tile >= 2u) {
        const int edge = static_cast<int>(tile / 2u);
        return a < edge ? T(1) : (a == edge ? T(0.5) : T(0));
    }
    return a <= 1 ? T(1) : T(0);
}

template <class T>
T ChangeScore(T difference, T denominator2) {
    // Expresses a difference in standard deviations. With a zero denominator, equal values score 0
    // instead of the NaN of 0/0, and unequal ones score infinity, which the later clamp turns into
    // full weight.
    if (denominator2 > T(0)) {
        return difference / std::sqrt(denominator2);
    }
    return difference == T(0) ? T(0) : std::numeric_limits<T>::infinity();
}

template <class T>
V3<T> RotatePrevious(const Constants<T>& c, const V3<T>& v) {
    return {c.rot[0][0] * v.x + c.rot[0][1] * v.y + c.rot[0][2] * v.z,
            c.rot[1][0] * v.x + c.rot[1][1] * v.y + c.rot[1][2] * v.z,
            c.rot[2][0] * v.x + c.rot[2][1] * v.y + c.rot[2][2] * v.z};
}

template <class T>
void WriteNeutral(T* element) {
    // The zero in slot 15 is what matters to the next frame: a tap needs a positive depth, so this
    // element is never blended.
    static constexpr T kNeutral[kHistoryValues] = {0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(kNeutral), std::end(kNeutral), element);
}

template <class T>
V3<T> ShadingNormalOf(const Inputs<T>& in, std::size_t i) {
    return in.shading != nullptr ? Read3(in.shading, i) : V3<T>{};
}

// The temporal kernel for pixel (x, y): history_in and ids_in of the previous frame, history_out and
// ids_out of this one.
template <class T>
TemporalPixel TemporalKernelPixel(const Constants<T>& c, const Inputs<T>& in, const T* history_in,
                                  const std::uint32_t* ids_in, T* history_out, std::uint32_t* ids_out, std::uint32_t x,
                                  std::uint32_t y) {
    TemporalPixel px;
    const std::uint32_t w = c.width;
    const std::uint32_t h = c.height;
    const std::size_t i = std::size_t{y} * w + x;
    const std::uint32_t id = in.ids != nullptr ? in.ids[i] : 0u;
    // The id is stored before any early return, so the id buffer is written even for pixels
    // without a receiver.
    ids_out[i] = id;
    T* out = history_out + kHistoryValues * i;

    const V3<T> n = Read3(in.normals, i);
    const T z = in.depth[i];
    if (!IsReceiver(n, z)) {
        WriteNeutral(out);
        return px;
    }
    px.receiver = true;
    const T fw = static_cast<T>(w);
    const T fh = static_cast<T>(h);
    // The pixel-centre ray scaled by depth gives the view-space position that the surface tests
    // compare.
    const V3<T> pos = Mul(MapRay(c.viewX, c.viewY, T(x) + T(0.5), T(y) + T(0.5), fw, fh), z);
    const V3<T> sn = c.m8 ? ShadingNormalOf(in, i) : V3<T>{};

    // The current sample over the tile window.
    T sw = 0, sw2 = 0, sa = 0, sl = 0, sl2 = 0, sa2 = 0;
    V3<T> sj;
    for (int dy = -c.radius; dy <= c.radius; ++dy) {
        for (int dx = -c.radius; dx <= c.radius; ++dx) {
            const T wt = WindowWeight<T>(dx, c.tile) * WindowWeight<T>(dy, c.tile);
            // Signed 64-bit coordinates let a window at the left or top border go negative and be
            // skipped; unsigned arithmetic would wrap around.
            const std::int64_t tx = std::int64_t{x} + dx;
            const std::int64_t ty = std::int64_t{y} + dy;
            if (!(wt > T(0)) || tx < 0 || ty < 0 || tx >= w || ty >= h) {
                continue;
            }
            const std::size_t ti = static_cast<std::size_t>(ty) * w + static_cast<std::size_t>(tx);
            const V3<T> tn = Read3(in.normals, ti);
            const T tz = in.depth[ti];
            if (!IsReceiver(tn, tz)) {
                continue;
            }
            // The centre pixel skips the surface test, since it is the surface the others are
            // compared with.
            if (dx != 0 || dy != 0) {
                const V3<T> tp = Mul(MapRay(c.viewX, c.viewY, T(tx) + T(0.5), T(ty) + T(0.5), fw, fh), tz);
                bool same = Compatible(pos, n, z, tp, tn, c.sine, c.depth, c.cosn);
                // With shading normals, a neighbour that fails the plane and normal test gets a
                // second chance across a smooth crease.
                if (!same && c.m8) {
                    same =
                        SmoothCrease(pos, n, sn, z, tp, tn, ShadingNormalOf(in, ti), c.sine, c.depth, c.cosn, c.ratio);
                }
                if (!same) {
                    continue;
                }
            }
            const T* r = in.raw + 4 * ti;
            // One non-finite channel drops the whole sample, as it would otherwise spoil every sum
            // of the window.
            if (!Finite(r[0]) || !Finite(r[1]) || !Finite(r[2]) || !Finite(r[3])) {
                continue;
            }
            const T l = Luma(V3<T>{r[0], r[1], r[2]});
            sw += wt;
            sw2 += wt * wt;
            sj = {sj.x + wt * r[0], sj.y + wt * r[1], sj.z + wt * r[2]};
            sa += wt * r[3];
            sl += wt * l;
            sl2 += wt * l * l;
            sa2 += wt * r[3] * r[3];
        }
    }
    const T* own = in.raw + 4 * i;
    // The pixel's own sample must be finite even when the window average replaces it. The window
    // may gather finite neighbours, but they do not stand in for a bad centre.
    const bool valid = Finite(own[0]) && Finite(own[1]) && Finite(own[2]) && Finite(own[3]) && sw > T(0);
    V3<T> cj;
    T ca = 0, var_l = 0, var_a = 0;
    if (valid) {
        const T ml = sl / sw;
        const T ma = sa / sw;
        // Variance is the mean square minus the squared mean: equal weights on lumas 1 and 3 give
        // 5 - 4 = 1. Rounding can push it slightly below zero, hence the clamp.
        var_l = Max(sl2 / sw - ml * ml, T(0));
        var_a = Max(sa2 / sw - ma * ma, T(0));
        if (c.reconstruct) {
            cj = {sj.x / sw, sj.y / sw, sj.z / sw};
            ca = ma;
            // Averaging lowers the variance by the sum of squared weights over the squared sum.
            // Nine equal weights give 9/81, a ninth. The branch below keeps one raw sample, so its
            // variance is not shrunk.
            const T shrink = sw2 / (sw * sw);
            var_l *= shrink;
            var_a *= shrink;
        } else {
            cj = {own[0], own[1], own[2]};
            ca = own[3];
        }
    }
    const T cl = Luma(cj);

    // The history at the reprojected position.
    bool accepted = false;
    bool moving = false;
    T confidence = 1;
    V3<T> hj;
    T hm = 0, ha = 0, ham = 0, hn = 0, hna = 0, hv = 1, hva = 1;
    if (!c.reset) {
        V3<T> pp;
        bool pp_finite = true;
        if (c.flow) {
            // Flow mode derives the previous position from the camera change alone, which holds
            // for a surface that did not move. The comparison with the motion vector below finds
            // those that did.
            const V3<T> r = RotatePrevious(c, pos);
            pp = {r.x + c.rot[0][3], r.y + c.rot[1][3], r.z + c.rot[2][3]};
        } else {
            pp = Read3(in.previous, i);
            pp_finite = Finite(pp.x) && Finite(pp.y) && Finite(pp.z);
        }
        // Normals only rotate, without the translation, into the space where the history normals
        // were stored.
        const V3<T> np = RotatePrevious(c, n);
        const V3<T> sp = RotatePrevious(c, sn);
        // The tag slot holds either an id or a normal code. With ids in use it must not be decoded
        // as a normal.
        const bool tag_shading = c.m8 && !c.useIds;
        const T mvx = in.motion[2 * i];
        const T mvy = in.motion[2 * i + 1];
        const T qx = (T(x) + T(0.5) + mvx * c.motionScale[0]) + c.jitterCompensation[0];
        const T qy = (T(y) + T(0.5) + mvy * c.motionScale[1]) + c.jitterCompensation[1];
        px.reprojected = {static_cast<double>(qx), static_cast<double>(qy)};
        // A visible point lies at negative z in view space, so a previous position at or behind
        // the camera has no history to fetch. Failing any of these tests leaves the pixel
        // unaccepted.
        if (pp_finite && Finite(mvx) && Finite(mvy) && pp.z < T(0) && Finite(qx) && Finite(qy)) {
            const T ze = -pp.z;
            if (c.flow) {
                // Inverts the previous view's ray mapping by Cramer's rule, giving the image
                // position where a static point would have appeared. Its offset from the motion
                // vector's target tells whether the surface moved by itself.
                const T tx = pp.x / ze - c.prevX[2];
                const T ty = pp.y / ze - c.prevY[2];
                const T det = c.prevX[0] * c.prevY[1] - c.prevX[1] * c.prevY[0];
                const T u = (c.prevY[1] * tx - c.prevX[1] * ty) / det;
                const T v = (-c.prevY[0] * tx + c.prevX[0] * ty) / det;
                const T offx = u * fw - qx;
                const T offy = v * fh - qy;
                // Compares squared lengths: offsets 3 and 4 give 25, so a limit of 5 pixels still
                // counts as static. The negated form makes a NaN, such as one from a singular
                // view, count as moving.
                moving = !(offx * offx + offy * offy <= c.movingFlow * c.movingFlow);
            }
            confidence = moving ? c.movingConfidence : T(1);
            // Pixel centres sit at half coordinates, so the shift makes whole numbers fall on
            // taps. A target of 84.5 gives 84 with fraction 0, and only the tap at 84 gets weight
            // on that axis.
            const T bx = qx - T(0.5);
            const T by = qy - T(0.5);
            const T basex = std::floor(bx);
            const T basey = std::floor(by);
            // The limit keeps the conversion within 32-bit range. The origin is only reported; the
            // fetch has its own bounds.
            if (std::fabs(basex) < T(1e9) && std::fabs(basey) < T(1e9)) {
                px.tapOrigin = {static_cast<std::int32_t>(basex), static_cast<std::int32_t>(basey)};
            }
            T hs = 0, acc_v = 0, acc_va = 0;
            T acc_a[4] = {}, acc_b[4] = {};
            // Beyond these bounds every tap lies outside the image (and the integer conversion would not hold).
            if (bx > T(-1) && by > T(-1) && bx < fw && by < fh) {
                const T frx = bx - basex;
                const T fry = by - basey;
                const int ix = static_cast<int>(basex);
                const int iy = static_cast<int>(basey);
                for (int oy = 0; oy < 2; ++oy) {
                    for (int ox = 0; ox < 2; ++ox) {
                        // Bilinear weights: fractions 0.25 and 0.5 give 0.375, 0.125, 0.375 and
                        // 0.125 in loop order.
                        const T wt = (ox == 0 ? T(1) - frx : frx) * (oy == 0 ? T(1) - fry : fry);
                        const std::int64_t hx = std::int64_t{ix} + ox;
                        const std::int64_t hy = std::int64_t{iy} + oy;
                        if (!(wt > T(0)) || hx < 0 || hy < 0 || hx >= w || hy >= h) {
                            continue;
                        }
                        const std::size_t hi = static_cast<std::size_t>(hy) * w + static_cast<std::size_t>(hx);
                        const T* e = history_in + kHistoryValues * hi;
                        const T hz = e[15];
                        // Elements that are neutral or zero-filled have depth 0 and end here.
                        if (!(Finite(hz) && hz > T(0))) {
                            continue;
                        }
                        // The reference keeps each element's id beside it instead of reading it back from
                        // the float tag.
                        if (c.useIds && id != 0u && ids_in[hi] != 0u && id != ids_in[hi]) {
                            continue;
                        }
                        const V3<T> hnrm = {e[12], e[13], e[14]};
                        const V3<T> hpos = Mul(MapRay(c.prevX, c.prevY, T(hx) + T(0.5), T(hy) + T(0.5), fw, fh), hz);
                        // The tolerance grows with distance: a setting of 0.1 at depth 20 accepts
                        // history depths within 2.
                        const bool depth_ok = std::fabs(hz - ze) <= c.movingDepth * ze;
                        // A moving pixel is matched by depth and normal only, while a static one
                        // also has its position checked against the tap's.
                        bool same = moving ? depth_ok && Dot(hnrm, np) >= c.cosn
                                           : Compatible(pp, hnrm, ze, hpos, np, c.sine, c.depth, c.cosn);
                        if (!same && tag_shading) {
                            // If the geometric normals disagree, the shading normal stored in the
                            // tag can still show that both belong to one smooth surface.
                            const std::array<float, 3> d = DiffuseGiDecodeNormalF32(NormalCodeOfTag<T>(e[11]));
                            const V3<T> hs_n = {static_cast<T>(d[0]), static_cast<T>(d[1]), static_cast<T>(d[2])};
                            same = moving ? depth_ok && SmoothNormals(np, sp, hnrm, hs_n, c.cosn, c.ratio)
                                          : SmoothCrease(pp, np, sp, ze, hpos, hnrm, hs_n, c.sine, c.depth, c.cosn,
                                                         c.ratio);
                        }
                        bool usable = same;
                        // Slots 0 to 9 are the ones averaged below. A single NaN let through here
                        // would be written back and carried from frame to frame.
                        for (int k = 0; k < 10 && usable; ++k) {
                            usable = Finite(e[k]);
                        }
                        if (!usable) {
                            continue;
                        }
                        hs += wt;
                        for (int k = 0; k < 4; ++k) {
                            acc_a[k] += wt * e[k];
                            acc_b[k] += wt * e[4 + k];
                        }
                        acc_v += wt * e[8];
                        acc_va += wt * e[9];
                        // Bit 2 * oy + ox records the tap, so the lower right one sets bit 3.
                        px.tapMask |= 1u << (2 * oy + ox);
                    }
                }
            }
            // Dividing by the accepted weight lets the remaining taps share the full weight:
            // survivors of 0.375 and 0.125 count as 0.75 and 0.25. No survivor means no history.
            if (hs > T(0)) {
                accepted = true;
                for (int k = 0; k < 4; ++k) {
                    acc_a[k] /= hs;
                    acc_b[k] /= hs;
                }
                hj = {acc_a[0] * c.exposure, acc_a[1] * c.exposure, acc_a[2] * c.exposure};
                // The second moment is a squared luma, so it scales with the squared ratio: an
                // exposure ratio of 2 multiplies it by 4. The scalar a does not depend on exposure
                // and is left alone.
                hm = acc_a[3] * c.exposure * c.exposure;
                ha = acc_b[0];
                ham = acc_b[1];
                // Capping the count limits how slowly history can change. With a cap of 20 and
                // confidence 0.25 the count is at most 5, so the new sample weighs at least 1/6.
                const T cap = confidence * c.inverseAlphaMin;
                hn = Min(acc_b[2], cap);
                hna = Min(acc_b[3], cap);
                hv = acc_v / hs;
                hva = acc_va / hs;
            }
        }
    }
    // A confidence lowered for motion means nothing without history, so a fresh start is stored
    // with 1.
    if (!accepted) {
        confidence = T(1);
    }

    // Blend weights: the running mean's weight, raised where the light really changed.
    T alpha = 1, alpha_a = 1, zj = 0, za = 0;
    bool responsive = false;
    const T change_range = c.changeHigh - c.changeLow;
    if (accepted && valid) {
        const T hl = Luma(hj);
        // A count of 3 gives the new sample 1/4, the weight of a plain mean over four samples,
        // until the minimum weight takes over.
        const T base = Max(c.alphaMin, T(1) / (hn + T(1)));
        // The history's own moments give the variance once enough frames are in; before that the
        // spread within the current window stands in.
        const T s2 = hn >= c.varianceFrames ? Max(hm - hl * hl, T(0)) : var_l;
        const T fl = c.floorJ * Max(cl, hl);
        // The difference varies through both the new sample and the history mean, whose share is
        // the factor hv. The floor, relative to the brighter luma, keeps tiny noise in flat areas
        // from scoring as change.
        zj = ChangeScore(std::fabs(cl - hl), s2 * (T(1) + hv) + fl * fl);
        // Between the two limits the weight rises linearly: limits 2 and 4 with score 3 give 0.5,
        // which overrides a smaller running-mean weight and shortens the history.
        const T rise = Clamp((zj - c.changeLow) / change_range, T(0), T(1));
        alpha = Max(base, rise);
        responsive = rise > base;
        const T base_a = Max(c.alphaMin, T(1) / (hna + T(1)));
        const T s2a = hna >= c.varianceFrames ? Max(ham - ha * ha, T(0)) : var_a;
        // Unlike the luma floor, this one is absolute and does not scale with the values compared.
        const T fla = c.floorA;
        za = ChangeScore(std::fabs(ca - ha), s2a * (T(1) + hva) + fla * fla);
        const T rise_a = Clamp((za - c.changeLow) / change_range, T(0), T(1));
        alpha_a = Max(base_a, rise_a);
    }

    V3<T> nj = hj;
    T nm = hm, na = ha, nam = ham, nn = hn, nna = hna, nv = hv, nva = hva;
    if (valid) {
        // Without accepted history the weight is still 1, so the zero history drops out and the
        // result is the current sample.
        nj = {hj.x + alpha * (cj.x - hj.x), hj.y + alpha * (cj.y - hj.y), hj.z + alpha * (cj.z - hj.z)};
        nm = hm + alpha * (cl * cl - hm);
        // Tracks which part of a single sample's variance remains in the mean. Starting at 1, a
        // weight of 1/2 gives 1/2, and then 1/3 gives 4/9 * 1/2 + 1/9 = 1/3, as for three averaged
        // samples.
        nv = (T(1) - alpha) * (T(1) - alpha) * hv + alpha * alpha;
        // The count is the inverse weight, so a weight raised to 0.5 by a change restarts the
        // history at 2 samples.
        nn = T(1) / alpha;
        na = ha + alpha_a * (ca - ha);
        nam = ham + alpha_a * (ca * ca - ham);
        nva = (T(1) - alpha_a) * (T(1) - alpha_a) * hva + alpha_a * alpha_a;
        nna = T(1) / alpha_a;
        px.currentValid = true;
        px.current = {static_cast<double>(cj.x), static_cast<double>(cj.y), static_cast<double>(cj.z)};
        px.currentA = static_cast<double>(ca);
    } else if (accepted) {
        // History without a current sample is carried over unchanged, and its sample count does
        // not grow.
        alpha = 0;
        alpha_a = 0;
    } else {
        // Neither a current sample nor history: the kernel reports only the receiver flag.
        WriteNeutral(out);
        return px;
    }

    const T l = Luma(nj);
    const T out_l = nn >= c.varianceFrames ? Max(nm - l * l, T(0)) : var_l;
    const T out_a = nna >= c.varianceFrames ? Max(nam - na * na, T(0)) : var_a;
    T tag = 0;
    if (c.useIds) {
        tag = static_cast<T>(id);
    } else if (c.m8) {
        tag = TagOfNormalCode<T>(
            DiffuseGiEncodeNormalF32({static_cast<float>(sn.x), static_cast<float>(sn.y), static_cast<float>(sn.z)}));
    }
    // Normal and depth are this frame's, in its own view space; the next frame rotates its data
    // back into that space before comparing.
    const T element[kHistoryValues] = {nj.x, nj.y, nj.z,       nm,  na,  nam, nn,  nna,
                                       nv,   nva,  confidence, tag, n.x, n.y, n.z, z};
    std::copy(std::begin(element), std::end(element), out);

    px.written = true;
    px.historyAccepted = accepted;
    px.moving = moving;
    px.responsive = responsive;
    px.colour = {static_cast<double>(nj.x), static_cast<double>(nj.y), static_cast<double>(nj.z)};
    px.a = static_cast<double>(na);
    // Reports the variance of the accumulated mean: the variance per sample times the share that
    // remains.
    px.varianceJ = static_cast<double>(out_l * nv);
    px.varianceA = static_cast<double>(out_a * nva);
    px.alphaJ = static_cast<double>(alpha);
    px.alphaA = static_cast<double>(alpha_a);
    px.samplesJ = static_cast<double>(nn);
    px.samplesA = static_cast<double>(nna);
    px.changeJ = static_cast<double>(zj);
    px.changeA = static_cast<double>(za);
    px.confidence = static_cast<double>(confidence);
    return px;
}

template <class T>
std::vector<T> Narrow(const std::vector<double>& values) {
    return std::vector<T>(values.begin(), values.end());
}

template <class T>
void RunFrame(TemporalAccumulator::Impl& impl, std::array<std::vector<T>, 2>& history, const TemporalFrame& frame,
              const TemporalSettings& settings, const TemporalHistoryState::Plan& plan, const TemporalParams& params,
              int output, std::vector<TemporalPixel>& pixels) {
    const std::size_t n = std::size_t{frame.width} * frame.height;
    const int input = 1 - output;
    history[output].assign(kHistoryValues * n, T(0));
    // On the first frame or after a size change the input is filled with zeros. Their zero depth
    // makes every tap fail, so no read goes out of bounds or finds a false surface.
    if (history[input].size() != kHistoryValues * n) {
        history[input].assign(kHistoryValues * n, T(0));
    }
    impl.idBuffers[output].assign(n, 0u);
    if (impl.idBuffers[input].size() != n) {
        impl.idBuffers[input].assign(n, 0u);
    }
    // Held here so that the float instantiation reads float copies and the double one the frame itself.
    std::vector<T> depth, normals, raw, motion, previous, shading;
    Inputs<T> in;
    // Shading normals of another size are treated as absent, and the kernel then sees zero
    // vectors.
    const bool has_shading = frame.shadingNormals.size() == 3 * n;
    if constexpr (std::is_same_v<T, float>) {
        depth = Narrow<T>(frame.depth);
        normals = Narrow<T>(frame.normals);
        raw = Narrow<T>(frame.raw);
        motion = Narrow<T>(frame.motion);
        previous = Narrow<T>(frame.previousPositions);
        if (has_shading) {
            shading = Narrow<T>(frame.shadingNormals);
        }
        in.depth = depth.data();
        in.normals = normals.data();
        in.raw = raw.data();
        in.motion = motion.data();
        // An empty vector's data pointer need not be null, so absence is made explicit here.
        in.previous = previous.empty() ? nullptr : previous.data();
        in.shading = has_shading ? shading.data() : nullptr;
    } else {
        in.depth = frame.depth.data();
        in.normals = frame.normals.data();
        in.raw = frame.raw.data();
        in.motion = frame.motion.data();
        in.previous = frame.previousPositions.empty() ? nullptr : frame.previousPositions.data();
        in.shading = has_shading ? frame.shadingNormals.data() : nullptr;
    }
    in.ids = frame.surfaceIds.empty() ? nullptr : frame.surfaceIds.data();
    const Constants<T> c = MakeConstants<T>(frame, settings, plan, params);
    const T* history_in = history[input].data();
    const std::uint32_t* ids_in = impl.idBuffers[input].data();
    T* history_out = history[output].data();
    std::uint32_t* ids_out = impl.idBuffers[output].data();
    // The workers share only constant inputs, and each pixel index is written once.
    ParallelRows(frame.height, settings.workerThreads, [&](std::uint32_t y) {
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            pixels[std::size_t{y} * frame.width + x] =
                TemporalKernelPixel(c, in, history_in, ids_in, history_out, ids_out, x, y);
        }
    });
}

}  // namespace

TemporalAccumulator::TemporalAccumulator(Precision precision) : impl_(std::make_unique<Impl>()) {
    impl_->precision = precision == Precision::Double ? Precision::Double : Precision::Float;
}

// These are defaulted here, where Impl is a complete type. A moved-from accumulator has no Impl,
// so its methods must not be called until it is assigned again.
TemporalAccumulator::TemporalAccumulator(TemporalAccumulator&&) noexcept = default;
TemporalAccumulator& TemporalAccumulator::operator=(TemporalAccumulator&&) noexcept = default;
TemporalAccumulator::~TemporalAccumulator() = default;

TemporalResult TemporalAccumulator::Process(const TemporalFrame& frame, const TemporalSettings& settings) {
    TemporalResult result;
    // The validators return text, empty for success. A refused frame gives an empty result and
    // does not age or clear the history.
    if (*ValidateTemporalFrame(frame) != '\0' || *ValidateTemporalSettings(settings) != '\0') {
        return result;
    }
    const TemporalFrameState state = TemporalStateOf(frame);
    const TemporalHistoryState::Plan plan = impl_->state.Prepare(state, settings);
    const TemporalParams params = MakeTemporalShaderParams(state, settings, plan);
    const int output = 1 - impl_->currentBuffer;
    std::vector<TemporalPixel> pixels(std::size_t{frame.width} * frame.height);
    if (impl_->precision == Precision::Float) {
        RunFrame<float>(*impl_, impl_->historyF32, frame, settings, plan, params, output, pixels);
    } else {
        RunFrame<double>(*impl_, impl_->historyF64, frame, settings, plan, params, output, pixels);
    }
    for (const TemporalPixel& px : pixels) {
        if (!px.receiver) {
            continue;
        }
        ++result.receivers;
        // Rejected counts each receiver without usable history, including all of them on a reset
        // frame.
        ++(px.historyAccepted ? result.accepted : result.rejected);
        result.moving += px.moving ? 1 : 0;
        result.currentInvalid += px.currentValid ? 0 : 1;
        result.responsive += px.responsive ? 1 : 0;
    }
    // The swap has to wait until the kernel is done, because RunFrame takes its input buffer as
    // the opposite of output.
    impl_->currentBuffer = output;
    impl_->state.Commit(state);
    impl_->lastParams = params;
    result.reasons = plan.reasons;
    result.pixels = std::move(pixels);
    return result;
}

void TemporalAccumulator::Invalidate() {
    // Only the metadata changes; the buffers keep their contents and size.
    impl_->state.Invalidate();
}

bool TemporalAccumulator::HasHistory() const {
    return impl_->state.valid;
}

const TemporalParams& TemporalAccumulator::LastShaderParams() const {
    return impl_->lastParams;
}

std::vector<double> TemporalAccumulator::History() const {
    // Returns a copy of the last written buffer, or nothing without a valid stored frame. In float
    // precision a shading-normal tag is widened as a number, so it must be narrowed back to float
    // before its bits are decoded.
    if (!impl_->state.valid) {
        return {};
    }
    const int current = impl_->currentBuffer;
    if (impl_->precision == Precision::Float) {
        const std::vector<float>& h = impl_->historyF32[current];
        return std::vector<double>(h.begin(), h.end());
    }
    return impl_->historyF64[current];
}

}  // namespace Frelk::Renderer::DiffuseGi

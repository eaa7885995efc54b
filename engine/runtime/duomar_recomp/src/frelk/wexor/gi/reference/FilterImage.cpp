/*
 * Smooths a temporally accumulated image with repeated 5x5 edge-aware passes, one per level, and
 * carries two variances along. MakeFilterInput packs a frame and its temporal result into dense
 * arrays; FilterImage checks sizes and settings, then runs the whole filter in float or double.
 * FilterImageT loads the arrays into one of two buffer pairs, and each level reads one pair and
 * writes the other through FilterKernelPixel. Geometry stays fixed across levels, while colour and
 * a are averaged with separate weights and so can stop at different edges.
 */
#include "frelk/wexor/gi/reference/FilterImage.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "frelk/wexor/gi/reference/KernelMathT.h"
#include "frelk/wexor/gi/reference/ParallelRows.h"

namespace Frelk::Renderer::DiffuseGi {

using namespace KernelMath;

// Fills every array with neutral values first and then copies only the pixels the temporal pass
// wrote, so the sizes fit the extent whatever is missing. For 4 by 2 pixels n is 8, the
// three-channel arrays hold 24 values, and pixel 5 sits at indices 15 to 17.
FilterInput MakeFilterInput(const TemporalFrame& frame, const TemporalResult& result) {
    FilterInput input;
    input.width = frame.width;
    input.height = frame.height;
    input.viewX = frame.viewX;
    input.viewY = frame.viewY;
    const std::size_t n = std::size_t{frame.width} * frame.height;
    input.depth.assign(n, 0.0);
    input.normals.assign(3 * n, 0.0);
    input.colour.assign(3 * n, 0.0);
    input.a.assign(n, 1.0);
    input.varianceJ.assign(n, 0.0);
    input.varianceA.assign(n, 0.0);
    // Shading normals are optional: any size other than three per pixel counts as absent and
    // leaves the output array as it was.
    const bool shading = frame.shadingNormals.size() == 3 * n;
    if (shading) {
        input.shadingNormals.assign(3 * n, 0.0);
    }
    // A frame whose buffers do not match its extent has no geometry to give.
    const bool geometry = frame.depth.size() == n && frame.normals.size() == 3 * n;
    // The result may hold fewer pixels than the frame; those past its end keep the neutral values.
    const std::size_t count = std::min(n, result.pixels.size());
    for (std::size_t i = 0; geometry && i < count; ++i) {
        const TemporalPixel& px = result.pixels[i];
        // A skipped pixel keeps zero depth and zero normals, even where the frame itself has
        // geometry.
        if (!px.written) {
            continue;
        }
        input.depth[i] = frame.depth[i];
        for (std::size_t k = 0; k < 3; ++k) {
            input.normals[3 * i + k] = frame.normals[3 * i + k];
            if (shading) {
                input.shadingNormals[3 * i + k] = frame.shadingNormals[3 * i + k];
            }
        }
        input.colour[3 * i + 0] = px.colour.r;
        input.colour[3 * i + 1] = px.colour.g;
        input.colour[3 * i + 2] = px.colour.b;
        input.a[i] = px.a;
        input.varianceJ[i] = px.varianceJ;
        input.varianceA[i] = px.varianceA;
    }
    return input;
}

namespace {

// The working arrays of one precision: geometry and shading normals fixed, colour and variance in two
// pairs that the levels alternate.
template <class T>
struct Working {
    std::vector<T> geometry;  // normal xyz, depth
    std::vector<T> shading;   // xyz per pixel, zero when absent
    // Four values per pixel, rgb then a. Pair 0 receives the input; after that the pairs swap
    // roles at each level.
    std::vector<T> colour[2];
    // Two values per pixel, the one for colour first and the one for a second, swapped in step
    // with the colour pairs.
    std::vector<T> variance[2];
};

template <class T>
struct LevelConstants {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t step = 1;
    T viewX[3] = {};
    T viewY[3] = {};
    T sigma = 0;
    T epsilon = 0;
    T sine = 0;
    T depth = 0;
    T cosn = 0;
    T ratio = 0;
    bool m8 = false;
};

// The values MakeFilterShaderParams narrows, taken in T from their double sources.
template <class T>
LevelConstants<T> MakeLevelConstants(const FilterInput& input, const FilterSettings& s, unsigned level) {
    const FilterParams params = MakeFilterShaderParams(input, s, level);
    LevelConstants<T> c;
    c.width = params.extent[0];
    c.height = params.extent[1];
    c.step = params.extent[2];
    for (int k = 0; k < 3; ++k) {
        c.viewX[k] = static_cast<T>(input.viewX[k]);
        c.viewY[k] = static_cast<T>(input.viewY[k]);
    }
    c.sigma = static_cast<T>(s.luminanceSigma);
    c.epsilon = static_cast<T>(s.relativeEpsilon);
    c.sine = static_cast<T>(s.planeSine);
    c.depth = static_cast<T>(s.planeDepth);
    c.cosn = static_cast<T>(s.normalCos);
    // Zero unless the settings ask for shading normals.
    c.ratio = static_cast<T>(s.shadingNormals ? s.hardEdgeRatio : 0.0);
    // Gates both the reading of shading normals and the SmoothCrease fallback in the kernel.
    c.m8 = params.normals[2] != 0.0f;
    return c;
}

// B3 spline taps.
template <class T>
T B3(int d) {
    // The five weights 1/16, 1/4, 3/8, 1/4, 1/16 add up to 1. Any distance of two or more gets
    // 1/16, so callers must keep d within -2 to 2.
    const int a = std::abs(d);
    return a == 0 ? T(0.375) : (a == 1 ? T(0.25) : T(0.0625));
}

// Turns a difference into a weight from 0 to 1: a distance equal to the tolerance gives exp(-1),
// about 0.37. Testing the distance first gives identical values full weight even at zero
// tolerance, where the division would be 0 / 0.
template <class T>
T EdgeStop(T distance, T tolerance) {
    if (!(distance > T(0))) {
        return T(1);
    }
    return tolerance > T(0) ? std::exp(-distance / tolerance) : T(0);
}

// Computes one output pixel as a normalised weighted mean over up to 25 taps spaced c.step apart.
// It reads only the input pair and writes only its own entries in the output pair, which must be
// different buffers, since neighbours still need the old values.
template <class T>
void FilterKernelPixel(const LevelConstants<T>& c, const Working<T>& wk, const T* colour_in, const T* variance_in,
                       T* colour_out, T* variance_out, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t w = c.width;
    const std::uint32_t h = c.height;
    const std::size_t i = std::size_t{y} * w + x;
    const T* g = wk.geometry.data() + 4 * i;
    const V3<T> n = {g[0], g[1], g[2]};
    const T z = g[3];
    const T* col = colour_in + 4 * i;
    const T vj = variance_in[2 * i];
    const T va = variance_in[2 * i + 1];
    // A pixel without usable geometry or with a non-finite value is replaced by zeros and an a of
    // 1, so that no NaN or infinity is passed on to the next level.
    if (!IsReceiver(n, z) || !Finite(col[0]) || !Finite(col[1]) || !Finite(col[2]) || !Finite(col[3]) || !Finite(vj) ||
        !Finite(va)) {
        colour_out[4 * i + 0] = T(0);
        colour_out[4 * i + 1] = T(0);
        colour_out[4 * i + 2] = T(0);
        colour_out[4 * i + 3] = T(1);
        variance_out[2 * i] = T(0);
        variance_out[2 * i + 1] = T(0);
        return;
    }
    const T fw = static_cast<T>(w);
    const T fh = static_cast<T>(h);
    // The ray through the pixel centre, scaled by depth, gives the position that the plane tests
    // compare. Taps below use the same construction.
    const V3<T> pos = Mul(MapRay(c.viewX, c.viewY, T(x) + T(0.5), T(y) + T(0.5), fw, fh), z);
    const V3<T> sn = c.m8 ? V3<T>{wk.shading[3 * i], wk.shading[3 * i + 1], wk.shading[3 * i + 2]} : V3<T>{};
    const V3<T> cc = {col[0], col[1], col[2]};
    const T lp = Luma(cc);
    T swj = 0, swa = 0, sa = 0, svj = 0, sva = 0;
    V3<T> sj;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            // Steps reach 2^30: the tap is formed in 64 bits and compared before anything is read.
            const std::int64_t tx = std::int64_t{x} + std::int64_t{dx} * c.step;
            const std::int64_t ty = std::int64_t{y} + std::int64_t{dy} * c.step;
            // Taps outside the image are dropped, not clamped to the border; dividing by the
            // summed weights makes up for them.
            if (tx < 0 || ty < 0 || tx >= w || ty >= h) {
                continue;
            }
            const std::size_t ti = static_cast<std::size_t>(ty) * w + static_cast<std::size_t>(tx);
            const T* tg = wk.geometry.data() + 4 * ti;
            const V3<T> tn = {tg[0], tg[1], tg[2]};
            if (!IsReceiver(tn, tg[3])) {
                continue;
            }
            // The centre tap skips the geometry tests. It has already passed the checks above and
            // differs from itself by nothing, so it adds 0.375 * 0.375 = 0.140625 to both weight
            // sums.
            if (dx != 0 || dy != 0) {
                const V3<T> tp = Mul(MapRay(c.viewX, c.viewY, T(tx) + T(0.5), T(ty) + T(0.5), fw, fh), tg[3]);
                bool same = Compatible(pos, n, z, tp, tn, c.sine, c.depth, c.cosn);
                // Taps that fail the plain geometry test get a second chance through their shading
                // normals, when these are in use.
                if (!same && c.m8) {
                    const V3<T> ts = {wk.shading[3 * ti], wk.shading[3 * ti + 1], wk.shading[3 * ti + 2]};
                    same = SmoothCrease(pos, n, sn, z, tp, tn, ts, c.sine, c.depth, c.cosn, c.ratio);
                }
                if (!same) {
                    continue;
                }
            }
            const T* tc = colour_in + 4 * ti;
            const T tvj = variance_in[2 * ti];
            const T tva = variance_in[2 * ti + 1];
            // One non-finite tap would spoil the whole sum, so it is left out entirely, even if
            // only one of its values is bad.
            if (!Finite(tc[0]) || !Finite(tc[1]) || !Finite(tc[2]) || !Finite(tc[3]) || !Finite(tvj) || !Finite(tva)) {
                continue;
            }
            const T hk = B3<T>(dx) * B3<T>(dy);
            const V3<T> t3 = {tc[0], tc[1], tc[2]};
            // Differences are taken per channel before weighting, so two colours of equal luma but
            // different hue still count as apart.
            const T dist_j = T(0.2126) * std::fabs(tc[0] - col[0]) + T(0.7152) * std::fabs(tc[1] - col[1]) +
                             T(0.0722) * std::fabs(tc[2] - col[2]);
            // The tolerance grows with the noise of both pixels and with their mean luma. Max
            // keeps a negative variance sum out of the square root.
            const T tol_j = c.sigma * std::sqrt(Max(vj + tvj, T(0))) + c.epsilon * T(0.5) * (lp + Luma(t3));
            const T wj = hk * EdgeStop(dist_j, tol_j);
            const T dist_a = std::fabs(tc[3] - col[3]);
            const T tol_a = c.sigma * std::sqrt(Max(va + tva, T(0))) + c.epsilon * T(0.5) * (col[3] + tc[3]);
            const T wa = hk * EdgeStop(dist_a, tol_a);
            swj += wj;
            sj = {sj.x + wj * tc[0], sj.y + wj * tc[1], sj.z + wj * tc[2]};
            // Variances take squared weights, as for a mean of independent samples: two taps of
            // weight 0.5 and variance 1 give (0.25 + 0.25) / 1 = 0.5.
            svj += wj * wj * tvj;
            swa += wa;
            sa += wa * tc[3];
            sva += wa * wa * tva;
        }
    }
    // The centre tap's share keeps both divisors above zero, even when every other tap was
    // rejected.
    colour_out[4 * i + 0] = sj.x / swj;
    colour_out[4 * i + 1] = sj.y / swj;
    colour_out[4 * i + 2] = sj.z / swj;
    colour_out[4 * i + 3] = sa / swa;
    variance_out[2 * i] = svj / (swj * swj);
    variance_out[2 * i + 1] = sva / (swa * swa);
}

// Runs all levels in precision T and widens the outcome to double. With zero levels the loop is
// skipped and the input values come back, merely converted to T and back.
template <class T>
std::vector<FilteredPixel> FilterImageT(const FilterInput& input, const FilterSettings& settings) {
    const std::size_t n = std::size_t{input.width} * input.height;
    Working<T> wk;
    wk.geometry.resize(4 * n);
    // Allocated even without shading normals, so the kernel's indexing stays in range whenever the
    // level constants switch them on.
    wk.shading.assign(3 * n, T(0));
    wk.colour[0].resize(4 * n);
    wk.colour[1].assign(4 * n, T(0));
    wk.variance[0].resize(2 * n);
    wk.variance[1].assign(2 * n, T(0));
    const bool shading = input.shadingNormals.size() == 3 * n;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            wk.geometry[4 * i + k] = static_cast<T>(input.normals[3 * i + k]);
            wk.colour[0][4 * i + k] = static_cast<T>(input.colour[3 * i + k]);
            if (shading) {
                wk.shading[3 * i + k] = static_cast<T>(input.shadingNormals[3 * i + k]);
            }
        }
        wk.geometry[4 * i + 3] = static_cast<T>(input.depth[i]);
        wk.colour[0][4 * i + 3] = static_cast<T>(input.a[i]);
        wk.variance[0][2 * i] = static_cast<T>(input.varianceJ[i]);
        wk.variance[0][2 * i + 1] = static_cast<T>(input.varianceA[i]);
    }
    int current = 0;
    for (unsigned level = 0; level < settings.levels; ++level) {
        const LevelConstants<T> c = MakeLevelConstants<T>(input, settings, level);
        const T* colour_in = wk.colour[current].data();
        const T* variance_in = wk.variance[current].data();
        T* colour_out = wk.colour[1 - current].data();
        T* variance_out = wk.variance[1 - current].data();
        // Rows share read-only inputs and each writes its own part of the output pair, so their
        // order does not affect the result.
        ParallelRows(input.height, settings.workerThreads, [&](std::uint32_t y) {
            for (std::uint32_t x = 0; x < input.width; ++x) {
                FilterKernelPixel(c, wk, colour_in, variance_in, colour_out, variance_out, x, y);
            }
        });
        // After the last level this names the pair written most recently, which is the one read
        // below.
        current = 1 - current;
    }
    std::vector<FilteredPixel> result(n);
    const std::vector<T>& colour = wk.colour[current];
    const std::vector<T>& variance = wk.variance[current];
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 normal = {input.normals[3 * i], input.normals[3 * i + 1], input.normals[3 * i + 2]};
        // Tested on the double input, not on the narrowed copy, so the valid flags do not depend
        // on the chosen precision. Other pixels keep the defaults of FilteredPixel.
        if (!IsReceiver(V3<double>{normal.x, normal.y, normal.z}, input.depth[i])) {
            continue;
        }
        FilteredPixel& px = result[i];
        px.valid = true;
        px.colour = {static_cast<double>(colour[4 * i]), static_cast<double>(colour[4 * i + 1]),
                     static_cast<double>(colour[4 * i + 2])};
        px.a = static_cast<double>(colour[4 * i + 3]);
        // The unclamped value is kept beside this one, so callers can still see an a outside 0 to
        // 1.
        px.aClamped = std::clamp(px.a, 0.0, 1.0);
        px.varianceJ = static_cast<double>(variance[2 * i]);
        px.varianceA = static_cast<double>(variance[2 * i + 1]);
    }
    return result;
}

}  // namespace

// Returns an empty vector for an empty image, rejected settings or a mismatched array. Shading
// normals are not checked here, because FilterImageT treats a wrong size as absent.
std::vector<FilteredPixel> FilterImage(const FilterInput& input, const FilterSettings& settings, Precision precision) {
    const std::uint64_t n = std::uint64_t{input.width} * input.height;
    // An empty message means the settings were accepted. The sizes must match before the filter
    // starts, because its loops index the arrays without further checks.
    if (n == 0 || *ValidateFilterSettings(settings) != '\0' || input.depth.size() != n || input.a.size() != n ||
        input.varianceJ.size() != n || input.varianceA.size() != n || input.normals.size() != 3 * n ||
        input.colour.size() != 3 * n) {
        return {};
    }
    if (precision == Precision::Double) {
        return FilterImageT<double>(input, settings);
    }
    return FilterImageT<float>(input, settings);
}

}  // namespace Frelk::Renderer::DiffuseGi

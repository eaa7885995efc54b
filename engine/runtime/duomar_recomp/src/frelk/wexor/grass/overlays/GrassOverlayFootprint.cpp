/*
 * Measures how much of a source triangle an overlay triangle covers, as plain area,
 * coverage-weighted area and two histograms. MeasureGrassOverlayFootprint expresses the overlay's
 * vertices in barycentric coordinates of the source, has ClipAgainst cut them at the three edges,
 * splits what remains into a fan and samples coverage at equally weighted points. Results are
 * added to the footprint passed in, so repeated calls gather several overlays, and overlapping
 * ones count more than once. GrassOverlayFootprintPanelFigures then reads out the totals.
 */
#include "frelk/wexor/grass/overlays/GrassOverlayFootprint.h"

#include <algorithm>
#include <cmath>

#include "frelk/wexor/grass/overlays/GrassOverlayCoverage.h"
#include "frelk/wexor/grass/overlays/GrassOverlayVector.h"

namespace Frelk::Wexor {

namespace {

using namespace GrassOverlayMath;

constexpr int kSampleSide = 8;  // 8 x 8 samples per fan triangle

// A polygon vertex of the clipping: position, uv, primary alpha and barycentrics in the source triangle.
struct ClipVertex {
    Vec3 position{};
    std::array<float, 2> uv{};
    float primary = 0.0f;
    std::array<double, 3> bary{};
};

// One t moves every attribute, so uv and alpha stay matched to the cut position. Barycentrics stay
// in double because their signs decide the later cuts.
ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, double t) {
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    ClipVertex out;
    for (std::size_t i = 0; i < 3; ++i) {
        out.position[i] = static_cast<float>(mix(a.position[i], b.position[i]));
        out.bary[i] = mix(a.bary[i], b.bary[i]);
    }
    for (std::size_t i = 0; i < 2; ++i) {
        out.uv[i] = static_cast<float>(mix(a.uv[i], b.uv[i]));
    }
    out.primary = static_cast<float>(mix(a.primary, b.primary));
    return out;
}

// One Sutherland-Hodgman step, keeping the side where the chosen barycentric is at least 0.
// Starting from the last vertex closes the ring, and adding the crossing before the current vertex
// keeps the outline in order.
std::vector<ClipVertex> ClipAgainst(const std::vector<ClipVertex>& polygon, std::size_t coordinate) {
    std::vector<ClipVertex> out;
    if (polygon.empty()) {
        return out;
    }
    const ClipVertex* previous = &polygon.back();
    for (const ClipVertex& current : polygon) {
        const double dPrevious = previous->bary[coordinate];
        const double dCurrent = current.bary[coordinate];
        if ((dPrevious >= 0.0) != (dCurrent >= 0.0)) {
            // The signs differ here, so the divisor is not zero: from 0.5 to -0.25 the cut lies at
            // t = 0.5 / 0.75 = 2/3.
            out.push_back(Lerp(*previous, current, dPrevious / (dPrevious - dCurrent)));
        }
        if (dCurrent >= 0.0) {
            out.push_back(current);
        }
        previous = &current;
    }
    return out;
}

}  // namespace

// Bin 0 takes zero, negatives and NaN, the last bin takes 1 and above, and bins 1 to 14 split the
// range between: 0.5 gives floor(7.0) + 1 = 8.
std::size_t GrassFootprintHistogramBin(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= 1.0f) {
        return kGrassFootprintHistogramBins - 1;
    }
    return std::min(static_cast<std::size_t>(std::floor(14.0f * value)) + 1, std::size_t{14});
}

void MeasureGrassOverlayFootprint(const GrassTrianglePositions& source, const GrassOverlayTriangle& overlay,
                                  GrassOverlayFootprint& footprint) {
    const Vec3 e1 = Sub(source[1], source[0]);
    const Vec3 e2 = Sub(source[2], source[0]);
    const double d00 = DotD(e1, e1);
    const double d01 = DotD(e1, e2);
    const double d11 = DotD(e2, e2);
    const double determinant = d00 * d11 - d01 * d01;
    // The determinant is four times the squared area of the source triangle. The negated test also
    // catches NaN, and the footprint is left untouched.
    if (!(determinant > 1e-12)) {
        return;
    }
    std::vector<ClipVertex> polygon;
    for (const GrassOverlayVertex& vertex : overlay.vertices) {
        ClipVertex clip;
        clip.position = vertex.position;
        clip.uv = vertex.uv;
        clip.primary = vertex.primaryAlpha;
        const Vec3 v = Sub(vertex.position, source[0]);
        const double ve1 = DotD(v, e1);
        const double ve2 = DotD(v, e2);
        // Solves for the vertex's projection onto the source plane, so height above it drops out.
        // With edges (1,0,0) and (0,1,0) from the origin, (0.25, 0.5, 3) gives b1 = 0.25, b2 = 0.5
        // and a first weight of 0.25.
        const double b1 = (d11 * ve1 - d01 * ve2) / determinant;
        const double b2 = (d00 * ve2 - d01 * ve1) / determinant;
        clip.bary = {1.0 - b1 - b2, b1, b2};
        polygon.push_back(clip);
    }
    for (std::size_t coordinate = 0; coordinate < 3; ++coordinate) {
        polygon = ClipAgainst(polygon, coordinate);
    }
    if (polygon.size() <= 2) {
        return;
    }
    const GrassOverlayAlpha* alpha = overlay.alpha.get();
    // Clipping a triangle leaves a convex outline, which is what allows a fan from vertex 0.
    for (std::size_t k = 2; k < polygon.size(); ++k) {
        const ClipVertex& a = polygon[0];
        const ClipVertex& b = polygon[k - 1];
        const ClipVertex& c = polygon[k];
        const Vec3 cross = Cross(Sub(b.position, a.position), Sub(c.position, a.position));
        const double area = 0.5 * std::sqrt(DotD(cross, cross));
        // Skips slivers and NaN areas before they reach the totals.
        if (!(area > 1e-8)) {
            continue;
        }
        footprint.area += area;
        // The cap limits just the stored triangles; area and histograms keep growing beyond it.
        if (footprint.triangles.size() < kGrassFootprintMaxTriangles) {
            footprint.triangles.push_back({a.position, b.position, c.position});
        }
        const double weight = area / (kSampleSide * kSampleSide);
        for (int j = 0; j < kSampleSide; ++j) {
            // The square root spreads the samples evenly by area; without it they would crowd
            // towards a. For j = 0, q = sqrt(0.0625) = 0.25, so a gets weight 0.75.
            const float q = std::sqrt((static_cast<float>(j) + 0.5f) / kSampleSide);
            for (int i = 0; i < kSampleSide; ++i) {
                const float z = (static_cast<float>(i) + 0.5f) / kSampleSide;
                const float w0 = 1.0f - q;
                const float w1 = q * (1.0f - z);
                const float w2 = q * z;
                // An overlay without alpha data counts as fully covering.
                if (alpha == nullptr) {
                    footprint.textureAlphaHistogram[kGrassFootprintHistogramBins - 1] += weight;
                    footprint.nativeCoverageHistogram[kGrassFootprintHistogramBins - 1] += weight;
                    footprint.effectiveArea += weight;
                    continue;
                }
                const std::array<float, 2> uv{w0 * a.uv[0] + w1 * b.uv[0] + w2 * c.uv[0],
                                              w0 * a.uv[1] + w1 * b.uv[1] + w2 * c.uv[1]};
                const float primary = w0 * a.primary + w1 * b.primary + w2 * c.primary;
                const GrassScalarMask* alphaMask = alpha->maskImages[3].get();
                const float textureAlpha =
                    alphaMask != nullptr ? SampleGrassOverlayTexture(*alphaMask, uv, *alpha) : 1.0f;
                footprint.textureAlphaHistogram[GrassFootprintHistogramBin(textureAlpha)] += weight;
                footprint.nativeCoverageHistogram[GrassFootprintHistogramBin(
                    EvaluateGrassOverlayNativeCoverage(*alpha, uv, primary))] += weight;
                // The mask rule applies here but not to the native histogram, so a rule that is
                // Off gives zero effective area while the histogram still fills.
                footprint.effectiveArea += weight * EvaluateGrassOverlayCoverage(*alpha, uv, primary);
            }
        }
    }
}

GrassOverlayFootprintFigures GrassOverlayFootprintPanelFigures(const GrassOverlayFootprint& footprint) {
    // The first and last bins hold area, not sample counts: the area with no native coverage and
    // the area with full native coverage.
    return {footprint.area, footprint.effectiveArea, footprint.nativeCoverageHistogram.front(),
            footprint.nativeCoverageHistogram.back(), footprint.supported};
}

}  // namespace Frelk::Wexor

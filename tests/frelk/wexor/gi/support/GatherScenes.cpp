/*
 * Builds small, repeatable inputs for gather tests and compares their results exactly. The frame
 * comes from integer patterns and fixed geometry and the uneven guide from a fixed seed, so
 * repeated runs see the same data. Both guide builders take their region grid from one helper and
 * then append the tables region by region. The special texels are placed by small functions that
 * the frame builder calls too, so a test asking for such a texel finds the one that was planted.
 */
#include "tests/frelk/wexor/gi/support/GatherScenes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <numeric>
#include <random>

namespace wexor::test::gi {

using namespace Frelk::Renderer::DiffuseGi;

namespace {

// Used for the camera and for encoding the depth below; the two have to agree or the depths would
// decode to other distances.
constexpr double kNear = 0.1;
constexpr double kFar = 100.0;

// Fills in the grid alone; the caller appends the CDFs and densities.
GuideTable Regions(std::uint32_t width, std::uint32_t height, std::uint32_t log2, std::uint32_t bins) {
    GuideTable table;
    table.ViewportWidth = width;
    table.ViewportHeight = height;
    table.RegionSizeLog2 = log2;
    // Rounds up, so a partial region at the edge counts: 17 pixels in regions of 8 give (17 + 7)
    // >> 3 = 3.
    table.RegionsAcross = (width + (1u << log2) - 1) >> log2;
    table.RegionsDown = (height + (1u << log2) - 1) >> log2;
    table.Bins = bins;
    return table;
}

}  // namespace

GatherSettings SceneGatherSettings() {
    GatherSettings settings;
    settings.Radius = 2.0;
    settings.Sections = 4;
    settings.Sectors = 32;
    settings.Rotation = 0.25;
    return settings;
}

// Needs at least one bin, since the CDF divides by the count.
GuideTable UniformGuide(std::uint32_t width, std::uint32_t height, std::uint32_t log2, std::uint32_t bins) {
    GuideTable table = Regions(width, height, log2, bins);
    for (std::uint32_t r = 0; r < table.RegionsAcross * table.RegionsDown; ++r) {
        // One entry more than there are bins, both ends included: 4 bins give 0, 0.25, 0.5, 0.75,
        // 1. The densities have one entry per bin, so the two arrays have different strides.
        for (std::uint32_t b = 0; b <= bins; ++b) {
            table.Cdf.push_back(static_cast<double>(b) / bins);
        }
        table.Densities.insert(table.Densities.end(), bins, 1.0 / std::numbers::pi);
    }
    return table;
}

GuideTable UnevenGuide(std::uint32_t width, std::uint32_t height, std::uint32_t log2, std::uint32_t bins) {
    std::mt19937 random(11);
    // The lower limit keeps each bin's weight above 0, so the CDF rises strictly and no density is
    // 0.
    std::uniform_real_distribution<double> weight(0.2, 3.0);
    GuideTable table = Regions(width, height, log2, bins);
    for (std::uint32_t r = 0; r < table.RegionsAcross * table.RegionsDown; ++r) {
        std::vector<double> w(bins);
        for (double& v : w) {
            v = weight(random);
        }
        const double total = std::accumulate(w.begin(), w.end(), 0.0);
        double cumulative = 0.0;
        table.Cdf.push_back(0.0);
        for (std::uint32_t b = 0; b < bins; ++b) {
            cumulative += w[b] / total;
            // The running sum can miss 1 by rounding, so the last entry is set to exactly 1 and
            // the bins cover the whole unit range.
            table.Cdf.push_back(b + 1 == bins ? 1.0 : cumulative);
            // Probability over the bin width pi / bins. Weights 1 and 3 give probabilities 0.25
            // and 0.75 and densities 0.5 / pi and 1.5 / pi.
            table.Densities.push_back(w[b] / total * bins / std::numbers::pi);
        }
    }
    return table;
}

// Covers the same counters as SameGather; a new counter has to be added to both.
std::uint64_t CounterSum(const GatherCounters& c) {
    return c.Scheduled + c.Valid + c.Sky + c.Hidden + c.OutsideRadius + c.NearReceiver + c.BackFacing +
           c.MissingNormal + c.Duplicates + c.Covering + c.Coarse + c.Refinements + c.ContactClamped;
}

// Uses == without a tolerance, so a NaN in a floating-point field makes a result differ even from
// itself.
bool SameGather(const PixelGather& a, const PixelGather& b) {
    const GatherCounters& p = a.Counters;
    const GatherCounters& q = b.Counters;
    return a.Valid == b.Valid && a.Indirect.r == b.Indirect.r && a.Indirect.g == b.Indirect.g &&
           a.Indirect.b == b.Indirect.b && a.Visibility == b.Visibility && a.VisibilityClamped == b.VisibilityClamped &&
           a.Confidence == b.Confidence && a.OccupiedSectors == b.OccupiedSectors && p.Scheduled == q.Scheduled &&
           p.Valid == q.Valid && p.Sky == q.Sky && p.Hidden == q.Hidden && p.OutsideRadius == q.OutsideRadius &&
           p.NearReceiver == q.NearReceiver && p.BackFacing == q.BackFacing && p.MissingNormal == q.MissingNormal &&
           p.Duplicates == q.Duplicates && p.Covering == q.Covering && p.Coarse == q.Coarse &&
           p.Refinements == q.Refinements && p.ContactClamped == q.ContactClamped;
}

// The order counts, and passing both end iterators makes lists of different length unequal instead
// of reading past the shorter one.
bool SameRecords(const std::vector<GuideSample>& a, const std::vector<GuideSample>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const GuideSample& p, const GuideSample& q) {
        return p.Luminance == q.Luminance && p.Density == q.Density && p.Phi == q.Phi && p.Bin == q.Bin;
    });
}

SceneTexel UnavailableTexel(std::uint32_t width, std::uint32_t height) {
    return {width / 8, height / 8};
}

// Mirrors UnavailableTexel vertically. In a 40 x 24 frame they are (5, 20) and (5, 3), both on the
// background left of the plate.
SceneTexel NormalLessTexel(std::uint32_t width, std::uint32_t height) {
    return {width / 8, height - 1 - height / 8};
}

SceneTexel SkyTexel(std::uint32_t width, std::uint32_t height) {
    return {width - 1, height / 2};
}

GatherInput SteppedWall(std::uint32_t width, std::uint32_t height) {
    GatherInput input;
    input.BufferWidth = input.ViewportWidth = width;
    input.BufferHeight = input.ViewportHeight = height;
    input.Camera = {DepthEncoding::Linear, kNear, kFar, 1.6, 0.0, -0.8, 0.0, -1.2, 0.6};
    input.NormalSource = GeometricNormalSource::RendererFaceNormals;
    // Widened before multiplying, so the product is not formed in 32 bits.
    const std::size_t n = std::size_t{width} * height;
    input.Depth.assign(n, 0.0f);
    // These initial values are what the sky border keeps, as the loop skips it after writing the
    // radiance.
    input.Classes.assign(n, 3);
    input.Radiance.assign(3 * n, 0.0f);
    input.FaceNormals.assign(3 * n, 0.0f);
    const SceneTexel unavailable = UnavailableTexel(width, height);
    const SceneTexel normalLess = NormalLessTexel(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t i = std::size_t{y} * width + x;
            // One step in x adds 7 and one in y adds 3 modulo 11, so direct neighbours differ in
            // red.
            input.Radiance[3 * i] = 0.2f + 0.06f * static_cast<float>((7 * x + 3 * y) % 11);
            input.Radiance[3 * i + 1] = 0.5f;
            input.Radiance[3 * i + 2] = 0.25f * static_cast<float>((x + 2 * y) % 5);
            if (x + 3 > width) {
                continue;  // the sky border on the right
            }
            // In a 40 x 24 frame the plate spans columns 10 to 19 and rows 6 to 17.
            const bool plate = x >= width / 4 && x < width / 2 && y >= height / 4 && y < 3 * height / 4;
            // The background recedes toward the top of the image; the plate faces the camera.
            const double z = plate ? 3.6 : 4.0 + 0.02 * static_cast<double>(height - y);
            // Linear encoding: the plate at 3.6 becomes 3.5 / 99.9, about 0.035. The nearest
            // background row lies at 4.02, so the plate is in front everywhere.
            input.Depth[i] = static_cast<float>((z - kNear) / (kFar - kNear));
            // Class 2 goes to the two leftmost plate columns; the rest of the plate shares class 1
            // with the background.
            input.Classes[i] = plate && x < width / 4 + 2 ? 2 : 1;
            const double ny = plate ? 0.0 : 0.3;
            const double length = std::sqrt(1.0 + ny * ny);
            input.FaceNormals[3 * i + 1] = static_cast<float>(ny / length);
            input.FaceNormals[3 * i + 2] = static_cast<float>(1.0 / length);
        }
    }
    // Planted after the loop, which would otherwise overwrite the class and the normal. The other
    // data of both texels stays as the loop wrote it.
    const std::size_t u = std::size_t{unavailable.Y} * width + unavailable.X;
    input.Classes[u] = 0;
    const std::size_t m = std::size_t{normalLess.Y} * width + normalLess.X;
    input.FaceNormals[3 * m] = input.FaceNormals[3 * m + 1] = input.FaceNormals[3 * m + 2] = 0.0f;
    return input;
}

}  // namespace wexor::test::gi

/*
 * Measures how much each candidate overlay covers one source mesh. Overlay textures are resolved
 * first, then the source's triangles are matched against the overlay set, and each hit adds to the
 * footprint that sits at the same position as its candidate. That shared position links candidates
 * and footprints until the footprints without area are dropped at the end. The result carries the
 * set's version and the job's generation, by which the bridge decides whether it is still wanted.
 */
#include "frelk/wexor/grass/scene/GrassMaskMeasurementJob.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

namespace Frelk::Wexor {

namespace {

// Each bin is printed as its share of the area, so a bin of 25 in an area of 100 gives 0.250000.
// The area must not be 0, which holds because the job prints only footprints it kept for having an
// area above 0.
void AppendHistogram(std::string& line, const std::array<double, kGrassFootprintHistogramBins>& bins, double area) {
    for (const double bin : bins) {
        line += fmt::format("{:.6f},", bin / area);
    }
}

void PrintCoverage(const GrassOverlayFootprint& footprint, const GrassSceneMesh& candidate,
                   const GrassSceneMesh& source) {
    // The divisor 10000 is 100 squared: with 100 units to a metre, an area of 25000 prints as
    // 2.500000.
    std::string line = fmt::format(
        "KESTROWE_GRASS_MASK coverage native={:016x} rgba8={:016x} size={}x{} source={:016x} area_m2={:.6f} "
        "effective_mean={:.6f} supported={:d} texture_hist=",
        candidate.native_texture, candidate.observed_texture, unsigned{candidate.width}, unsigned{candidate.height},
        source.observed_texture, footprint.area / 10000.0, footprint.effectiveArea / footprint.area,
        footprint.supported ? 1 : 0);
    AppendHistogram(line, footprint.textureAlphaHistogram, footprint.area);
    line += " native_hist=";
    AppendHistogram(line, footprint.nativeCoverageHistogram, footprint.area);
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

}  // namespace

GrassSceneBridge::MaskMeasurement RunGrassMaskMeasurement(GrassMaskMeasurementJob job) {
    const std::shared_ptr<const GrassOverlaySet> set = ResolveGrassOverlayTextures(job.set);
    for (GrassSceneMesh& candidate : job.candidates) {
        // The sampler writes into the alpha it is given, so it gets a fresh copy and the alpha
        // that came with the job stays unchanged.
        auto alpha = std::make_shared<GrassOverlayAlpha>(*candidate.overlay_alpha);
        if (alpha->sampler) {
            // Held in a local while it runs: a sampler that overwrites the alpha passed to it
            // would otherwise destroy the function being executed.
            const std::function<void(GrassOverlayAlpha&)> sampler = std::move(alpha->sampler);
            alpha->sampler = nullptr;
            sampler(*alpha);
        }
        alpha->sampler = nullptr;
        candidate.overlay_alpha = std::move(alpha);
    }

    GrassSceneBridge::MaskMeasurement result;
    result.source_key = job.source.surface_key;
    result.version = set->version;
    result.generation = job.generation;
    // Maps a surface key to the position shared by the candidate and its footprint.
    std::unordered_map<std::uint64_t, std::size_t> footprintOf;
    for (const GrassSceneMesh& candidate : job.candidates) {
        GrassOverlayFootprint footprint;
        footprint.mask = {"", candidate.observed_texture, candidate.width, candidate.height, 7};
        footprint.source = {"", job.source.observed_texture, job.source.width, job.source.height, 7};
        footprint.surfaceKey = candidate.surface_key;
        footprint.nativeTexture = candidate.native_texture;
        footprint.mode = candidate.overlay_alpha->rule.Mode;
        footprint.supported = candidate.overlay_alpha->supported;
        footprintOf.emplace(candidate.surface_key, result.footprints.size());
        result.footprints.push_back(std::move(footprint));
    }

    const std::vector<GrassSourceVertex>& vertices = *job.source.vertices;
    const std::vector<std::uint32_t>& indices = *job.source.indices;
    // Written as i + 2 so that short lists do not wrap around; with 7 indices two triangles are
    // read and the last index is ignored.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        if (indices[i] >= vertices.size() || indices[i + 1] >= vertices.size() || indices[i + 2] >= vertices.size()) {
            continue;
        }
        GrassTrianglePositions corners{};
        for (std::size_t corner = 0; corner < 3; ++corner) {
            corners[corner] = GrassSceneWorldPosition(job.source, vertices[indices[i + corner]].position);
        }
        for (const GrassOverlayTriangle* overlay : GrassOverlaysForTriangle(corners, *set)) {
            const auto found = footprintOf.find(overlay->surfaceKey);
            if (found == footprintOf.end()) {
                continue;
            }
            // The set is shared and const, so the triangle is copied before its alpha is replaced
            // by the one sampled above.
            GrassOverlayTriangle triangle = *overlay;
            triangle.alpha = job.candidates[found->second].overlay_alpha;
            MeasureGrassOverlayFootprint(corners, triangle, result.footprints[found->second]);
        }
    }

    // The diagnostics name each footprint's overlay, so the candidates are walked beside the footprints.
    std::vector<const GrassSceneMesh*> measured;
    std::vector<GrassOverlayFootprint> kept;
    for (std::size_t i = 0; i < result.footprints.size(); ++i) {
        // Kept footprints are moved together with their candidate's address, so both lists have
        // the same positions again.
        if (result.footprints[i].area > 0.0) {
            measured.push_back(&job.candidates[i]);
            kept.push_back(std::move(result.footprints[i]));
        }
    }
    result.footprints = std::move(kept);
    if (std::getenv("KESTROWE_GRASS_MASK_DIAGNOSTICS") != nullptr) {
        for (std::size_t i = 0; i < result.footprints.size(); ++i) {
            PrintCoverage(result.footprints[i], *measured[i], job.source);
        }
    }
    return result;
}

}  // namespace Frelk::Wexor

#pragma once
// One overlay's footprint on one grass-source surface, for the grass settings panel: the area its
// triangles cover, that area weighted by the coverage, histograms of the texture alpha and of the
// automatic coverage, and the clipped triangles for highlighting. Accumulated one (source triangle,
// overlay triangle) pair at a time. Free functions, no state.
#include <array>
#include <cstdint>
#include <vector>

#include "frelk/wexor/grass/overlays/GrassOverlaySet.h"
#include "frelk/wexor/settings/records/GrassTextureSelector.h"

namespace Frelk::Wexor {

inline constexpr std::size_t kGrassFootprintHistogramBins = 16;
inline constexpr std::size_t kGrassFootprintMaxTriangles = 4096;

struct GrassOverlayFootprint {
    GrassTextureSelector mask;    // the overlay texture: empty name, its hash and size, slot mask 7
    GrassTextureSelector source;  // the source texture, likewise
    std::uint64_t surfaceKey = 0;
    std::uint64_t nativeTexture = 0;  // the overlay's PICA texture in its native encoding
    GrassMaskMode mode = GrassMaskMode::Automatic;
    bool supported = false;
    double area = 0.0;           // square world units of the source covered by the overlay's triangles
    double effectiveArea = 0.0;  // the same weighted by the effective coverage
    std::array<double, kGrassFootprintHistogramBins> textureAlphaHistogram{};
    std::array<double, kGrassFootprintHistogramBins> nativeCoverageHistogram{};
    std::vector<GrassTrianglePositions> triangles;  // at most 4,096
};

// Bin 0 for a value at or below 0, bin 15 at or above 1, else min(floor(14 v) + 1, 14).
std::size_t GrassFootprintHistogramBin(float value);

// Adds the overlay triangle's footprint on the source triangle; nothing for a degenerate source.
void MeasureGrassOverlayFootprint(const GrassTrianglePositions& source, const GrassOverlayTriangle& overlay,
                                  GrassOverlayFootprint& footprint);

// The settings panel's figures of one footprint.
struct GrassOverlayFootprintFigures {
    double overlap = 0.0;      // the area
    double masked = 0.0;       // the effective area
    double transparent = 0.0;  // the lowest bin of the native coverage
    double opaque = 0.0;       // the highest bin of the native coverage
    bool nativeAlpha = false;  // the overlay alpha is supported
};
GrassOverlayFootprintFigures GrassOverlayFootprintPanelFigures(const GrassOverlayFootprint& footprint);

}  // namespace Frelk::Wexor

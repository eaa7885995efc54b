#pragma once
// The CPU twin of the GI pass's screen-space pyramid of planar cells, with optional spherical-harmonic (SH)
// radiance sums per cell, and the SH functions of any order beside it. Built in float step for step like
// the kernels, or in double; stored in double either way.
#include <cstdint>
#include <vector>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/HierarchySettings.h"
#include "frelk/wexor/gi/SectorModel.h"
#include "frelk/wexor/gi/reference/PreparedGeometry.h"

namespace Frelk::Renderer::DiffuseGi {

enum class Precision : std::uint8_t {
    Double = 0,
    Float = 1,
};

// The cell flag bits the kernels use.
inline constexpr std::uint32_t kCellGeometry = 1u;
inline constexpr std::uint32_t kCellPlanar = 2u;
inline constexpr std::uint32_t kCellTwoSided = 4u;
inline constexpr std::uint32_t kCellSky = 8u;
inline constexpr std::uint32_t kCellUnavailable = 16u;

struct HierarchyCell {
    std::uint32_t Flags = 0;
    std::uint32_t Count = 0;  // covered texels
    double DepthMin = 0.0;    // +infinity without geometry
    double DepthMax = 0.0;    // -infinity without geometry
    // The plane's 1/z at the cell centre and its per-pixel gradients; with the normal and the mean radiance
    // kept only for planar cells above level 0.
    double InverseDepth = 0.0;
    double GradientX = 0.0;
    double GradientY = 0.0;
    Vec3 Normal;
    Rgb Radiance;
};

struct HierarchyLevel {
    std::uint32_t Width = 0;  // cells
    std::uint32_t Height = 0;
    std::uint64_t First = 0;  // index of its first cell
};

struct DepthHierarchy {
    std::uint32_t Width = 0;  // viewport
    std::uint32_t Height = 0;
    Precision BuiltIn = Precision::Double;
    HierarchySettings Settings;
    std::vector<HierarchyLevel> Levels;
    std::vector<HierarchyCell> Cells;  // level by level, each row by row
    std::uint32_t ShCount = 0;         // coefficients per cell: 0, 4 or 9
    std::vector<double> Sh;            // r, g, b and the projected weight per coefficient per cell
};

// The settings are expected to have passed ValidateHierarchySettings.
DepthHierarchy BuildDepthHierarchy(const GatherInput& input, const PreparedGeometry& geometry,
                                   const HierarchySettings& settings, bool single_precision);

// Replaces out with the viewport-dense indices of the pixels cell (x, y) of the level covers, rows outer,
// clipped to the viewport; empty for a cell outside it.
void CellTexels(const DepthHierarchy& hierarchy, std::uint32_t level, std::uint32_t x, std::uint32_t y,
                std::vector<std::uint64_t>& out);

// The clamped-cosine coefficient of SH band l.
double ClampedCosineCoefficient(std::uint32_t l);
// The (order + 1)^2 real orthonormal SH values of d (no Condon-Shortley phase), at l (l + 1) + m. d is
// used as given: callers pass unit vectors.
void ShBasis(const Vec3& d, std::uint32_t order, double* out);
// Adds one texel's projection to four-per-coefficient sums.
void ProjectSourceTexel(const Rgb& radiance, const Vec3& normal, std::uint32_t order, double* sums);
// The radiance the sums give in a direction; black where their weight is not > 0.
Rgb EvaluateShRadiance(const double* sums, std::uint32_t order, const Vec3& direction);
// The mean radiance weighted by max(normal . direction, 0): what the SH evaluation approximates.
Rgb ExactFootprintRadiance(const std::vector<Rgb>& radiances, const std::vector<Vec3>& normals, const Vec3& direction);

}  // namespace Frelk::Renderer::DiffuseGi

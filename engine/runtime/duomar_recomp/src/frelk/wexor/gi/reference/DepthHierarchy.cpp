/*
 * Builds a pyramid of screen cells over a depth buffer, in which each coarse cell summarises up to
 * 2 by 2 finer ones by depth range, flags, a fitted plane, mean radiance and spherical-harmonic
 * sums. BuildDepthHierarchy lays out the levels and runs BuildLevels in float or double; that
 * fills the texel level, merges upward and stores the result as double. The remaining functions
 * work at any order: they project a texel's radiance onto the basis, evaluate such sums in a
 * direction, and compute the cosine-weighted average that this evaluation approximates.
 */
#include "frelk/wexor/gi/reference/DepthHierarchy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "frelk/wexor/gi/reference/GeometryView.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

using namespace GeometryMath;

constexpr std::uint32_t kMaxLevels = 8;

// The kernels' basis constants up to order 2, in the precision the build runs in.
template <class T>
T FixedShBasis(std::uint32_t k, const Vec3Of<T>& n) {
    // Index k is l(l + 1) + m, the same order ShBasis writes. Whatever lies above 7 takes the last
    // branch, so callers must keep k below 9.
    const T b0 = static_cast<T>(0.28209479177387814), b1 = static_cast<T>(0.4886025119029199);
    const T b4 = static_cast<T>(1.0925484305920792), b6 = static_cast<T>(0.31539156525252005);
    const T b8 = static_cast<T>(0.5462742152960396);
    switch (k) {
        case 0:
            return b0;
        case 1:
            return b1 * n.y;
        case 2:
            return b1 * n.z;
        case 3:
            return b1 * n.x;
        case 4:
            return b4 * n.x * n.y;
        case 5:
            return b4 * n.y * n.z;
        case 6:
            return b6 * (T(3) * n.z * n.z - T(1));
        case 7:
            return b4 * n.x * n.z;
        default:
            return b8 * (n.x * n.x - n.y * n.y);
    }
}

// Clamped-cosine factor of the band holding k: pi, 2 pi / 3, then pi / 4, equal to
// ClampedCosineCoefficient for l = 0, 1 and 2.
template <class T>
T FixedShCosine(std::uint32_t k) {
    if (k == 0) {
        return static_cast<T>(std::numbers::pi);
    }
    return k < 4 ? static_cast<T>(2.0943951023931957) : static_cast<T>(0.78539816339744831);
}

template <class T>
bool Finite(T v) {
    return std::isfinite(v);
}

// Working cell in the build precision, so a float build rounds as float throughout and is widened
// only when copied out. The depth range starts empty (+infinity, -infinity), so merging needs no
// special case for cells without depth. Plane holds the inverse depth at the cell centre, then its
// change per texel in x and in y.
template <class T>
struct CellT {
    std::uint32_t Flags = 0;
    std::uint32_t Count = 0;
    T ZMin = std::numeric_limits<T>::infinity();
    T ZMax = -std::numeric_limits<T>::infinity();
    T Plane[3] = {0, 0, 0};
    Vec3Of<T> Normal;
    Vec3Of<T> Radiance;
};

// Expects Levels, Cells, ShCount and Sh to be sized already. Levels must be filled from fine to
// coarse, since each one reads the finished cells below it.
template <class T>
void BuildLevels(const GatherInput& input, const PreparedGeometry& geometry, DepthHierarchy& h) {
    const std::uint32_t levels = static_cast<std::uint32_t>(h.Levels.size());
    std::vector<CellT<T>> cells(h.Cells.size());
    const std::uint32_t shn = h.ShCount;
    std::vector<T> sh(h.Sh.size(), T(0));
    const std::uint32_t width = h.Width, height = h.Height;
    const T ax = static_cast<T>(input.Camera.Ax), bx = static_cast<T>(input.Camera.Bx);
    const T cx = static_cast<T>(input.Camera.Cx), ay = static_cast<T>(input.Camera.Ay);
    const T by = static_cast<T>(input.Camera.By), cy = static_cast<T>(input.Camera.Cy);
    const T fw = static_cast<T>(width), fh = static_cast<T>(height);

    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint64_t pixel = std::uint64_t{y} * width + x;
            CellT<T>& cell = cells[pixel];
            // Sky and unavailable texels count too, so Count is the cell's footprint clipped to
            // the viewport.
            cell.Count = 1;
            const std::uint8_t c = geometry.Classes[pixel];
            if (c == 3) {
                cell.Flags = kCellSky;
                continue;
            }
            if (c != 1 && c != 2) {
                cell.Flags = kCellUnavailable;
                continue;
            }
            const T z = static_cast<T>(geometry.Depth[pixel]);
            cell.ZMin = z;
            cell.ZMax = z;
            const Vec3& nd = geometry.Normals[pixel];
            const Vec3Of<T> n{static_cast<T>(nd.x), static_cast<T>(nd.y), static_cast<T>(nd.z)};
            // The depth range is already set here: a texel without a normal still widens the range
            // of its ancestors, while its flag denies them a plane.
            if (IsZero(n)) {
                cell.Flags = kCellUnavailable;
                continue;
            }
            cell.Flags = kCellGeometry;
            // Classes, depth and normals are indexed within the viewport, radiance within the
            // whole buffer. For a viewport at (10, 20) in a buffer 100 wide, texel (3, 1) becomes
            // 21 * 100 + 13 = 2113.
            const std::uint64_t texel = std::uint64_t{input.ViewportY + y} * input.BufferWidth + input.ViewportX + x;
            const Vec3Of<T> radiance{static_cast<T>(input.Radiance[3 * texel]),
                                     static_cast<T>(input.Radiance[3 * texel + 1]),
                                     static_cast<T>(input.Radiance[3 * texel + 2])};
            cell.Radiance = radiance;
            const T u = (static_cast<T>(x) + T(0.5)) / fw, v = (static_cast<T>(y) + T(0.5)) / fh;
            const T rx = ax * u + bx * v + cx, ry = ay * u + by * v + cy;
            // For the view-space point p = z * (rx, ry, -1), d is the plane constant n . p, and 1
            // / z = n . (rx, ry, -1) / d is linear across the screen; gx and gy are its steps per
            // texel. With n = (0, 0, 1) and z = 2, d is -2, both steps are 0 and the inverse depth
            // is 0.5 everywhere.
            const T d = (n.x * rx + n.y * ry - n.z) * z;
            const T gx = (n.x * ax + n.y * ay) / (fw * d);
            const T gy = (n.x * bx + n.y * by) / (fh * d);
            // A negative d means the normal faces the eye. A texel that fails here stays geometry
            // but has no plane, which also keeps its ancestors from being planar.
            if (d < 0 && Finite(gx) && Finite(gy) && Finite(radiance.x) && Finite(radiance.y) && Finite(radiance.z)) {
                cell.Flags |= kCellPlanar | (c == 2 ? kCellTwoSided : 0u);
                cell.Plane[0] = T(1) / z;
                cell.Plane[1] = gx;
                cell.Plane[2] = gy;
                cell.Normal = n;
            }
            // Runs for planar and non-planar geometry alike. The fourth value is the basis without
            // radiance and later serves as the normalising weight.
            for (std::uint32_t k = 0; k < shn; ++k) {
                const T q = FixedShCosine<T>(k) * FixedShBasis<T>(k, n);
                T* out = &sh[4 * (pixel * shn + k)];
                out[0] = radiance.x * q;
                out[1] = radiance.y * q;
                out[2] = radiance.z * q;
                out[3] = q;
            }
        }
    }

    const T tolerance = static_cast<T>(h.Settings.PlaneTolerance);
    const T cosine = static_cast<T>(h.Settings.NormalCosine);
    for (std::uint32_t l = 1; l < levels; ++l) {
        const HierarchyLevel& below = h.Levels[l - 1];
        const HierarchyLevel& level = h.Levels[l];
        const T size = static_cast<T>(1u << l);
        const T childSize = static_cast<T>(1u << (l - 1));
        for (std::uint32_t y = 0; y < level.Height; ++y) {
            for (std::uint32_t x = 0; x < level.Width; ++x) {
                const T centreX = static_cast<T>(x) * size + T(0.5) * size;
                const T centreY = static_cast<T>(y) * size + T(0.5) * size;
                std::uint64_t kids[4];
                std::uint32_t kidX[4], kidY[4];
                std::uint32_t children = 0;
                for (std::uint32_t b = 0; b < 2; ++b) {
                    for (std::uint32_t a = 0; a < 2; ++a) {
                        const std::uint32_t kx = 2 * x + a, ky = 2 * y + b;
                        // Level sizes round up, so cells at the right and bottom edge may lack
                        // children: a width of 5 gives 3 cells, and cell 2 finds child 4 but not
                        // 5.
                        if (kx < below.Width && ky < below.Height) {
                            kidX[children] = kx;
                            kidY[children] = ky;
                            kids[children++] = below.First + std::uint64_t{ky} * below.Width + kx;
                        }
                    }
                }
                const std::uint64_t index = level.First + std::uint64_t{y} * level.Width + x;
                CellT<T>& cell = cells[index];
                std::uint32_t flagsOr = 0, twoSided = 0;
                bool allGeometry = true, allPlanar = true;
                T planeSum[3] = {0, 0, 0};
                Vec3Of<T> normalSum{}, radianceSum{};
                for (std::uint32_t i = 0; i < children; ++i) {
                    const CellT<T>& child = cells[kids[i]];
                    cell.Count += child.Count;
                    // One sky or unavailable child is enough to mark the parent, whereas geometry
                    // and planarity need all children.
                    flagsOr |= child.Flags & (kCellSky | kCellUnavailable);
                    allGeometry = allGeometry && (child.Flags & kCellGeometry) != 0;
                    allPlanar = allPlanar && (child.Flags & kCellPlanar) != 0;
                    twoSided += (child.Flags & kCellTwoSided) != 0 ? 1 : 0;
                    cell.ZMin = std::min(cell.ZMin, child.ZMin);
                    cell.ZMax = std::max(cell.ZMax, child.ZMax);
                    if ((child.Flags & kCellPlanar) != 0) {
                        const T kcx = static_cast<T>(kidX[i]) * childSize + T(0.5) * childSize;
                        const T kcy = static_cast<T>(kidY[i]) * childSize + T(0.5) * childSize;
                        // Moves the child's inverse depth from its own centre to the parent's
                        // before averaging. In the first cell of level 1 the centre is 1 and the
                        // children's are 0.5 and 1.5, so the offsets are 0.5 and -0.5.
                        planeSum[0] +=
                            child.Plane[0] + child.Plane[1] * (centreX - kcx) + child.Plane[2] * (centreY - kcy);
                        planeSum[1] += child.Plane[1];
                        planeSum[2] += child.Plane[2];
                        normalSum = Add(normalSum, child.Normal);
                    }
                    radianceSum = Add(radianceSum, Scale(child.Radiance, static_cast<T>(child.Count)));
                    // These stay sums, not means: evaluation divides by the weight channel, so the
                    // texel count cancels.
                    for (std::uint32_t k = 0; k < 4 * shn; ++k) {
                        sh[4 * index * shn + k] += sh[4 * kids[i] * shn + k];
                    }
                }
                cell.Flags = flagsOr | (allGeometry && children > 0 ? kCellGeometry : 0u);
                // One-sided and two-sided children cannot share a plane. The zero test protects
                // the normalisation below from normals that cancel out.
                bool planar = children > 0 && allGeometry && allPlanar && (twoSided == 0 || twoSided == children) &&
                              !IsZero(normalSum);
                T plane[3] = {0, 0, 0};
                Vec3Of<T> normal{};
                if (planar) {
                    for (int k = 0; k < 3; ++k) {
                        plane[k] = planeSum[k] / static_cast<T>(children);
                    }
                    normal = Normalized(normalSum);
                    for (std::uint32_t i = 0; i < children && planar; ++i) {
                        const CellT<T>& child = cells[kids[i]];
                        if (Dot(child.Normal, normal) < cosine) {
                            planar = false;
                            break;
                        }
                        const T lox = static_cast<T>(kidX[i]) * childSize, loy = static_cast<T>(kidY[i]) * childSize;
                        const T hix = lox + childSize, hiy = loy + childSize;
                        const T kcx = lox + T(0.5) * childSize, kcy = loy + T(0.5) * childSize;
                        const T corners[4][2] = {{lox, loy}, {hix, hiy}, {hix, loy}, {lox, hiy}};
                        // Both planes are linear, so their difference is greatest at a corner of
                        // the child, and passing at all four corners bounds it over the whole
                        // square.
                        for (const auto& p : corners) {
                            const T wk = child.Plane[0] + child.Plane[1] * (p[0] - kcx) + child.Plane[2] * (p[1] - kcy);
                            const T wc = plane[0] + plane[1] * (p[0] - centreX) + plane[2] * (p[1] - centreY);
                            // The tolerance is relative to the parent's inverse depth: 0.01 at wc
                            // = 0.5 allows a difference of 0.005. The negated form also rejects
                            // NaN.
                            if (!(wc > 0 && std::abs(wk - wc) <= tolerance * wc)) {
                                planar = false;
                                break;
                            }
                        }
                    }
                }
                if (planar) {
                    cell.Flags |= kCellPlanar | (twoSided > 0 ? kCellTwoSided : 0u);
                    for (int k = 0; k < 3; ++k) {
                        cell.Plane[k] = plane[k];
                    }
                    cell.Normal = normal;
                    // Weighting by Count gives a mean per texel: counts 4 and 2 with radiances 1
                    // and 4 yield (4 + 8) / 6 = 2. Non-planar coarse cells keep zero radiance.
                    cell.Radiance =
                        cell.Count > 0 ? Scale(radianceSum, T(1) / static_cast<T>(cell.Count)) : Vec3Of<T>{};
                }
            }
        }
    }

    for (std::size_t i = 0; i < cells.size(); ++i) {
        const CellT<T>& c = cells[i];
        HierarchyCell& out = h.Cells[i];
        out.Flags = c.Flags;
        out.Count = c.Count;
        out.DepthMin = c.ZMin;
        out.DepthMax = c.ZMax;
        out.InverseDepth = c.Plane[0];
        out.GradientX = c.Plane[1];
        out.GradientY = c.Plane[2];
        out.Normal = {c.Normal.x, c.Normal.y, c.Normal.z};
        out.Radiance = {c.Radiance.x, c.Radiance.y, c.Radiance.z};
    }
    h.Sh.assign(sh.begin(), sh.end());
}

}  // namespace

DepthHierarchy BuildDepthHierarchy(const GatherInput& input, const PreparedGeometry& geometry,
                                   const HierarchySettings& settings, bool single_precision) {
    DepthHierarchy h;
    h.Width = geometry.Width;
    h.Height = geometry.Height;
    h.BuiltIn = single_precision ? Precision::Float : Precision::Double;
    h.Settings = settings;
    const std::uint32_t levels = std::min(std::max(settings.Levels, 1u), kMaxLevels);
    std::uint64_t first = 0;
    for (std::uint32_t l = 0; l < levels; ++l) {
        const std::uint32_t side = 1u << l;
        HierarchyLevel level;
        // Rounding up keeps partly covered cells: a width of 5 gives 5, 3, 2, 1, and any further
        // level stays at 1. All levels share one cell array, with First as each level's start.
        level.Width = (h.Width + side - 1) / side;
        level.Height = (h.Height + side - 1) / side;
        level.First = first;
        first += std::uint64_t{level.Width} * level.Height;
        h.Levels.push_back(level);
    }
    h.Cells.resize(first);
    // `order` is the number of bands here: ShOrder 1 gives 4 functions and 2 or more gives 9, the
    // limit of FixedShBasis. ShOrder 0 turns the sums off.
    const std::uint32_t order = std::min(settings.ShOrder + 1, 3u);
    h.ShCount = settings.ShOrder == 0 ? 0 : order * order;
    h.Sh.assign(4 * first * h.ShCount, 0.0);
    if (single_precision) {
        BuildLevels<float>(input, geometry, h);
    } else {
        BuildLevels<double>(input, geometry, h);
    }
    return h;
}

// Lists row-major viewport indices, clipped at the right and bottom edges. A cell beyond the
// viewport or a level of 32 and up yields an empty list; below that the 64-bit products cannot
// overflow.
void CellTexels(const DepthHierarchy& hierarchy, std::uint32_t level, std::uint32_t x, std::uint32_t y,
                std::vector<std::uint64_t>& out) {
    out.clear();
    if (level >= 32) {
        return;
    }
    const std::uint64_t size = std::uint64_t{1} << level;
    const std::uint64_t x0 = x * size, y0 = y * size;
    const std::uint64_t x1 = std::min<std::uint64_t>(x0 + size, hierarchy.Width);
    const std::uint64_t y1 = std::min<std::uint64_t>(y0 + size, hierarchy.Height);
    for (std::uint64_t py = y0; py < y1; ++py) {
        for (std::uint64_t px = x0; px < x1; ++px) {
            out.push_back(py * hierarchy.Width + px);
        }
    }
}

double ClampedCosineCoefficient(std::uint32_t l) {
    constexpr double pi = std::numbers::pi;
    if (l == 0) {
        return pi;
    }
    if (l == 1) {
        return 2.0 * pi / 3.0;
    }
    if (l % 2 == 1) {
        return 0.0;
    }
    // l! / (2^l ((l/2)!)^2) as a running product, so no factorial overflows.
    double ratio = 1.0;
    // For l = 2 the ratio is 2 / 4 = 0.5 and the result pi / 4; for l = 4 it is 0.75 * 0.5 = 0.375
    // and the result -pi / 24.
    for (std::uint32_t i = 1; i <= l / 2; ++i) {
        ratio *= static_cast<double>(l / 2 + i) / (4.0 * i);
    }
    const double sign = (l / 2) % 2 == 1 ? 1.0 : -1.0;  // (-1)^(l/2 + 1)
    return 2.0 * pi * sign / (static_cast<double>(l + 2) * static_cast<double>(l - 1)) * ratio;
}

// Real basis for a unit vector d; `out` needs room for (order + 1)^2 values. No alternating (-1)^m
// sign is applied, in agreement with FixedShBasis.
void ShBasis(const Vec3& d, std::uint32_t order, double* out) {
    const double pi = std::numbers::pi;
    // Re and Im of (x + i y)^m, built up with m.
    double re = 1.0, im = 0.0;
    for (std::uint32_t m = 0; m <= order; ++m) {
        if (m > 0) {
            const double r = re * d.x - im * d.y;
            im = re * d.y + im * d.x;
            re = r;
        }
        double pmm = 1.0;  // (2m - 1)!!
        for (std::uint32_t i = 1; i <= m; ++i) {
            pmm *= 2.0 * i - 1.0;
        }
        double previous = 0.0, current = pmm;
        // Three-term Legendre recurrence in l with the factor sin^m left out, because (x + i y)^m
        // already carries it. Nothing is divided by the sine, so the poles need no special case.
        for (std::uint32_t l = m; l <= order; ++l) {
            if (l == m + 1) {
                previous = current;
                current = (2.0 * m + 1.0) * d.z * pmm;
            } else if (l > m + 1) {
                const double next = ((2.0 * l - 1.0) * d.z * current - (l + m - 1.0) * previous) / (l - m);
                previous = current;
                current = next;
            }
            // K_lm = sqrt((2l + 1) / (4 pi) x (l - m)! / (l + m)!)
            double ratio = 1.0;
            for (std::uint32_t i = l - m + 1; i <= l + m; ++i) {
                ratio /= static_cast<double>(i);
            }
            const double k = std::sqrt((2.0 * l + 1.0) / (4.0 * pi) * ratio);
            const std::uint64_t centre = std::uint64_t{l} * (l + 1);
            if (m == 0) {
                out[centre] = k * current;
            } else {
                out[centre + m] = std::numbers::sqrt2 * k * current * re;
                out[centre - m] = std::numbers::sqrt2 * k * current * im;
            }
        }
    }
}

// Adds onto `sums`, so the caller zeroes them once and can then project many texels. The layout is
// the four values per coefficient used by the hierarchy's Sh.
void ProjectSourceTexel(const Rgb& radiance, const Vec3& normal, std::uint32_t order, double* sums) {
    std::vector<double> basis(std::size_t{order + 1} * (order + 1));
    ShBasis(normal, order, basis.data());
    for (std::uint32_t l = 0; l <= order; ++l) {
        const double cosine = ClampedCosineCoefficient(l);
        for (std::uint32_t k = l * l; k < (l + 1) * (l + 1); ++k) {
            const double q = cosine * basis[k];
            sums[4 * k] += q * radiance.r;
            sums[4 * k + 1] += q * radiance.g;
            sums[4 * k + 2] += q * radiance.b;
            sums[4 * k + 3] += q;
        }
    }
}

Rgb EvaluateShRadiance(const double* sums, std::uint32_t order, const Vec3& direction) {
    const std::size_t count = std::size_t{order + 1} * (order + 1);
    std::vector<double> basis(count);
    ShBasis(direction, order, basis.data());
    Rgb rgb;
    double weight = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        rgb.r += sums[4 * k] * basis[k];
        rgb.g += sums[4 * k + 1] * basis[k];
        rgb.b += sums[4 * k + 2] * basis[k];
        weight += sums[4 * k + 3] * basis[k];
    }
    // A truncated series can turn zero or negative, notably for directions facing away from the
    // projected normals. The quotient would then be meaningless, so a default colour is returned.
    if (!(weight > 0.0)) {
        return {};
    }
    return {rgb.r / weight, rgb.g / weight, rgb.b / weight};
}

// Uses the true clamped cosine where EvaluateShRadiance uses a truncated series. Texels facing
// away get no weight; cosines 1 and 0.5 with radiances 2 and 4 give (2 + 2) / 1.5, about 2.67.
// Surplus entries in the longer list are ignored.
Rgb ExactFootprintRadiance(const std::vector<Rgb>& radiances, const std::vector<Vec3>& normals, const Vec3& direction) {
    Rgb sum;
    double total = 0.0;
    const std::size_t count = std::min(radiances.size(), normals.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double w = std::max(Dot(normals[i], direction), 0.0);
        sum.r += w * radiances[i].r;
        sum.g += w * radiances[i].g;
        sum.b += w * radiances[i].b;
        total += w;
    }
    if (!(total > 0.0)) {
        return {};
    }
    return {sum.r / total, sum.g / total, sum.b / total};
}

}  // namespace Frelk::Renderer::DiffuseGi

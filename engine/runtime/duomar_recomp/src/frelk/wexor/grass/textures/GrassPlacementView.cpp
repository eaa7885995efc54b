// Placement views: whether a view moved, turned or zoomed enough to refresh.

#include "frelk/wexor/grass/textures/GrassPlacementView.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {

namespace {

using Vector = std::array<double, 3>;

double Length(const Vector& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Elements of one row lie four apart, as in column-major storage. The fourth, m[row + 12], is left
// out, so translation does not affect the comparison.
Vector Row(const std::array<float, 16>& m, int row) {
    return {m[row], m[row + 4], m[row + 8]};
}

}  // namespace

bool GrassPlacementViewNeedsRefresh(const GrassPlacementView& a, const GrassPlacementView& b) {
    if (a.enabled != b.enabled || a.exact[0] != b.exact[0] || a.exact[1] != b.exact[1] || a.exact[2] != b.exact[2]) {
        return true;
    }
    if (a.refreshDistance != b.refreshDistance) {
        return true;
    }
    // Two disabled views with equal exact fields need no refresh, wherever their cameras are.
    if (a.enabled == 0) {
        return false;
    }
    const Vector moved{double{a.cameraPosition[0]} - b.cameraPosition[0],
                       double{a.cameraPosition[1]} - b.cameraPosition[1],
                       double{a.cameraPosition[2]} - b.cameraPosition[2]};
    // With a refresh distance of 10, a move of exactly 5 is tolerated and 5.1 refreshes.
    if (Length(moved) > 0.5 * a.refreshDistance) {
        return true;
    }
    // Dividing by the length of row 3 cancels a common factor on the whole matrix; the floor
    // prevents division by zero.
    const double scaleA = std::max(Length(Row(a.viewProjection, 3)), 1e-12);
    const double scaleB = std::max(Length(Row(b.viewProjection, 3)), 1e-12);
    for (const int row : {0, 1, 3}) {
        const Vector va = Row(a.viewProjection, row);
        const Vector vb = Row(b.viewProjection, row);
        const double la = Length(va);
        const double lb = Length(vb);
        if (la * lb > 1e-12) {
            const double cosine = (va[0] * vb[0] + va[1] * vb[1] + va[2] * vb[2]) / (la * lb);
            // A cosine of 0.995 is a turn of about 5.7 degrees.
            if (cosine < 0.995) {
                return true;
            }
        }
        const double ra = la / scaleA;
        const double rb = lb / scaleB;
        // Zoom check: ratios of 1.00 and 1.03 differ by 0.03, above the limit of 0.0206, and
        // refresh.
        if (std::fabs(ra - rb) > 0.02 * std::max(ra, rb)) {
            return true;
        }
    }
    return false;
}

}  // namespace Frelk::Wexor

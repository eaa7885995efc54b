/*
 * Checks the limits of the cell hierarchy and counts the cells that all its levels need together.
 */
#include "frelk/wexor/gi/HierarchySettings.h"

#include <cmath>

namespace Frelk::Renderer::DiffuseGi {

const char* ValidateHierarchySettings(const HierarchySettings& settings) {
    if (settings.Levels < 2 || settings.Levels > 8) {
        return "hierarchy levels outside [2, 8]";
    }
    // The isfinite test comes first, so NaN never reaches the comparison.
    if (!std::isfinite(settings.PlaneTolerance) || settings.PlaneTolerance < 0.0) {
        return "plane tolerance must be finite and >= 0";
    }
    // Written so that NaN fails.
    if (!(std::fabs(settings.NormalCosine) <= 1.0)) {
        return "normal cosine outside [-1, 1]";
    }
    if (settings.ShOrder > 2) {
        return "SH order above 2";
    }
    return "";
}

std::uint64_t HierarchyCellCount(std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
    std::uint64_t total = 0;
    for (std::uint32_t l = 0; l < levels && l < 64; ++l) {
        const std::uint64_t size = std::uint64_t{1} << l;
        // Rounds up, so a partly covered edge cell still counts. A 5 x 3 view with 3 levels needs
        // 15 + 6 + 2 = 23 cells; size being 64-bit keeps the additions from wrapping.
        total += ((width + size - 1) / size) * ((height + size - 1) / size);
    }
    return total;
}

}  // namespace Frelk::Renderer::DiffuseGi

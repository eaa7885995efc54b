/*
 * Flattens guide tables and guide state into float arrays, one fixed-size block per region. The
 * strides and the order inside a block match the offsets with which the guide update and gather
 * shaders index their buffers, so a change here must be made there too.
 */
#include "frelk/wexor/gi/GuideTable.h"

#include <cstddef>

namespace Frelk::Renderer::DiffuseGi {

std::vector<float> PackGuideTable(const GuideTable& table) {
    const std::size_t regions = std::size_t{table.RegionsAcross} * table.RegionsDown;
    const std::size_t bins = table.Bins;
    std::vector<float> packed;
    // With 4 bins a block is 9 floats: 5 CDF values, then 4 densities. Region 2 therefore starts
    // at float 18.
    packed.reserve(regions * (2 * bins + 1));
    for (std::size_t r = 0; r < regions; ++r) {
        // Missing values read as 0 rather than past the vectors' ends.
        for (std::size_t i = 0; i <= bins; ++i) {
            const std::size_t at = r * (bins + 1) + i;
            packed.push_back(at < table.Cdf.size() ? static_cast<float>(table.Cdf[at]) : 0.0f);
        }
        for (std::size_t i = 0; i < bins; ++i) {
            const std::size_t at = r * bins + i;
            packed.push_back(at < table.Densities.size() ? static_cast<float>(table.Densities[at]) : 0.0f);
        }
    }
    return packed;
}

// Each block is the region's bins followed by its valid flag as 1 or 0. The length of Valid sets
// the region count, and bins absent from Memory become 0.
std::vector<float> PackGuideState(const GuideField& field) {
    const std::size_t regions = field.Valid.size();
    const std::size_t bins = field.Bins;
    std::vector<float> packed;
    packed.reserve(regions * (bins + 1));
    for (std::size_t r = 0; r < regions; ++r) {
        for (std::size_t i = 0; i < bins; ++i) {
            const std::size_t at = r * bins + i;
            packed.push_back(at < field.Memory.size() ? static_cast<float>(field.Memory[at]) : 0.0f);
        }
        packed.push_back(field.Valid[r] != 0 ? 1.0f : 0.0f);
    }
    return packed;
}

}  // namespace Frelk::Renderer::DiffuseGi

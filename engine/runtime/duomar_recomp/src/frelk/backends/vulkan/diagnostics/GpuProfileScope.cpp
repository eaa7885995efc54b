// The names of the profiler's scopes, indexed by scope value.

#include "frelk/backends/vulkan/diagnostics/GpuProfileScope.h"

#include <array>

namespace Frelk::Wexor {
namespace {

// Pairs each profiler scope with its name and the label for the point after it, looked up by the
// scope's numeric value.
struct ScopeNames {
    const char* name;
    const char* after;
};

// The rows must follow the order of the scope values. A surplus row does not compile, but a
// lacking one leaves null names at the end, and a misplaced one mislabels its scope.
constexpr std::array<ScopeNames, kGpuProfileScopeCount> kNames{{
    {"frame", "after frame"},
    {"native_pica", "after native_pica"},
    {"toon_raster", "after toon_raster"},
    {"grass", "after grass"},
    {"ambient_occlusion", "after ambient_occlusion"},
    {"depth_preparation", "after depth_preparation"},
    {"reflection", "after reflection"},
    {"motion_vectors", "after motion_vectors"},
    {"scene_composite", "after scene_composite"},
    {"anti_aliasing", "after anti_aliasing"},
    {"upscaler", "after upscaler"},
    {"display_transfer", "after display_transfer"},
    {"scanout", "after scanout"},
    {"overlay", "after overlay"},
    {"global_illumination", "after global_illumination"},
    {"grass_compaction", "after grass_compaction"},
    {"grass_blades", "after grass_blades"},
    {"grass_shadows", "after grass_shadows"},
    {"grass_lighting", "after grass_lighting"},
}};

}  // namespace

// Gives null for a value outside the table; the conversion to an unsigned index makes a negative
// value fail the same test.
const char* GpuProfileScopeName(GpuProfileScope scope) {
    const auto index = static_cast<std::size_t>(scope);
    return index < kNames.size() ? kNames[index].name : nullptr;
}

const char* GpuProfileScopeAfterName(GpuProfileScope scope) {
    const auto index = static_cast<std::size_t>(scope);
    return index < kNames.size() ? kNames[index].after : nullptr;
}

}  // namespace Frelk::Wexor

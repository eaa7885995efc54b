// The one table from scope numbers to the fields of the timings record.

#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuTimings.h"

#include <array>

namespace Frelk {
namespace {

using Member = std::optional<double> WexorVulkanGpuTimings::*;

// Indexed by scope value.
constexpr std::array<Member, Wexor::kGpuProfileScopeCount> kFields{
    &WexorVulkanGpuTimings::frame,
    &WexorVulkanGpuTimings::nativePica,
    &WexorVulkanGpuTimings::toonRaster,
    &WexorVulkanGpuTimings::grass,
    &WexorVulkanGpuTimings::ambientOcclusion,
    &WexorVulkanGpuTimings::depthPreparation,
    &WexorVulkanGpuTimings::reflection,
    &WexorVulkanGpuTimings::motionVectors,
    &WexorVulkanGpuTimings::sceneComposite,
    &WexorVulkanGpuTimings::antiAliasing,
    &WexorVulkanGpuTimings::upscaler,
    &WexorVulkanGpuTimings::displayTransfer,
    &WexorVulkanGpuTimings::scanout,
    &WexorVulkanGpuTimings::overlay,
    &WexorVulkanGpuTimings::globalIllumination,
    &WexorVulkanGpuTimings::grassCompaction,
    &WexorVulkanGpuTimings::grassBlades,
    &WexorVulkanGpuTimings::grassShadows,
    &WexorVulkanGpuTimings::grassLighting,
};

}  // namespace

// The scope is used as an index without a check, so it must be below kGpuProfileScopeCount, as in
// the profiler's read loop. The table must follow the order of the scope values: a swapped pair
// would still compile and store one stage's time under another, and a missing entry would leave a
// null member pointer at the end.
std::optional<double>& WexorVulkanGpuTimings::Field(Wexor::GpuProfileScope scope) {
    return this->*kFields[static_cast<std::size_t>(scope)];
}

// Shares the table with the writing form, so both reach the same field for a scope.
const std::optional<double>& WexorVulkanGpuTimings::Field(Wexor::GpuProfileScope scope) const {
    return this->*kFields[static_cast<std::size_t>(scope)];
}

}  // namespace Frelk

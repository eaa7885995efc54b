#pragma once
// The GPU milliseconds of one finished frame, one optional value per profiler scope: a scope the frame
// did not measure, or whose results were not ready when they were read, has no value. The fields keep
// the order the diagnostics record writes them in, which is not the scope numbering; Field maps a scope
// to its field through one table.
#include <optional>

#include "frelk/backends/vulkan/diagnostics/GpuProfileScope.h"

namespace Frelk {

struct WexorVulkanGpuTimings {
    std::optional<double> frame;
    std::optional<double> nativePica;
    std::optional<double> toonRaster;
    std::optional<double> grass;
    std::optional<double> grassCompaction;
    std::optional<double> grassBlades;
    std::optional<double> grassShadows;
    std::optional<double> grassLighting;
    std::optional<double> ambientOcclusion;
    std::optional<double> depthPreparation;
    std::optional<double> reflection;
    std::optional<double> globalIllumination;
    std::optional<double> motionVectors;
    std::optional<double> sceneComposite;
    std::optional<double> antiAliasing;
    std::optional<double> upscaler;
    std::optional<double> displayTransfer;
    std::optional<double> scanout;
    std::optional<double> overlay;

    // The scope's field; the scope must be at most 18.
    std::optional<double>& Field(Wexor::GpuProfileScope scope);
    const std::optional<double>& Field(Wexor::GpuProfileScope scope) const;
};

}  // namespace Frelk

#pragma once

// What the native PICA draw path did on the CPU for one draw, for the renderer diagnostics: the time of
// each phase in milliseconds from the previous mark, the shader and pipeline cache outcomes, the geometry
// registry's outcome, and the geometry bytes it copied for the GPU with the placements it used.

#include <cstdint>

#include "frelk/backends/vulkan/diagnostics/WexorVulkanFrameDiagnostics.h"

namespace Frelk {

struct NativePicaDrawCpuPhases {
    double texturesMs = 0.0;  // textures, lighting table and the relief unit
    double shaderResolutionMs = 0.0;
    double programPreparationMs = 0.0;
    double scenePublicationMs = 0.0;
    double renderTargetMs = 0.0;
    double anchorsMs = 0.0;
    double anchorShadowsMs = 0.0;  // the second duration the before-draw anchors report
    double reflectionEnvironmentMs = 0.0;
    double temporalHistoryMs = 0.0;
    double pipelineSelectionMs = 0.0;
    double geometryMs = 0.0;
    double descriptorMs = 0.0;
    double recordingMs = 0.0;
    double totalMs = 0.0;
    bool shaderCacheHit = false;
    std::uint64_t vertexShaderBytes = 0;
    std::uint64_t fragmentShaderBytes = 0;
    bool pipelineCountChanged = false;
    bool geometryReused = false;
    bool geometryUploaded = false;
    bool geometryPacked = false;
    bool geometryPersistent = false;
    std::uint32_t geometryPreparedBytes = 0;  // limited to 0xFFFFFFFF
    std::uint64_t persistentUploadBytes = 0;
    std::uint64_t transientUploadBytes = 0;
    bool persistentPlacementUsed = false;
    bool transientPlacementUsed = false;
};

// The draw's phases as the diagnostics frame record sums them: one draw, each phase under the field that
// names its work, the cache and registry outcomes as a hit or a miss.
WexorVulkanNativePicaCpuTimings ToNativePicaCpuTimings(const NativePicaDrawCpuPhases& phases);

}  // namespace Frelk

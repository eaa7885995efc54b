#pragma once
// The complete tuning of the diffuse GI pass: the gather, hierarchy, temporal and filter records and the
// upsample and output members, with the pass's own defaults, the queries the planning reads, the settings
// validation the runtime pass applies and the fingerprint that tells the temporal stage that the light
// transport changed. Validation returns a static text, empty when accepted, else the first failing check's
// message; nothing here throws.
#include <cstdint>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/GatherSettings.h"
#include "frelk/wexor/gi/HierarchySettings.h"
#include "frelk/wexor/gi/temporal/FilterSettings.h"
#include "frelk/wexor/gi/temporal/TemporalSettings.h"

namespace Frelk::Renderer::DiffuseGi {

struct PassSettings {
    GatherSettings gather;
    HierarchySettings hierarchy;
    TemporalSettings temporal;
    FilterSettings filter;
    double upsamplePlaneSine = 0.05;
    double upsamplePlaneDepth = 0.001;  // relative
    double upsampleNormalCos = 0.9;
    bool upsampleShadingNormals = false;
    double upsampleHardEdgeRatio = 0.5;  // read with shading normals only
    double outputLimit = 65504.0;        // the largest finite half-precision value
};

// The pass's tuning: one section per pixel and frame over an M4 radial schedule with a tiled rotation
// sequence, a five-level hierarchy with mean cells from footprint level 4, and no SH sums. A value-initialised
// record differs (eight sections, every texel, SH order 2) and fails validation.
PassSettings DefaultPassSettings();

// The frame builds the depth hierarchy: a sampled schedule that uses footprints or cell radiance.
bool PassUsesHierarchy(const PassSettings& settings);
// Any of the gather, temporal, filter and upsample shading-normal switches is on.
bool PassUsesShadingNormals(const PassSettings& settings);
void SetPassShadingNormals(PassSettings& settings, bool on);

const char* ValidatePassSettings(const PassSettings& settings);

// FNV-1a-64 over the settings that shape the gathered light, then the normal source. Sampling threads, the
// sequence frame and every temporal, filter, upsample and output setting are left out, so changing them
// keeps the history.
std::uint64_t PassTransportKey(const PassSettings& settings, GeometricNormalSource normalSource);

}  // namespace Frelk::Renderer::DiffuseGi

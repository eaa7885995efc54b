#pragma once
// The reference gather of a receiver pixel and of a whole viewport: every section of the pixel set up,
// its candidates built and accumulated, and the sections averaged into the indirect light J and the
// visibility A, with a confidence and the event counters. The image gather runs on 1 to 16 worker threads
// over interleaved rows. Callers validate the input, the settings and the acceleration first; nothing
// here validates anything.
#include <cstdint>
#include <vector>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/GatherSettings.h"
#include "frelk/wexor/gi/SectorModel.h"
#include "frelk/wexor/gi/reference/GatherAcceleration.h"
#include "frelk/wexor/gi/reference/PreparedGeometry.h"

namespace Frelk::Renderer::DiffuseGi {

// The defaults are the result of a pixel that is not gathered (sky, unavailable, no normal, or a section
// without a usable screen direction).
struct PixelGather {
    bool Valid = false;
    Rgb Indirect;             // J: the mean over sections of inverse density x radiance sum
    double Visibility = 1.0;  // A: the mean over sections of the weighted open weight
    double VisibilityClamped = 1.0;
    double Confidence = 0.0;  // the counters' Valid over their Scheduled, 0 when nothing was scheduled
    std::uint64_t OccupiedSectors = 0;
    GatherCounters Counters;
};

PixelGather GatherPixel(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x, std::uint32_t y,
                        const GatherSettings& settings);
// A non-null Records is resized to Sections reset records and receives this pixel's records.
PixelGather GatherPixel(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x, std::uint32_t y,
                        const GatherSettings& settings, const GatherAcceleration& acceleration);

// One result per viewport pixel, index y x ViewportWidth + x. A non-null Records is resized to pixels x
// Sections records, pixel (x, y) owning those from (y x ViewportWidth + x) x Sections. When a worker thread
// cannot be started the started ones are joined and the std::system_error leaves the call.
std::vector<PixelGather> GatherImage(const GatherInput& input, const GatherSettings& settings);
std::vector<PixelGather> GatherImage(const GatherInput& input, const GatherSettings& settings,
                                     const GatherAcceleration& acceleration);
// The same computed in float throughout, always by the centre rule (the kernels' precision and rule).
std::vector<PixelGather> GatherImageF32(const GatherInput& input, const GatherSettings& settings);
std::vector<PixelGather> GatherImageF32(const GatherInput& input, const GatherSettings& settings,
                                        const GatherAcceleration& acceleration);

// The worker threads an image gather runs: Threads, 0 read as 1, at most 16.
std::uint32_t GatherWorkerCount(const GatherSettings& settings);
// The rows worker w of `workers` gathers over a viewport of `height` rows: w, w + workers, ...
std::vector<std::uint32_t> GatherWorkerRows(std::uint32_t worker, std::uint32_t workers, std::uint32_t height);

}  // namespace Frelk::Renderer::DiffuseGi

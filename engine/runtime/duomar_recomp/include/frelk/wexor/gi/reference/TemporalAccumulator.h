#pragma once
// The reference statement of the diffuse GI temporal stage: the temporal kernel's algorithm step by step in
// double or single precision on 1 to 16 worker threads over interleaved rows, with the pass's reset
// decision and parameter block, two alternating history buffers like the pass's history A and B, and per
// pixel the diagnostics the kernel does not write. Nothing in the running system calls it.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "frelk/wexor/gi/SectorModel.h"
#include "frelk/wexor/gi/reference/DepthHierarchy.h"
#include "frelk/wexor/gi/reference/TemporalFrame.h"
#include "frelk/wexor/gi/temporal/TemporalParams.h"
#include "frelk/wexor/gi/temporal/TemporalSettings.h"

namespace Frelk::Renderer::DiffuseGi {

// The defaults are those of a pixel without a surface.
struct TemporalPixel {
    bool receiver = false;
    bool written = false;  // a history element with data (valid current sample or accepted history)
    Rgb colour;            // accumulated J
    double a = 1.0;
    double varianceJ = 0.0;  // as the kernel's variance output
    double varianceA = 0.0;
    double alphaJ = 1.0;  // blend weights
    double alphaA = 1.0;
    double samplesJ = 0.0;  // N
    double samplesA = 0.0;  // NA
    double changeJ = 0.0;   // zJ
    double changeA = 0.0;   // zA
    bool historyAccepted = false;
    bool responsive = false;  // the change test raised J's weight above its base
    bool moving = false;
    double confidence = 0.0;  // of the written element
    bool currentValid = false;
    Rgb current;  // the current J sample, reconstructed or raw
    double currentA = 1.0;
    // q in pixels; NaN on reset frames.
    std::array<double, 2> reprojected = {std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::quiet_NaN()};
    // floor(q - 0.5) per axis; 0 when no lookup was made or either value reaches 1e9 in magnitude.
    std::array<std::int32_t, 2> tapOrigin = {};
    // Bit 2 row + column per accepted bilinear tap, counted from tapOrigin.
    std::uint32_t tapMask = 0;
};

struct TemporalResult {
    std::uint32_t reasons = 0;  // TemporalResetReason bits
    std::vector<TemporalPixel> pixels;
    std::uint64_t receivers = 0;
    std::uint64_t accepted = 0;
    std::uint64_t rejected = 0;
    std::uint64_t moving = 0;
    std::uint64_t responsive = 0;
    std::uint64_t currentInvalid = 0;
};

// Move-only; a moved-from accumulator may only be destroyed or assigned to. Process must not run
// concurrently on one object.
class TemporalAccumulator {
public:
    explicit TemporalAccumulator(Precision precision);
    TemporalAccumulator(TemporalAccumulator&&) noexcept;
    TemporalAccumulator& operator=(TemporalAccumulator&&) noexcept;
    TemporalAccumulator(const TemporalAccumulator&) = delete;
    TemporalAccumulator& operator=(const TemporalAccumulator&) = delete;
    ~TemporalAccumulator();

    // One frame. An invalid frame or settings give reasons 0, no pixels and zero counters and change
    // nothing; ValidateTemporalFrame and ValidateTemporalSettings say why. A worker thread that cannot be
    // started ends the call with its std::system_error, and nothing is committed.
    TemporalResult Process(const TemporalFrame& frame, const TemporalSettings& settings);
    // The next frame resets with HistoryInvalidated.
    void Invalidate();
    bool HasHistory() const;
    // The parameter block of the last processed frame, as the pass's frame plan builds it.
    const TemporalParams& LastShaderParams() const;
    // The latest history, 16 values per pixel (a, b, c, d, each x y z w), widened value by value in single
    // precision; empty before the first frame.
    std::vector<double> History() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Renderer::DiffuseGi

#pragma once
// What the diffuse GI pass remembers about the frame whose history buffer it holds, and the per-frame
// decision whether that history may be used. Prepare only reads the state; Commit records the frame the
// kernel just wrote; Invalidate forces exactly one reset at the next Prepare.
#include <array>
#include <cstdint>

#include "frelk/wexor/gi/temporal/TemporalFrameState.h"
#include "frelk/wexor/gi/temporal/TemporalSettings.h"

namespace Frelk::Renderer::DiffuseGi {

// Bits of TemporalHistoryState::Plan::reasons; the pass statistics count them.
enum TemporalResetReason : std::uint32_t {
    NoHistory = 1,            // nothing committed yet
    FrameReset = 2,           // the frame's resetHistory
    ViewChanged = 4,          // viewId differs
    ExtentChanged = 8,        // width or height differs
    HistoryInvalidated = 16,  // the frame's invalidateHistory, or Invalidate since the last commit
    TransportChanged = 32,    // transportKey differs
    ExposureChanged = 64,     // unusable exposure ratio, or any change while exposureReset is 1
    TemporalDisabled = 128,   // the settings switch accumulation off
};

struct TemporalHistoryState {
    struct Plan {
        std::uint32_t reasons = 0;
        bool reset = false;
        double exposureRatio = 1.0;  // current over stored pre-exposure; 1 on reset
        std::array<double, 3> previousViewX = {};
        std::array<double, 3> previousViewY = {};
        std::array<double, 2> previousJitter = {};  // the stored jitter, also on reset
    };

    bool valid = false;
    bool invalidated = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t viewId = 0;
    std::uint64_t transportKey = 0;
    double preExposure = 1.0;
    std::array<double, 3> viewX = {};
    std::array<double, 3> viewY = {};
    std::array<double, 2> jitter = {};

    // Without history (reason NoHistory) the view, extent, transport and exposure comparisons are not made.
    Plan Prepare(const TemporalFrameState& frame, const TemporalSettings& settings) const;
    void Commit(const TemporalFrameState& frame);
    void Invalidate() { invalidated = true; }
};

}  // namespace Frelk::Renderer::DiffuseGi

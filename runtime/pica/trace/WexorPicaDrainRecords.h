#pragma once

// The extended-diagnostics records of drained PICA work: one JSON object per draw (its decoded state, the
// raw registers of its output maps and combiner stages, and what its plan carries) and per display
// transfer, as the run's diagnostics list them.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace WexorNativeGame {

struct WexorPicaDisplayTransferSubmission;
struct WexorPicaDrawSubmission;
struct WexorPicaVulkanDrawPlan;

// How the single-screen backdrop suppression judged a draw.
struct WexorPicaDrawRecordFlags {
    bool suppressed = false;
    bool samplesBackdrop = false;
    bool canvasInitialisation = false;
};

nlohmann::json BuildWexorPicaDrawRecord(std::uint32_t guestFrame, const WexorPicaDrawSubmission& draw,
                                        const WexorPicaVulkanDrawPlan& plan, const WexorPicaDrawRecordFlags& flags);
nlohmann::json BuildWexorPicaTransferRecord(const WexorPicaDisplayTransferSubmission& transfer, bool selectedForTop,
                                            bool suppressionActive);

}  // namespace WexorNativeGame

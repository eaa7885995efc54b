#pragma once

// The pacing choice of the presentation, derived every host frame from the graphics settings' frame-rate
// mode: the host's target presentation rate, whether the realtime pacer holds frames to it, and the frame
// composition part that the renderer's visual sample cadence follows. Original30 and every unknown mode
// present at 30 Hz (the mode is then stored as 0), Interpolated2x at 60, Interpolated3x at 90, Uncapped
// without a fixed rate.

#include <cstdint>

#include "game/timing/NativeFrameRateContract.h"
#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk::Wexor {

struct PresentationPacingPolicy {
    std::uint32_t presentationRate = 30;
    bool paced = true;
    // The frame composition part.
    std::uint8_t frameRateMode = 0;
    std::uint32_t simulationRate = 30;
    std::uint32_t compositionRate = 30;
    std::uint8_t sampleMultiplier = 1;
    bool compositionPaced = true;
};

PresentationPacingPolicy ResolvePresentationPacingPolicy(std::uint8_t frameRateMode);

// The fields a change is detected by: the rate, the paced flag, the mode and the sample multiplier.
bool PresentationPacingPolicyChanged(const PresentationPacingPolicy& before, const PresentationPacingPolicy& after);

}  // namespace Frelk::Wexor

namespace WexorNativeGame {

// The composition policy the renderer uses: the pacing policy's composition part at the contract's
// simulation rate, and without interpolation (mode 0, one sample per step) when the contract forbids it.
Frelk::RendererDuomar::PicaFrameCompositionPolicy ResolveNativeFrameCompositionPolicy(
    const Frelk::Wexor::PresentationPacingPolicy& policy, const NativeFrameRateContract& contract);

}  // namespace WexorNativeGame

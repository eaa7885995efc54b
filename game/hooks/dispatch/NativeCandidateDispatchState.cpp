/*
 * Turns the dispatch counters into run-summary values and puts the multi-visit hook phases back to
 * idle after a state load. Both work on the same NativeCandidateDispatchState, but the reset
 * leaves the counters alone, so a summary spans loads.
 */
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"

namespace WexorA32Window {

namespace {

// The sums cover one call in 64.
double EstimatedSeconds(std::uint64_t sampledNanoseconds) {
    // Multiplies by 64 to stand for the calls not timed, then converts nanoseconds to seconds:
    // 1,000,000 sampled ns give 0.064 s. It must match the mask in DrawSample.
    return static_cast<double>(sampledNanoseconds) * 64.0 * 1e-9;
}

}  // namespace

std::array<NativeDispatchSummaryValue, 16> NativeCandidateDispatchSummary(const NativeCandidateDispatchState& state) {
    return {{
        {"candidate_calls", state.candidateCalls},
        {"candidate_samples", state.candidateSamples},
        {"typed_gameplay_samples", state.typedGameplaySamples},
        {"typed_gameplay_estimated_seconds", EstimatedSeconds(state.typedGameplayNanoseconds)},
        {"compiled_samples", state.compiledSamples},
        {"compiled_estimated_seconds", EstimatedSeconds(state.compiledNanoseconds)},
        {"true_aot_samples", state.trueAotSamples},
        {"true_aot_estimated_seconds", EstimatedSeconds(state.trueAotNanoseconds)},
        {"unhandled_samples", state.unhandledSamples},
        {"unhandled_estimated_seconds", EstimatedSeconds(state.unhandledNanoseconds)},
        {"topscreen_source_port_calls", state.sourcePortCalls},
        {"topscreen_title_logo_fade_hold_calls", state.titleLogoFadeHoldCalls},
        {"topscreen_lower_composition_skips", state.lowerCompositionSkips},
        {"topscreen_camera_normal1_calls", state.cameraNormal1Calls},
        {"topscreen_camera_update_calls", state.cameraUpdateCalls},
        {"topscreen_camera_active_calls", state.cameraActiveCalls},
    }};
}

// A phase other than 0 means a hook is waiting for its block's next visit. The loaded game is not
// in that sequence, so a kept phase would resume it with registers saved before the load.
void ResetNativeCandidateDispatchAfterStateLoad(NativeCandidateDispatchState& state) {
    state.gameOverPhase = 0;
    state.gameOverSavedArgs = {};
    state.gameOverSavedLr = 0;
    state.rendererVisibilityRoute = {};
    state.viewportDrawPhase = 0;
    state.savedViewportR0 = 0;
    state.overlayViewportDrawPhase = 0;
    state.touchCoordinateUpdatePhase = 0;
    state.pauseControllerDrawPhase = 0;
    state.alternateRendererPair = {};
}

}  // namespace WexorA32Window

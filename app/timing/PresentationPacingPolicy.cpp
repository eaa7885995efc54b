/*
 * Translates the frame-rate mode into a pacing policy and then into the renderer's composition
 * policy. The defaults of the policy struct describe mode 0, and the switch overrides what
 * differs. The second step may still drop interpolation, depending on the frame-rate contract.
 */
#include "app/timing/PresentationPacingPolicy.h"

namespace Frelk::Wexor {

PresentationPacingPolicy ResolvePresentationPacingPolicy(std::uint8_t frameRateMode) {
    PresentationPacingPolicy policy;
    switch (frameRateMode) {
        case 1:
            policy.presentationRate = 60;
            policy.sampleMultiplier = 2;
            break;
        case 2:
            policy.presentationRate = 90;
            policy.sampleMultiplier = 3;
            break;
        case 3:
            policy.presentationRate = 0;
            policy.paced = false;
            policy.sampleMultiplier = 0;
            break;
        default:
            // Overwriting the parameter makes modes 7 and 9 give equal policies, so switching
            // between them is no change.
            frameRateMode = 0;
            break;
    }
    // Copied after the switch so that the composition fields follow the values chosen there.
    policy.frameRateMode = frameRateMode;
    policy.compositionRate = policy.presentationRate;
    policy.compositionPaced = policy.paced;
    return policy;
}

bool PresentationPacingPolicyChanged(const PresentationPacingPolicy& before, const PresentationPacingPolicy& after) {
    // The composition rate and paced flag are copies of compared fields, and the resolver never
    // alters the simulation rate.
    return before.presentationRate != after.presentationRate || before.paced != after.paced ||
           before.frameRateMode != after.frameRateMode || before.sampleMultiplier != after.sampleMultiplier;
}

}  // namespace Frelk::Wexor

namespace WexorNativeGame {

Frelk::RendererDuomar::PicaFrameCompositionPolicy ResolveNativeFrameCompositionPolicy(
    const Frelk::Wexor::PresentationPacingPolicy& policy, const NativeFrameRateContract& contract) {
    Frelk::RendererDuomar::PicaFrameCompositionPolicy composition;
    composition.policyMode = policy.frameRateMode;
    composition.sourceRate = contract.simulation_hz;
    composition.presentationRate = policy.compositionRate;
    composition.multiplier = policy.sampleMultiplier;
    // The presentation rate stays: mode 2 still reports 90, now with a multiplier of 1.
    if (!contract.visual_interpolation_allowed) {
        composition.policyMode = 0;
        composition.multiplier = 1;
    }
    return composition;
}

}  // namespace WexorNativeGame

// The temporal sample of a presented image: how the window session builds it and when consumers may rely
// on it.

#include "frelk/interfaces/NativeFrameTemporalSample.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Frelk::RendererDuomar {

namespace {

// Modes 0, 1 and 2 present one, two and three images per source frame; other modes accept any multiplier.
std::optional<std::uint8_t> MultiplierOfMode(std::uint8_t mode) {
    // The result is the exact multiplier a mode demands; an empty result leaves the choice to the
    // policy, so Available() applies a looser test to those samples.
    switch (mode) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 3;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Consumers may use the other fields only when this returns true. The previous source, the kind
// and the presentation rate play no part in the answer.
bool PicaFrameTemporalSample::Available() const {
    if (schema != 1 || sourceRate == 0 || continuityEpoch == 0 || currentSource == 0) {
        return false;
    }
    if (!std::isfinite(alpha) || alpha < 0.0f || alpha > 1.0f) {
        return false;
    }
    if (!std::isfinite(presentationInterval) || !(presentationInterval > 0.0f)) {
        return false;
    }
    const std::optional<std::uint8_t> required = MultiplierOfMode(policyMode);
    if (required.has_value() && multiplier != *required) {
        return false;
    }
    // Modes above 2 may leave the multiplier at 0, which gives no range for an ordinal; without
    // this exit the last test would refuse every such sample.
    if (!required.has_value() && multiplier == 0) {
        return true;
    }
    return ordinal < multiplier;
}

}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {

using Frelk::RendererDuomar::PicaFrameTemporalSample;
using Frelk::RendererDuomar::PicaFrameTemporalSampleKind;

PicaFrameTemporalSample BuildNativeFrameTemporalSample(const Frelk::RendererDuomar::PicaFrameCompositionPolicy& policy,
                                                       PicaFrameTemporalSampleKind kind, std::uint64_t previousSource,
                                                       std::uint64_t currentSource, std::uint64_t continuityEpoch,
                                                       float alpha, float measuredInterval) {
    PicaFrameTemporalSample sample;
    sample.schema = 1;
    sample.policyMode = policy.policyMode;
    sample.kind = kind;
    sample.previousSource = previousSource;
    sample.currentSource = currentSource;
    sample.continuityEpoch = continuityEpoch;
    sample.sourceRate = policy.sourceRate;
    sample.presentationRate = policy.presentationRate;
    sample.multiplier = policy.multiplier;

    // The finite test comes before the clamp because clamp hands NaN through, and converting NaN
    // to the integer ordinal below is undefined.
    sample.alpha = std::clamp(std::isfinite(alpha) ? alpha : 1.0f, 0.0f, 1.0f);
    // An interpolated sample at exactly 0 or 1 coincides with an end of the range and is not
    // marked synthetic.
    sample.synthetic = kind == PicaFrameTemporalSampleKind::Interpolated && sample.alpha > 0.0f && sample.alpha < 1.0f;
    sample.historyReset = kind == PicaFrameTemporalSampleKind::HistoryReset;

    if (sample.multiplier != 0) {
        // Single precision on purpose: 0.5 x 2 must land on ordinal 1, not just below it.
        const float position = std::floor(sample.alpha * static_cast<float>(sample.multiplier) + 0.0001f);
        // Alpha 1 would otherwise give an ordinal equal to the multiplier, which Available()
        // refuses. With multiplier 3, alpha 0.5 gives floor(1.5001) = 1, and alpha 1 gives 3,
        // capped to 2.
        const float last = static_cast<float>(sample.multiplier - 1);
        sample.ordinal = static_cast<std::uint8_t>(std::min(last, position));
    }

    // The policy's rate wins over the measurement: 60 gives about 0.0167 even when a measured
    // interval is supplied.
    if (policy.presentationRate != 0) {
        sample.presentationInterval = 1.0f / static_cast<float>(policy.presentationRate);
    } else if (std::isfinite(measuredInterval) && measuredInterval > 0.0f) {
        sample.presentationInterval = measuredInterval;
    } else {
        sample.presentationInterval = 1.0f / static_cast<float>(policy.sourceRate);
    }
    return sample;
}

}  // namespace Frelk::Wexor

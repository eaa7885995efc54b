// The prepared transition between two visual frames, without matching or interpolation in this build.

#include "runtime/pica/interpolation/WexorPicaPreparedVisualTransition.h"

namespace WexorNativeGame {

namespace {

const WexorPicaVisualTransitionStats kNoStats{};

}  // namespace

struct WexorPicaPreparedVisualTransition::State {
    WexorPicaVisualTransitionStats stats;
    bool ready = false;
};

WexorPicaPreparedVisualTransition::WexorPicaPreparedVisualTransition() : state_(std::make_unique<State>()) {}
WexorPicaPreparedVisualTransition::WexorPicaPreparedVisualTransition(WexorPicaPreparedVisualTransition&&) noexcept =
    default;
WexorPicaPreparedVisualTransition& WexorPicaPreparedVisualTransition::operator=(
    WexorPicaPreparedVisualTransition&&) noexcept = default;
WexorPicaPreparedVisualTransition::~WexorPicaPreparedVisualTransition() = default;

bool WexorPicaPreparedVisualTransition::Prepare(const WexorPicaVisualFrame&, const WexorPicaVisualFrame&,
                                                WexorPicaVisualInterpolationTiming*) {
    Reset();
    return false;
}

bool WexorPicaPreparedVisualTransition::Sample(const WexorPicaVisualFrame&, const WexorPicaVisualFrame&, float,
                                               WexorPicaVisualFrameViewSample&,
                                               WexorPicaVisualInterpolationTiming*) const {
    return false;
}

void WexorPicaPreparedVisualTransition::Reset() {
    if (state_ != nullptr) {
        *state_ = State{};
    }
}

bool WexorPicaPreparedVisualTransition::Ready() const {
    return state_ != nullptr && state_->ready;
}

const WexorPicaVisualTransitionStats& WexorPicaPreparedVisualTransition::Stats() const {
    return state_ != nullptr ? state_->stats : kNoStats;
}

}  // namespace WexorNativeGame

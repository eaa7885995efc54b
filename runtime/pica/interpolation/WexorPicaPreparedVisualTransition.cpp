// The prepared transition between two visual frames: matching, analysis and view sampling.

#include "runtime/pica/interpolation/WexorPicaPreparedVisualTransition.h"

#include <chrono>

namespace WexorNativeGame {

namespace {

// Matches and analyses a pair of frames once, then answers repeated sampling requests from the
// stored result. Prepare clears the old result, obtains the identities of both frames, builds the
// draw matching from them and derives the statistics and flags from that matching. Sample hands
// the stored matching and flags to the sampler, after checking that its two frames are the
// prepared ones by sequence number and draw count. Identities outlive a single pair so that
// consecutive pairs share work, and Reset is what drops them.
const WexorPicaVisualTransitionStats kNoStats{};

using Clock = std::chrono::steady_clock;

std::int64_t NanosecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

}  // namespace

struct WexorPicaPreparedVisualTransition::State {
    VisualDrawMatching matching;
    std::vector<VisualDrawDeltaFlags> deltaFlags;
    WexorPicaVisualTransitionStats stats;
    std::uint64_t previousSequence = 0;
    std::uint64_t currentSequence = 0;
    std::uint64_t previousDrawCount = 0;
    std::uint64_t currentDrawCount = 0;
    bool ready = false;
    // The visual identities of the last current frame, which the next pair usually has as its previous
    // frame: identified by its sequence, draw count and draw storage, which a retained frame keeps.
    std::vector<std::uint64_t> keptIdentities;
    std::uint64_t keptSequence = 0;
    const WexorPicaVulkanDrawPlan* keptDraws = nullptr;
    std::vector<std::uint64_t> previousIdentities;

    // The kept pointer is compared but not read through here, so it may refer to storage that is
    // already gone. The draws' contents are not compared: a frame must not be edited in place
    // under the same sequence, count and storage, or stale identities would be reused.
    bool KeptIdentitiesAre(const WexorPicaVisualFrame& frame) const {
        return keptDraws != nullptr && keptSequence == frame.sequence && keptDraws == frame.draws.data() &&
               keptIdentities.size() == frame.draws.size();
    }
    void ForgetIdentities() {
        keptIdentities.clear();
        keptSequence = 0;
        keptDraws = nullptr;
    }

    // Leaves the kept identities alone, which lets Prepare call this first and still reuse them
    // for its previous frame.
    void Clear() {
        matching = {};
        deltaFlags.clear();  // keeps its allocation for the next pair
        stats = {};
        previousSequence = currentSequence = previousDrawCount = currentDrawCount = 0;
        ready = false;
    }
};

WexorPicaPreparedVisualTransition::WexorPicaPreparedVisualTransition() : state_(std::make_unique<State>()) {}
WexorPicaPreparedVisualTransition::WexorPicaPreparedVisualTransition(WexorPicaPreparedVisualTransition&&) noexcept =
    default;
WexorPicaPreparedVisualTransition& WexorPicaPreparedVisualTransition::operator=(
    WexorPicaPreparedVisualTransition&&) noexcept = default;
WexorPicaPreparedVisualTransition::~WexorPicaPreparedVisualTransition() = default;

bool WexorPicaPreparedVisualTransition::Prepare(const WexorPicaVisualFrame& previous,
                                                const WexorPicaVisualFrame& current,
                                                WexorPicaVisualInterpolationTiming* timing) {
    // The defaulted moves leave their source with a null state_. Prepare makes such an object
    // usable again; the other methods just tolerate the null.
    if (state_ == nullptr) {
        state_ = std::make_unique<State>();
    }
    State& state = *state_;
    state.Clear();
    const Clock::time_point matchingStart = Clock::now();
    // Must run before keptIdentities is overwritten with the current frame's. Preparing (A, B) and
    // then (B, C) computes identities for A, B and C once each, provided B kept its storage; the
    // swap avoids copying them.
    if (state.KeptIdentitiesAre(previous)) {
        state.previousIdentities.swap(state.keptIdentities);
    } else {
        state.previousIdentities = ComputeWexorPicaVisualFrameIdentities(previous);
    }
    state.keptIdentities = ComputeWexorPicaVisualFrameIdentities(current);
    state.keptSequence = current.sequence;
    state.keptDraws = current.draws.data();
    state.matching = BuildVisualDrawMatching(previous, current, &state.previousIdentities, &state.keptIdentities);
    const Clock::time_point analysisStart = Clock::now();
    state.stats = AnalyzeVisualTransitionWithMatching(previous, current, state.matching, &state.deltaFlags);
    // Times are added to what the caller's structure already holds, so one structure can sum
    // several pairs. The matching time includes computing the identities.
    if (timing != nullptr) {
        timing->matchingNanoseconds +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(analysisStart - matchingStart).count();
        timing->analysisNanoseconds += NanosecondsSince(analysisStart);
    }
    state.previousSequence = previous.sequence;
    state.currentSequence = current.sequence;
    state.previousDrawCount = previous.draws.size();
    state.currentDrawCount = current.draws.size();
    // Depends on the current frame alone: an empty previous frame still gives a ready transition.
    state.ready = !current.draws.empty();
    return state.ready;
}

bool WexorPicaPreparedVisualTransition::Sample(const WexorPicaVisualFrame& previous,
                                               const WexorPicaVisualFrame& current, float alpha,
                                               WexorPicaVisualFrameViewSample& sample,
                                               WexorPicaVisualInterpolationTiming* timing) const {
    // The null test comes first because the later terms dereference state_. A refusal leaves both
    // the sample and the timing untouched.
    if (state_ == nullptr || !state_->ready || previous.sequence != state_->previousSequence ||
        current.sequence != state_->currentSequence || previous.draws.size() != state_->previousDrawCount ||
        current.draws.size() != state_->currentDrawCount) {
        return false;
    }
    const Clock::time_point start = Clock::now();
    const bool sampled =
        SampleVisualFrameViewWithMatching(previous, current, alpha, state_->matching, sample, state_->deltaFlags);
    if (timing != nullptr) {
        timing->samplingNanoseconds += NanosecondsSince(start);
    }
    // Can still be false for the prepared pair, when the sampler itself reports failure; its time
    // is counted either way.
    return sampled;
}

// Goes further than Clear: the next Prepare has to compute the identities of both its frames.
void WexorPicaPreparedVisualTransition::Reset() {
    if (state_ != nullptr) {
        state_->Clear();
        state_->ForgetIdentities();
    }
}

bool WexorPicaPreparedVisualTransition::Ready() const {
    return state_ != nullptr && state_->ready;
}

const WexorPicaVisualTransitionStats& WexorPicaPreparedVisualTransition::Stats() const {
    // The reference points into the state, so the next Prepare or Reset changes what it shows.
    // kNoStats has static lifetime, which keeps the reference valid when there is no state.
    return state_ != nullptr ? state_->stats : kNoStats;
}

}  // namespace WexorNativeGame

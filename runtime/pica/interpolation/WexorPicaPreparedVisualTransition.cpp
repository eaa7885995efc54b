// The prepared transition between two visual frames: matching, analysis and view sampling.

#include "runtime/pica/interpolation/WexorPicaPreparedVisualTransition.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/pica/interpolation/PicaCameraTemporalDelta.h"

namespace WexorNativeGame {

namespace {

const WexorPicaVisualTransitionStats kNoStats{};

using Clock = std::chrono::steady_clock;

std::int64_t NanosecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// a + t(b - a) when both are finite; a value that is not finite on either side is not moved.
float Guarded(float a, float b, float t) {
    return std::isfinite(a) && std::isfinite(b) ? a + t * (b - a) : b;
}

// A draw whose program skins its vertices moves with its bones, not with the camera alone.
bool Skinned(const WexorPicaVulkanDrawPlan& plan) {
    const auto& program = plan.vertexShader.temporal_program;
    if (program == nullptr || !program->hook_layout.skeleton.Available()) {
        return false;
    }
    const unsigned enable = program->hook_layout.skeleton.enable_boolean_uniform;
    return enable < 32 && (plan.vertexShader.uniforms.b >> enable & 1u) != 0;
}

// The camera motion of a matched opaque world draw whose two frames share one transform layout.
std::optional<Frelk::RendererDuomar::PicaCameraTemporalDelta> CameraDelta(const WexorPicaVulkanDrawPlan& p,
                                                                          const WexorPicaVulkanDrawPlan& c) {
    const auto& previousProgram = p.vertexShader.temporal_program;
    const auto& currentProgram = c.vertexShader.temporal_program;
    if (previousProgram == nullptr || currentProgram == nullptr || Skinned(p) || Skinned(c) || p.layer != 1 ||
        c.layer != 1 || !(previousProgram->hook_layout.transform == currentProgram->hook_layout.transform)) {
        return std::nullopt;
    }
    return Frelk::RendererDuomar::MeasurePicaRigidViewTemporalDelta(
        currentProgram->hook_layout.transform, p.vertexShader.uniforms.f, c.vertexShader.uniforms.f);
}

bool TransitionDiagnosticsEnabled() {
    static const bool enabled = std::getenv("WEXOR_VISUAL_TRANSITION_DIAGNOSTICS") != nullptr;
    return enabled;
}

bool ViewportDiffers(const WexorPicaDecodedDrawState& p, const WexorPicaDecodedDrawState& c) {
    return p.half_width != c.half_width || p.half_height != c.half_height || p.depth_range != c.depth_range ||
           p.near_plane != c.near_plane;
}

}  // namespace

WexorPicaVisualTransitionStats AnalyzeVisualTransitionWithMatching(const WexorPicaVisualFrame& previous,
                                                                   const WexorPicaVisualFrame& current,
                                                                   const VisualDrawMatching& matching,
                                                                   std::vector<VisualDrawDeltaFlags>* flags) {
    WexorPicaVisualTransitionStats stats;
    stats.previousDraws = previous.draws.size();
    stats.currentDraws = current.draws.size();
    stats.uniqueMatches = matching.uniqueMatches;
    stats.groupMatches = matching.groupMatches;
    stats.structuralMatches = matching.structuralMatches;
    stats.pipelineMatches = matching.pipelineMatches;
    stats.matchedDraws =
        matching.uniqueMatches + matching.groupMatches + matching.structuralMatches + matching.pipelineMatches;
    stats.ambiguousPrevious = matching.ambiguousPrevious;
    stats.ambiguousCurrent = matching.ambiguousCurrent;
    stats.unmatchedPrevious = matching.unmatchedPrevious;
    stats.unmatchedCurrent = matching.unmatchedCurrent;
    const std::uint64_t larger = std::max(stats.previousDraws, stats.currentDraws);
    stats.coverage = larger == 0 ? 0.0 : static_cast<double>(stats.matchedDraws) / static_cast<double>(larger);
    if (flags != nullptr) {
        flags->assign(current.draws.size(), VisualDrawDeltaFlags{});
    }

    std::vector<double> residuals;
    const std::size_t count = std::min(matching.matches.size(), current.draws.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<VisualDrawMatch>& match = matching.matches[i];
        if (!match || match->previousIndex >= previous.draws.size()) {
            continue;
        }
        const WexorPicaVulkanDrawPlan& p = previous.draws[match->previousIndex];
        const WexorPicaVulkanDrawPlan& c = current.draws[i];
        VisualDrawDeltaFlags delta;
        delta.viewport = ViewportDiffers(p.drawState, c.drawState);
        delta.blendColor = p.drawState.blend_constant != c.drawState.blend_constant;
        delta.changed = delta.viewport || delta.blendColor;
        if (flags != nullptr) {
            (*flags)[i] = delta;
        }
        stats.changedDraws += delta.changed;
        // The residual motion of the presented screen's draws decides whether the pair is continuous.
        if (c.drawState.color_physical_address == current.scanout.input_physical_address) {
            ++stats.sceneDraws;
            residuals.push_back(NormalizedVertexUniformDelta(p, c));
            if (const auto camera = CameraDelta(p, c)) {
                ++stats.cameraDraws;
                if (camera->projection > 0.5 || camera->translation > 32.0 || camera->rotation > 0.5) {
                    ++stats.cutDraws;
                }
            }
        }
    }
    if (!residuals.empty()) {
        std::sort(residuals.begin(), residuals.end());
        const std::size_t n = residuals.size();
        stats.medianResidual = residuals[n / 2];
        stats.highResidual = residuals[9 * (n - 1) / 10];
    }
    if (stats.cutDraws > 0 && TransitionDiagnosticsEnabled()) {
        std::fprintf(stderr,
                     "[visual-camera-cut] previous=%llu current=%llu camera_draws=%zu cut_draws=%zu coverage=%.4f "
                     "rejected=%u\n",
                     static_cast<unsigned long long>(previous.sequence),
                     static_cast<unsigned long long>(current.sequence), static_cast<std::size_t>(stats.cameraDraws),
                     static_cast<std::size_t>(stats.cutDraws), stats.coverage,
                     2 * stats.cutDraws >= stats.cameraDraws ? 1u : 0u);
    }
    return stats;
}

bool SampleVisualFrameViewWithMatching(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current,
                                       float t, const VisualDrawMatching& matching,
                                       WexorPicaVisualFrameViewSample& sample,
                                       const std::vector<VisualDrawDeltaFlags>& flags) {
    sample = {};
    sample.scanout = current.scanout;
    sample.memoryFills = current.memoryFills;
    sample.displayTransfers = current.displayTransfers;
    sample.uniqueMatches = matching.uniqueMatches;
    sample.groupMatches = matching.groupMatches;
    sample.structuralMatches = matching.structuralMatches;
    sample.pipelineMatches = matching.pipelineMatches;
    sample.matchedDraws =
        matching.uniqueMatches + matching.groupMatches + matching.structuralMatches + matching.pipelineMatches;
    const float clamped = std::isnan(t) ? 1.0f : std::clamp(t, 0.0f, 1.0f);

    sample.draws.resize(current.draws.size());
    for (std::size_t i = 0; i < current.draws.size(); ++i) {
        const WexorPicaVulkanDrawPlan& c = current.draws[i];
        WexorPicaVisualDrawView& view = sample.draws[i];
        view.plan = &c;
        const bool matched = i < matching.matches.size() && matching.matches[i] &&
                             matching.matches[i]->previousIndex < previous.draws.size();
        if (!matched || i >= flags.size()) {
            continue;
        }
        const WexorPicaVulkanDrawPlan& p = previous.draws[matching.matches[i]->previousIndex];
        const VisualDrawDeltaFlags& delta = flags[i];
        if (delta.viewport) {
            WexorPicaViewportState viewport = WexorPicaViewportOf(c.drawState);
            const WexorPicaViewportState from = WexorPicaViewportOf(p.drawState);
            viewport.half_width = Guarded(from.half_width, viewport.half_width, clamped);
            viewport.half_height = Guarded(from.half_height, viewport.half_height, clamped);
            viewport.depth_scale = Guarded(from.depth_scale, viewport.depth_scale, clamped);
            viewport.depth_offset = Guarded(from.depth_offset, viewport.depth_offset, clamped);
            view.viewport = viewport;
        }
        if (delta.blendColor) {
            std::array<float, 4> blend = c.drawState.blend_constant;
            for (std::size_t k = 0; k < blend.size(); ++k) {
                blend[k] = Guarded(p.drawState.blend_constant[k], blend[k], clamped);
            }
            view.blendColor = blend;
        }
        sample.interpolatedDraws += delta.changed;
    }
    return !current.draws.empty();
}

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

    bool KeptIdentitiesAre(const WexorPicaVisualFrame& frame) const {
        return keptDraws != nullptr && keptSequence == frame.sequence && keptDraws == frame.draws.data() &&
               keptIdentities.size() == frame.draws.size();
    }
    void ForgetIdentities() {
        keptIdentities.clear();
        keptSequence = 0;
        keptDraws = nullptr;
    }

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
    if (state_ == nullptr) {
        state_ = std::make_unique<State>();
    }
    State& state = *state_;
    state.Clear();
    const Clock::time_point matchingStart = Clock::now();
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
    if (timing != nullptr) {
        timing->matchingNanoseconds +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(analysisStart - matchingStart).count();
        timing->analysisNanoseconds += NanosecondsSince(analysisStart);
    }
    state.previousSequence = previous.sequence;
    state.currentSequence = current.sequence;
    state.previousDrawCount = previous.draws.size();
    state.currentDrawCount = current.draws.size();
    state.ready = !current.draws.empty();
    return state.ready;
}

bool WexorPicaPreparedVisualTransition::Sample(const WexorPicaVisualFrame& previous,
                                               const WexorPicaVisualFrame& current, float alpha,
                                               WexorPicaVisualFrameViewSample& sample,
                                               WexorPicaVisualInterpolationTiming* timing) const {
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
    return sampled;
}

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
    return state_ != nullptr ? state_->stats : kNoStats;
}

}  // namespace WexorNativeGame

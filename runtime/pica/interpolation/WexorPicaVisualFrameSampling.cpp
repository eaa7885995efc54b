// View and frame samples between two visual frames.

#include "runtime/pica/interpolation/WexorPicaVisualFrameSampling.h"

#include <chrono>

#include "runtime/pica/interpolation/WexorPicaVisualDrawInterpolation.h"
#include "runtime/pica/interpolation/WexorPicaVisualFactoredPalette.h"

namespace WexorNativeGame {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NanosecondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
}

// Returns null for an unmatched draw, for a match list shorter than the draw list and for a
// previousIndex past the end of the previous frame, so callers handle all three as a draw without
// a past. The pointer leads into previous.draws and holds only as long as that vector is left
// alone.
const WexorPicaVulkanDrawPlan* MatchedPrevious(const WexorPicaVisualFrame& previous, const VisualDrawMatching& matching,
                                               std::size_t i) {
    if (i >= matching.matches.size() || !matching.matches[i] ||
        matching.matches[i]->previousIndex >= previous.draws.size()) {
        return nullptr;
    }
    return &previous.draws[matching.matches[i]->previousIndex];
}

// A template because the view sample and the frame sample are separate types with the same counter
// fields. With 40 unique, 6 group, 3 structural and 1 pipeline match, matchedDraws becomes 50.
template <typename Sample>
void CopyMatchCounters(const VisualDrawMatching& matching, Sample& sample) {
    sample.uniqueMatches = matching.uniqueMatches;
    sample.groupMatches = matching.groupMatches;
    sample.structuralMatches = matching.structuralMatches;
    sample.pipelineMatches = matching.pipelineMatches;
    sample.matchedDraws =
        matching.uniqueMatches + matching.groupMatches + matching.structuralMatches + matching.pipelineMatches;
}

// Each flag adds 0 or 1, and the counters overlap: a draw whose instance and per-vertex values
// both changed adds one to all three, so their sum is not a number of draws.
template <typename Sample>
void CountDelta(const VisualDrawDeltaFlags& delta, Sample& sample) {
    sample.interpolatedDraws += delta.changed;
    sample.instanceVertexDraws += delta.instanceVertices;
    sample.vertexDraws += delta.vertices;
}

// The palettes exist only strictly between the frames: at either end every value is a frame's own.
std::vector<VisualFactoredPalette> PalettesAt(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current,
                                              const VisualDrawMatching& matching, float t) {
    // Written as a negated range so that a NaN fraction also fails it and gives no palettes;
    // testing for t <= 0 or t >= 1 would let NaN through.
    if (!(t > 0.0f && t < 1.0f)) {
        return {};
    }
    return ShareVisualPaletteMotions(previous, current, matching);
}

// Null when no palettes were built, so the callers need no test of their own for t at either end.
// The pointer is into the vector, which has to outlive its use.
const VisualFactoredPalette* PaletteOf(const std::vector<VisualFactoredPalette>& palettes, std::size_t i) {
    return i < palettes.size() ? &palettes[i] : nullptr;
}

// The estimated previous state of an unmatched part of a moving model, moved rigidly to t; nothing when
// the model's motion cannot carry it.
std::optional<WexorPicaVertexUniformState> UnmatchedModelUniforms(const WexorPicaVulkanDrawPlan& c,
                                                                  const VisualFactoredPalette* palette, float t) {
    // All three optionals are dereferenced in the call below, so a missing one has to end the
    // function here.
    if (palette == nullptr || !palette->previousUniforms || !palette->slots || !palette->motion) {
        return std::nullopt;
    }
    // The copy starts as the current draw's whole uniform state and only its f array is handed
    // over to be moved. When the interpolation fails the copy is dropped, and the caller keeps
    // showing the draw with its current uniforms.
    WexorPicaVertexUniformState state = c.vertexShader.uniforms;
    if (!InterpolateWexorPicaFactoredModel(c, *palette->previousUniforms, *palette->slots, &*palette->motion, t,
                                           state.f)) {
        return std::nullopt;
    }
    return state;
}

// Replaces only what the flags name; whatever is not flagged keeps the value the view already
// shows. The vertex values receive t as the caller gave it, everything else the clamped fraction.
void SampleMatchedView(const WexorPicaVulkanDrawPlan& p, const WexorPicaVulkanDrawPlan& c, float t, float clamped,
                       const VisualDrawDeltaFlags& delta, const VisualFactoredPalette* palette,
                       VisualSceneLightInterpolation& cache, WexorPicaVisualDrawView& view) {
    // Result of the vertex uniform step that the light binding step takes as input, so the
    // uniforms have to come first. It stays false when the vertex uniforms did not change.
    bool rigid = false;
    if (delta.vertexUniforms) {
        view.vertexUniforms = c.vertexShader.uniforms.Get();
        rigid = InterpolateVisualVertexUniforms(p, c, clamped, *view.vertexUniforms, palette);
    }
    if (delta.lightBinding) {
        // Unlike the other replacements, this one starts as a fresh binding instead of a copy of
        // the current one; the call below receives both ends and writes into it.
        view.lightBinding.emplace();
        InterpolateVisualLightBinding(p.lightBinding, c.lightBinding, clamped, *view.lightBinding, cache, rigid);
    }
    if (delta.fragmentUniforms) {
        view.fragmentUniforms = c.fragmentShader.uniforms;
        InterpolateVisualFragmentUniforms(p, c, clamped, *view.fragmentUniforms);
    }
    if (delta.viewport) {
        // Serves as both the current end and the result: each of the four fields is read as the
        // target before it is overwritten, and anything else in the state stays the current
        // frame's.
        WexorPicaViewportState viewport = WexorPicaViewportOf(c.drawState);
        const WexorPicaViewportState from = WexorPicaViewportOf(p.drawState);
        viewport.half_width = GuardedWexorPicaInterpolation(from.half_width, viewport.half_width, clamped);
        viewport.half_height = GuardedWexorPicaInterpolation(from.half_height, viewport.half_height, clamped);
        viewport.depth_scale = GuardedWexorPicaInterpolation(from.depth_scale, viewport.depth_scale, clamped);
        viewport.depth_offset = GuardedWexorPicaInterpolation(from.depth_offset, viewport.depth_offset, clamped);
        view.viewport = viewport;
    }
    if (delta.blendColor) {
        std::array<float, 4> blend = c.drawState.blend_constant;
        for (std::size_t k = 0; k < blend.size(); ++k) {
            // On the right, blend[k] still holds the current frame's component, since blend began
            // as a copy of it.
            blend[k] = GuardedWexorPicaInterpolation(p.drawState.blend_constant[k], blend[k], clamped);
        }
        view.blendColor = blend;
    }
    if (delta.instanceVertices || delta.vertices) {
        // One copy serves both input rates. Copying again before the per-vertex pass would throw
        // away the instance values written just before.
        view.vertexBindings = c.vertexBindings;
        if (delta.instanceVertices) {
            InterpolateVertexValues(p, c, t, WexorPicaVertexInputRate::PerInstance, *view.vertexBindings);
        }
        if (delta.vertices) {
            InterpolateVertexValues(p, c, t, WexorPicaVertexInputRate::PerVertex, *view.vertexBindings);
        }
    }
}

}  // namespace

// The flags have to come from an analysis of this same pair with this same matching, because they
// are read by current draw index. The views refer to the plans in current, so that frame has to
// stay in place while the sample is used.
bool SampleVisualFrameViewWithMatching(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current,
                                       float t, const VisualDrawMatching& matching,
                                       WexorPicaVisualFrameViewSample& sample,
                                       const std::vector<VisualDrawDeltaFlags>& flags) {
    sample.scanout = current.scanout;
    sample.memoryFills = current.memoryFills;
    sample.displayTransfers = current.displayTransfers;
    CopyMatchCounters(matching, sample);
    // The loop below only adds to these counters, and a reused sample still carries the counts of
    // its last call.
    sample.interpolatedDraws = sample.instanceVertexDraws = sample.vertexDraws = 0;
    const float clamped = ClampWexorPicaInterpolationFraction(t);
    const std::vector<VisualFactoredPalette> palettes = PalettesAt(previous, current, matching, clamped);
    // One cache is passed along all matched draws of this sample. Being local, it carries nothing
    // over to another t or another pair of frames.
    VisualSceneLightInterpolation cache;

    // The views of the last sample are reused and emptied, with the blocks their large replacements hold:
    // sampling the same pair again allocates none of them.
    sample.draws.resize(current.draws.size());
    for (std::size_t i = 0; i < current.draws.size(); ++i) {
        const WexorPicaVulkanDrawPlan& c = current.draws[i];
        WexorPicaVisualDrawView& view = sample.draws[i];
        // Has to run before any replacement and before either early continue, so that a skipped
        // draw shows its current values and none from the last sample.
        view.ShowUnchanged(c);
        const WexorPicaVulkanDrawPlan* p = MatchedPrevious(previous, matching, i);
        if (p == nullptr) {
            // A draw moved by its model's motion counts as interpolated although it has no match,
            // so interpolatedDraws can be larger than matchedDraws.
            if (auto state = UnmatchedModelUniforms(c, PaletteOf(palettes, i), clamped)) {
                view.vertexUniforms = std::move(*state);
                ++sample.interpolatedDraws;
            }
            continue;
        }
        // A matched draw without a flag entry is left as the current frame has it and is not
        // counted.
        if (i >= flags.size()) {
            continue;
        }
        SampleMatchedView(*p, c, t, clamped, flags[i], PaletteOf(palettes, i), cache, view);
        CountDelta(flags[i], sample);
    }
    return !current.draws.empty();
}

bool AnalyzeAndSampleWexorPicaVisualFrameView(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current,
                                              float t, WexorPicaVisualTransitionStats& stats,
                                              WexorPicaVisualFrameViewSample& sample,
                                              WexorPicaVisualInterpolationTiming* timing) {
    const Clock::time_point matchingStart = Clock::now();
    const VisualDrawMatching matching = BuildVisualDrawMatching(previous, current);
    const Clock::time_point analysisStart = Clock::now();
    std::vector<VisualDrawDeltaFlags> flags;
    // Fills one flag entry per current draw, which the sampling below reads to decide what to
    // copy; the two calls cannot change places.
    stats = AnalyzeVisualTransitionWithMatching(previous, current, matching, &flags);
    const Clock::time_point samplingStart = Clock::now();
    const bool sampled = SampleVisualFrameViewWithMatching(previous, current, t, matching, sample, flags);
    // The times are added to what timing already holds, so one object can collect several frames
    // and the caller has to zero it first. Each stage ends on the reading that starts the next,
    // which leaves no gap between them.
    if (timing != nullptr) {
        timing->matchingNanoseconds += NanosecondsBetween(matchingStart, analysisStart);
        timing->analysisNanoseconds += NanosecondsBetween(analysisStart, samplingStart);
        timing->samplingNanoseconds += NanosecondsBetween(samplingStart, Clock::now());
    }
    return sampled;
}

bool SampleVisualFrameWithMatching(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current, float t,
                                   const VisualDrawMatching& matching, WexorPicaVisualFrameSample& sample,
                                   const std::vector<VisualDrawDeltaFlags>* flags) {
    // Every plan is copied in full first, so a draw that is neither matched nor carried by a model
    // motion is already complete as the current frame's own.
    sample.draws.assign(current.draws.begin(), current.draws.end());
    CopyMatchCounters(matching, sample);
    sample.interpolatedDraws = sample.instanceVertexDraws = sample.vertexDraws = 0;
    const float clamped = ClampWexorPicaInterpolationFraction(t);
    const std::vector<VisualFactoredPalette> palettes = PalettesAt(previous, current, matching, clamped);
    VisualSceneLightInterpolation cache;
    for (std::size_t i = 0; i < current.draws.size(); ++i) {
        const WexorPicaVulkanDrawPlan& c = current.draws[i];
        const WexorPicaVulkanDrawPlan* p = MatchedPrevious(previous, matching, i);
        if (p == nullptr) {
            if (auto state = UnmatchedModelUniforms(c, PaletteOf(palettes, i), clamped)) {
                sample.draws[i].vertexShader.uniforms = *state;
                ++sample.interpolatedDraws;
            }
            continue;
        }
        // Runs for every matched pair whatever its flags say; here the flags feed only the
        // counters below.
        InterpolateCompatibleVisualDraw(*p, c, t, sample.draws[i], cache, PaletteOf(palettes, i));
        if (flags != nullptr) {
            if (i < flags->size()) {
                CountDelta((*flags)[i], sample);
            }
        } else {
            // Without flags the pair is compared here only to find out what to count.
            CountDelta(CompareWexorPicaVisualDraws(*p, c), sample);
        }
    }
    sample.scanout = current.scanout;
    sample.memoryFills = current.memoryFills;
    sample.displayTransfers = current.displayTransfers;
    return !current.draws.empty();
}

// For callers that need no statistics: passing no flags leaves the comparison of each matched pair
// to the sampling loop.
bool SampleWexorPicaVisualFrame(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current, float t,
                                WexorPicaVisualFrameSample& sample) {
    const VisualDrawMatching matching = BuildVisualDrawMatching(previous, current);
    return SampleVisualFrameWithMatching(previous, current, t, matching, sample, nullptr);
}

bool AnalyzeAndSampleWexorPicaVisualFrame(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current,
                                          float t, WexorPicaVisualTransitionStats& stats,
                                          WexorPicaVisualFrameSample& sample) {
    const VisualDrawMatching matching = BuildVisualDrawMatching(previous, current);
    // Handing the analysis flags on to the sampler saves a second comparison of every matched
    // pair.
    std::vector<VisualDrawDeltaFlags> flags;
    stats = AnalyzeVisualTransitionWithMatching(previous, current, matching, &flags);
    return SampleVisualFrameWithMatching(previous, current, t, matching, sample, &flags);
}

}  // namespace WexorNativeGame

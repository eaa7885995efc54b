// Transition analysis: per-draw change flags, coverage, residuals and camera cuts.

#include "runtime/pica/interpolation/WexorPicaVisualTransitionAnalysis.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "runtime/pica/interpolation/PicaCameraTemporalDelta.h"

namespace WexorNativeGame {

namespace {

// The camera motion of a matched opaque world draw whose two frames share one transform layout.
std::optional<Frelk::RendererDuomar::PicaCameraTemporalDelta> CameraDelta(const WexorPicaVulkanDrawPlan& p,
                                                                          const WexorPicaVulkanDrawPlan& c) {
    // Gives nothing when either draw lacks a program, is skinned or lies on another layer, or when
    // the transform layouts differ. The null tests stand first because the layout comparison
    // dereferences both programs.
    const auto& previousProgram = p.vertexShader.temporal_program;
    const auto& currentProgram = c.vertexShader.temporal_program;
    if (previousProgram == nullptr || currentProgram == nullptr || WexorPicaDrawSkinned(p) || WexorPicaDrawSkinned(c) ||
        p.layer != 1 || c.layer != 1 ||
        !(previousProgram->hook_layout.transform == currentProgram->hook_layout.transform)) {
        return std::nullopt;
    }
    // The current layout can be used to read both uniform arrays because the two layouts were just
    // found equal.
    return Frelk::RendererDuomar::MeasurePicaRigidViewTemporalDelta(
        currentProgram->hook_layout.transform, p.vertexShader.uniforms->f, c.vertexShader.uniforms->f);
}

// The environment is read once, on the first call, and the answer kept for the whole run. The
// variable only has to exist: its value is not looked at, so setting it to 0 turns the line on as
// well.
bool TransitionDiagnosticsEnabled() {
    static const bool enabled = std::getenv("WEXOR_VISUAL_TRANSITION_DIAGNOSTICS") != nullptr;
    return enabled;
}

bool ViewportDiffers(const WexorPicaDecodedDrawState& p, const WexorPicaDecodedDrawState& c) {
    return p.half_width != c.half_width || p.half_height != c.half_height || p.depth_range != c.depth_range ||
           p.near_plane != c.near_plane;
}

// Exact float comparison of vectors first..last-1, without an early exit so that the loop vectorises:
// most matched draws are unchanged, and then every value is compared anyway. One unsigned accumulator
// per component (a bool does not vectorise) is reduced once after the loop; a single accumulator made
// the compiler fold each vector's four results inside the loop, three times the work of the comparison.
template <std::size_t N>
bool VectorRangeDiffers(const std::array<WexorPicaVec4, N>& a, const std::array<WexorPicaVec4, N>& b,
                        std::size_t first = 0, std::size_t last = N) {
    std::array<unsigned, 4> differs{};
    for (std::size_t i = first; i < last; ++i) {
        for (std::size_t k = 0; k < 4; ++k) {
            // A NaN differs even from itself, so a vector holding one always counts as changed,
            // while 0.0 and -0.0 count as equal.
            differs[k] |= a[i][k] != b[i][k];
        }
    }
    return (differs[0] | differs[1] | differs[2] | differs[3]) != 0;
}

template <std::size_t N>
bool VectorArraysDiffer(const std::array<WexorPicaVec4, N>& a, const std::array<WexorPicaVec4, N>& b) {
    return VectorRangeDiffers(a, b);
}

// Single bars instead of double ones: all four comparisons are evaluated and combined without a
// branch between them.
bool VectorsDiffer(const WexorPicaVec4& a, const WexorPicaVec4& b) {
    return (a[0] != b[0]) | (a[1] != b[1]) | (a[2] != b[2]) | (a[3] != b[3]);
}

// Vectors 89 and 92 to 95 hold indices and layout words, not motion.
bool VertexUniformsDiffer(const WexorPicaVulkanDrawPlan& p, const WexorPicaVulkanDrawPlan& c) {
    const auto& from = p.vertexShader.uniforms->f;
    const auto& to = c.vertexShader.uniforms->f;
    // The upper bounds are exclusive, so these calls cover vectors 0 to 88 and then 90 and 91. A
    // draw that differs only in an excluded vector does not get the vertexUniforms flag, and its
    // view keeps the current uniforms.
    return VectorRangeDiffers(from, to, 0, 89) || VectorRangeDiffers(from, to, 90, 92);
}

// The defaulted comparison of the lighting uniforms, as whole arrays.
bool LightingDiffers(const WexorPicaFragmentLightingUniformState& p, const WexorPicaFragmentLightingUniformState& c) {
    // The early exit lies between the arrays, not inside them. A field missing from this list
    // could change without the draw being flagged for it.
    return VectorArraysDiffer(p.specular0, c.specular0) || VectorArraysDiffer(p.specular1, c.specular1) ||
           VectorArraysDiffer(p.diffuse, c.diffuse) || VectorArraysDiffer(p.ambient, c.ambient) ||
           VectorArraysDiffer(p.position, c.position) || VectorArraysDiffer(p.spot_direction, c.spot_direction) ||
           VectorArraysDiffer(p.attenuation, c.attenuation) || VectorsDiffer(p.global_ambient, c.global_ambient);
}

// Light sources by value, the transform only when both carry one, snapshots by identity.
bool LightBindingDiffers(const Frelk::RendererDuomar::PicaNativeLightBinding& p,
                         const Frelk::RendererDuomar::PicaNativeLightBinding& c) {
    return !(p == c);
}

// One attribute's bytes in every record both bindings hold.
bool AttributeBytesDiffer(const WexorPicaVulkanVertexAttribute& attribute, const WexorPicaVulkanVertexBinding& p,
                          const WexorPicaVulkanVertexBinding& c) {
    // Only the size of the current buffer bounds the loop, so the caller has to make sure first
    // that both buffers have the same size and stride.
    const std::vector<std::uint8_t>& from = p.Bytes();
    const std::vector<std::uint8_t>& to = c.Bytes();
    const std::size_t size = WexorPicaAttributeElementSize(attribute.format) * attribute.componentCount;
    // Three 4-byte components at offset 12 with stride 32 compare bytes 12 to 23 and 44 to 55 of a
    // 64-byte buffer; the next start, 76, ends the loop. Bytes between attributes are never looked
    // at, and a last record too short for the attribute is skipped.
    for (std::size_t start = attribute.offset; start + size <= to.size(); start += c.stride) {
        if (!std::equal(from.begin() + start, from.begin() + start + size, to.begin() + start)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Works in two passes. The first compares whole bindings and settles the common case of unchanged
// data; only when one differs does the second go through the attributes, to see whether the
// difference lies in values that can be blended.
bool InterpolatableVertexValuesDiffer(const WexorPicaVulkanDrawPlan& p, const WexorPicaVulkanDrawPlan& c,
                                      WexorPicaVertexInputRate rate) {
    const auto wanted = static_cast<std::uint8_t>(rate);
    bool allEqual = true;
    for (const WexorPicaVulkanVertexBinding& binding : c.vertexBindings) {
        if (binding.inputRate != wanted) {
            continue;
        }
        const WexorPicaVulkanVertexBinding* partner = FindWexorPicaVertexBinding(p, binding.binding);
        // A binding without a partner, or with another rate or stride, does not count as a
        // difference, since its records cannot be paired; the attribute pass skips such bindings
        // too.
        if (partner != nullptr && partner->inputRate == binding.inputRate && partner->stride == binding.stride &&
            !SameWexorPicaVertexBindingData(*partner, binding)) {
            allEqual = false;
            break;
        }
    }
    if (allEqual) {
        return false;
    }
    for (const WexorPicaVulkanVertexAttribute& attribute : c.vertexAttributes) {
        // A change confined to attributes that cannot be blended therefore ends in false, even
        // though the bindings differ.
        if (!WexorPicaAttributeIsBlendable(c, attribute)) {
            continue;
        }
        const WexorPicaVulkanVertexBinding* from = FindWexorPicaVertexBinding(p, attribute.binding);
        const WexorPicaVulkanVertexBinding* to = FindWexorPicaVertexBinding(c, attribute.binding);
        // Equal strides make record n of one buffer line up with record n of the other, and equal
        // sizes keep the byte comparison inside both.
        if (from == nullptr || to == nullptr || from->inputRate != wanted || to->inputRate != wanted ||
            from->stride != to->stride || from->Bytes().size() != to->Bytes().size() ||
            !WexorPicaAttributeFitsStride(attribute, to->stride)) {
            continue;
        }
        if (AttributeBytesDiffer(attribute, *from, *to)) {
            return true;
        }
    }
    return false;
}

// Looks only at the values listed here. A change in any other fragment state does not set the
// flag, and the view sample then keeps the current frame's fragment uniforms.
bool ContinuousFragmentUniformValuesDiffer(const WexorPicaVulkanDrawPlan& previous,
                                           const WexorPicaVulkanDrawPlan& current) {
    const WexorPicaFragmentUniformState& p = previous.fragmentShader.uniforms;
    const WexorPicaFragmentUniformState& c = current.fragmentShader.uniforms;
    return VectorArraysDiffer(p.tev_constants, c.tev_constants) ||
           VectorsDiffer(p.combiner_buffer_color, c.combiner_buffer_color) || VectorsDiffer(p.fog_color, c.fog_color) ||
           VectorArraysDiffer(p.fog_lut, c.fog_lut) || VectorsDiffer(p.texture_lod_bias, c.texture_lod_bias) ||
           LightingDiffers(p.lighting_uniforms, c.lighting_uniforms) ||
           p.shadow_bias_constant != c.shadow_bias_constant || p.shadow_bias_linear != c.shadow_bias_linear;
}

VisualDrawDeltaFlags CompareWexorPicaVisualDraws(const WexorPicaVulkanDrawPlan& p, const WexorPicaVulkanDrawPlan& c) {
    VisualDrawDeltaFlags delta;
    delta.instanceVertices = InterpolatableVertexValuesDiffer(p, c, WexorPicaVertexInputRate::PerInstance);
    // Per-vertex values are compared only when both draws pick their vertices in the same way;
    // with another base vertex or other indices, the same position in the buffer could belong to
    // another corner. Instance values do not depend on the indices and need no such test. The
    // vertex bytes are compared last, after the conditions that can rule them out.
    delta.vertices = p.baseVertex == c.baseVertex && EqualIndexBytes(p, c) &&
                     InterpolatableVertexValuesDiffer(p, c, WexorPicaVertexInputRate::PerVertex);
    delta.vertexUniforms = VertexUniformsDiffer(p, c);
    delta.fragmentUniforms = ContinuousFragmentUniformValuesDiffer(p, c);
    delta.viewport = ViewportDiffers(p.drawState, c.drawState);
    delta.blendColor = p.drawState.blend_constant != c.drawState.blend_constant;
    delta.lightBinding = LightBindingDiffers(p.lightBinding, c.lightBinding);
    // The union of the seven flags above, which the statistics and samplers count as a changed
    // draw. A new flag has to be added here too, or draws that change only in it go uncounted.
    delta.changed = delta.vertexUniforms || delta.fragmentUniforms || delta.viewport || delta.blendColor ||
                    delta.lightBinding || delta.instanceVertices || delta.vertices;
    return delta;
}

// Compares each matched pair once, collecting statistics and, when flags is given, one entry per
// current draw for the samplers to reuse.
WexorPicaVisualTransitionStats AnalyzeVisualTransitionWithMatching(const WexorPicaVisualFrame& previous,
                                                                   const WexorPicaVisualFrame& current,
                                                                   const VisualDrawMatching& matching,
                                                                   std::vector<VisualDrawDeltaFlags>* flags) {
    // The switch is read on the first analysis, not on the first cut, so that a later change of the
    // environment never turns the line on or off in the middle of a run.
    const bool diagnostics = TransitionDiagnosticsEnabled();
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
    // Coverage is measured against the larger frame, so draws that appear and draws that vanish
    // both lower it: 90 matches between 100 and 120 draws give 0.75. Two empty frames give 0
    // instead of a division by zero.
    const std::uint64_t larger = std::max(stats.previousDraws, stats.currentDraws);
    stats.coverage = larger == 0 ? 0.0 : static_cast<double>(stats.matchedDraws) / static_cast<double>(larger);
    if (flags != nullptr) {
        // Sized and cleared before the loop, because the loop skips unmatched draws; their entries
        // have to exist and stay clear for the indices to agree with current.draws.
        flags->assign(current.draws.size(), VisualDrawDeltaFlags{});
    }

    std::vector<double> residuals;
    const std::size_t count = std::min(matching.matches.size(), current.draws.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<VisualDrawMatch>& match = matching.matches[i];
        // The same test the samplers apply when they look up a previous draw, so a match with an
        // index out of range counts as none in both places.
        if (!match || match->previousIndex >= previous.draws.size()) {
            continue;
        }
        const WexorPicaVulkanDrawPlan& p = previous.draws[match->previousIndex];
        const WexorPicaVulkanDrawPlan& c = current.draws[i];
        const VisualDrawDeltaFlags delta = CompareWexorPicaVisualDraws(p, c);
        if (flags != nullptr) {
            (*flags)[i] = delta;
        }
        stats.changedDraws += delta.changed;
        stats.instanceVertexChanges += delta.instanceVertices;
        stats.vertexChanges += delta.vertices;
        // The residual motion of the presented screen's draws decides whether the pair is continuous.
        if (c.drawState.color_physical_address == current.scanout.input_physical_address) {
            // Draws into other colour targets have already been counted as changed above, but they
            // take no part in the residuals or the camera cut.
            ++stats.sceneDraws;
            residuals.push_back(NormalizedVertexUniformDelta(p, c));
            if (const auto camera = CameraDelta(p, c)) {
                ++stats.cameraDraws;
                // One measure over its limit is enough: projection 0.1, translation 40 and
                // rotation 0.2 make a cut through the translation alone. The limits themselves
                // still pass, so a translation of exactly 32 is no cut.
                if (camera->projection > 0.5 || camera->translation > 32.0 || camera->rotation > 0.5) {
                    ++stats.cutDraws;
                }
            }
        }
    }
    // Without a matched draw on the presented screen both residuals keep their initial values; the
    // guard also keeps n - 1 below from wrapping around.
    if (!residuals.empty()) {
        std::sort(residuals.begin(), residuals.end());
        const std::size_t n = residuals.size();
        // For an even count this is the upper of the two middle values. Ten residuals give index 5
        // here and index 9 * 9 / 10 = 8 for the high one, so a single outlier among ten reaches
        // neither; one residual serves as both.
        stats.medianResidual = residuals[n / 2];
        stats.highResidual = residuals[9 * (n - 1) / 10];
    }
    // Prints at most one line per analysis and leaves the statistics as they are. The rejected
    // field is 1 when at least half of the camera draws were cuts: 3 of 6 give 1, 2 of 5 give 0.
    if (diagnostics && stats.cutDraws > 0) {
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

// For callers that want the statistics alone: it builds its own matching and discards the flags of
// each draw once they are counted.
WexorPicaVisualTransitionStats AnalyzeWexorPicaVisualTransition(const WexorPicaVisualFrame& previous,
                                                                const WexorPicaVisualFrame& current) {
    const VisualDrawMatching matching = BuildVisualDrawMatching(previous, current);
    return AnalyzeVisualTransitionWithMatching(previous, current, matching, nullptr);
}

}  // namespace WexorNativeGame

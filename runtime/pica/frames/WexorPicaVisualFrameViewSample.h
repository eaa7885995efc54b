#pragma once

// What the presentation executes: a frame seen through views. A draw view points at a plan it does not
// own and may carry replacement values computed by frame interpolation; a view sample lists the draw
// views in submission order and spans the fills and transfers to run with them. Views stay valid only
// while the frame (or the accumulator, for dependency work) they point into is unchanged.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frelk/interfaces/PicaNativeLightBinding.h"
#include "runtime/pica/decoding/WexorPicaViewportState.h"
#include "runtime/pica/frames/WexorPicaVisualDrawReplacement.h"
#include "runtime/pica/fragment/WexorPicaFragmentUniformState.h"
#include "runtime/pica/memory/WexorPicaPrefetch.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawOverrides.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"
#include "runtime/pica/submission/WexorPicaGpuWorkSubmission.h"
#include "runtime/pica/vertex/WexorPicaVertexUniformState.h"

namespace WexorNativeGame {

// The three large replacements are held out of line (see WexorPicaVisualDrawReplacement.h), so that a view
// is a few lines with every engaged flag among them.
struct WexorPicaVisualDrawView {
    const WexorPicaVulkanDrawPlan* plan = nullptr;
    WexorPicaVisualDrawReplacement<WexorPicaVertexUniformState> vertexUniforms;
    WexorPicaVisualDrawReplacement<WexorPicaFragmentUniformState> fragmentUniforms;
    WexorPicaVisualDrawReplacement<Frelk::RendererDuomar::PicaNativeLightBinding> lightBinding;
    std::optional<WexorPicaViewportState> viewport;
    std::optional<std::array<float, 4>> blendColor;  // RGBA constant colour
    std::optional<std::vector<WexorPicaVulkanVertexBinding>> vertexBindings;

    // Points at each engaged replacement, null for the others; valid as long as this view.
    WexorPicaVulkanDrawOverrides Overrides() const {
        WexorPicaVulkanDrawOverrides overrides;
        overrides.vertexUniforms = vertexUniforms ? &*vertexUniforms : nullptr;
        overrides.fragmentUniforms = fragmentUniforms ? &*fragmentUniforms : nullptr;
        overrides.lightBinding = lightBinding ? &*lightBinding : nullptr;
        overrides.viewport = viewport ? &*viewport : nullptr;
        overrides.blendColor = blendColor ? &*blendColor : nullptr;
        overrides.vertexBindings = vertexBindings ? &*vertexBindings : nullptr;
        return overrides;
    }

    // Asks the cache for the view's lines (the plan pointer and every engaged flag) ahead of a draw that
    // reads them. Changes nothing. Inlined always: a function that only prefetches is taken for one free
    // of effects, and its calls are dropped before it is inlined.
    [[gnu::always_inline]] void PrefetchReplacementFlags() const {
        PrefetchWexorPicaBytes<sizeof(WexorPicaVisualDrawView)>(this);
    }

    // Shows the plan as it was recorded: every replacement dropped, the large ones keeping their blocks for
    // the next use.
    void ShowUnchanged(const WexorPicaVulkanDrawPlan& recorded) {
        plan = &recorded;
        vertexUniforms.reset();
        fragmentUniforms.reset();
        viewport.reset();
        blendColor.reset();
        lightBinding.reset();
        vertexBindings.reset();
    }
};

struct WexorPicaVisualFrameViewSample {
    WexorPicaDisplayTransferSubmission scanout;  // the transfer that presents the sample
    std::vector<WexorPicaVisualDrawView> draws;
    std::span<const WexorPicaMemoryFillSubmission> memoryFills;
    std::span<const WexorPicaDisplayTransferSubmission> displayTransfers;
    // Filled by interpolation, 0 otherwise.
    std::uint64_t matchedDraws = 0;
    std::uint64_t uniqueMatches = 0;
    std::uint64_t groupMatches = 0;
    std::uint64_t structuralMatches = 0;
    std::uint64_t pipelineMatches = 0;
    std::uint64_t interpolatedDraws = 0;
    std::uint64_t instanceVertexDraws = 0;
    std::uint64_t vertexDraws = 0;
};

// A frame sample that owns what it presents: whole copies of the (interpolated) plans and of the fills
// and transfers, so it outlives the frames it was made from.
struct WexorPicaVisualFrameSample {
    WexorPicaDisplayTransferSubmission scanout;
    std::vector<WexorPicaVulkanDrawPlan> draws;
    std::vector<WexorPicaMemoryFillSubmission> memoryFills;
    std::vector<WexorPicaDisplayTransferSubmission> displayTransfers;
    // Filled by interpolation, 0 otherwise.
    std::uint64_t matchedDraws = 0;
    std::uint64_t uniqueMatches = 0;
    std::uint64_t groupMatches = 0;
    std::uint64_t structuralMatches = 0;
    std::uint64_t pipelineMatches = 0;
    std::uint64_t interpolatedDraws = 0;
    std::uint64_t instanceVertexDraws = 0;
    std::uint64_t vertexDraws = 0;
};

}  // namespace WexorNativeGame

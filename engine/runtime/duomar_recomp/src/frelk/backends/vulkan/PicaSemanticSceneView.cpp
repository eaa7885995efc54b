/*
 * Answers questions about one frame's resolved draw stream and the view families that go with it.
 * BaseCheck is the gate that the scene view's queries pass first, directly or through Draws or
 * CurrentViewFamilyAvailable, so a wrong version or a stream of another frame makes them report
 * nothing. Draws hands out the raw records, while Available and DescribeDraw also compare a
 * record's submission positions with the stream's submitted count. The free functions at the top
 * validate and compare view families, and the history query builds on that validation.
 */
#include "frelk/backends/vulkan/PicaSemanticSceneView.h"

namespace Frelk::Wexor {

bool PicaViewFamilyValid(const PicaViewFamily& family) {
    // The count is held to one or two before anything indexes the views, so the loop below and the
    // reads of views[1] stay in range.
    if (family.valid != 1 || family.identity == 0 || family.viewCount < 1 || family.viewCount > 2) {
        return false;
    }
    for (std::uint8_t i = 0; i < family.viewCount; ++i) {
        const PicaViewFamilyView& view = family.views[i];
        if (view.kind != 1 || view.identity == 0) {
            return false;
        }
    }
    // A single view must use eye 0. A pair must use eyes 1 and 2, in either order, with two
    // different identities; eyes 0 and 1, for example, are refused.
    if (family.viewCount == 1) {
        return family.views[0].eyeIndex == 0;
    }
    const std::uint8_t first = family.views[0].eyeIndex;
    const std::uint8_t second = family.views[1].eyeIndex;
    return family.views[0].identity != family.views[1].identity &&
           ((first == 1 && second == 2) || (first == 2 && second == 1));
}

// Views are compared by position, so two stereo pairs that hold the same eyes in swapped order
// count as different. Neither family is validated here, which is why the loop also stops at the
// array size.
bool SamePicaViewFamily(const PicaViewFamily& a, const PicaViewFamily& b) {
    if (a.identity != b.identity || a.viewCount != b.viewCount) {
        return false;
    }
    for (std::uint8_t i = 0; i < a.viewCount && i < a.views.size(); ++i) {
        const PicaViewFamilyView& x = a.views[i];
        const PicaViewFamilyView& y = b.views[i];
        if (x.kind != y.kind || x.identity != y.identity || x.words != y.words || x.eyeIndex != y.eyeIndex ||
            !SamePerspectiveState(x.camera, y.camera)) {
            return false;
        }
    }
    return true;
}

namespace {

// Whether the record's submission positions all lie below the submitted count.
bool FullySubmitted(const RendererDuomar::PicaResolvedDrawRecord& record, std::uint64_t submitted) {
    // The first comparison keeps the unsigned subtraction from wrapping. A record with first 10
    // and count 3 covers positions 10 to 12: with 13 submitted, 13 - 10 = 3 is enough, and with 12
    // it is not.
    return record.sequenceFirst <= submitted && submitted - record.sequenceFirst >= record.sequenceCount;
}

}  // namespace

bool PicaSemanticSceneView::BaseCheck() const {
    return version == 1 && frame != nullptr && frameId != 0 &&
           stream.version == RendererDuomar::kPicaResolvedDrawStreamVersion && stream.frame == frame;
}

std::span<const RendererDuomar::PicaResolvedDrawRecord> PicaSemanticSceneView::Draws() const {
    if (!BaseCheck() || stream.draws == nullptr) {
        return {};
    }
    return {stream.draws, stream.drawCount};
}

bool PicaSemanticSceneView::Available() const {
    if (!BaseCheck()) {
        return false;
    }
    // One pending record makes the whole stream unavailable. A stream with no draws passes, as
    // nothing is pending.
    for (const RendererDuomar::PicaResolvedDrawRecord& record : Draws()) {
        if (!FullySubmitted(record, stream.submittedCount)) {
            return false;
        }
    }
    return true;
}

bool PicaSemanticSceneView::TemporalSampleAvailable() const {
    return BaseCheck() && temporalSample != nullptr && temporalSample->Available();
}

bool PicaSemanticSceneView::CurrentViewFamilyAvailable() const {
    return BaseCheck() && currentViewFamily != nullptr && PicaViewFamilyValid(*currentViewFamily);
}

bool PicaSemanticSceneView::ViewFamilyHistoryAvailable() const {
    // CurrentViewFamilyAvailable has to come first, because it also proves that currentViewFamily
    // can be dereferenced below.
    if (!CurrentViewFamilyAvailable() || historyViewFamily == nullptr || !PicaViewFamilyValid(*historyViewFamily)) {
        return false;
    }
    const PicaViewFamily& current = *currentViewFamily;
    const PicaViewFamily& history = *historyViewFamily;
    if (current.identity != history.identity || current.viewCount != history.viewCount) {
        return false;
    }
    // Only identities are compared, position by position. Cameras and words may differ between the
    // two families, unlike in SamePicaViewFamily.
    for (std::uint8_t i = 0; i < current.viewCount; ++i) {
        if (current.views[i].identity != history.views[i].identity) {
            return false;
        }
    }
    return true;
}

std::optional<PicaSemanticDrawDescription> PicaSemanticSceneView::DescribeDraw(std::size_t index) const {
    const std::span<const RendererDuomar::PicaResolvedDrawRecord> draws = Draws();
    // The submission check covers this one record, so a draw can be described while a later one is
    // still pending and Available returns false.
    if (index >= draws.size() || !FullySubmitted(draws[index], stream.submittedCount)) {
        return std::nullopt;
    }
    const RendererDuomar::PicaResolvedDrawRecord& record = draws[index];
    PicaSemanticDrawDescription description;
    // This pointer and the state pointers below refer into the stream's own record, so the
    // description must not be used after stream.draws has gone.
    description.record = &record;
    description.domain = record.domain;
    description.layer = record.layer;
    description.provenance = record.provenance;
    description.rasterState = &record.resolvedRasterState;
    description.renderTargetState = &record.resolvedRenderTargetState;
    description.materialState = &record.resolvedMaterialState;
    description.canonicalVertexProgram = record.canonicalVertexProgram;
    description.canonicalFragmentProgram = record.canonicalFragmentProgram;
    description.effectiveVertexProgram = record.effectiveVertexProgram;
    description.effectiveFragmentProgram = record.effectiveFragmentProgram;
    description.vertexLayout = record.vertexLayout;
    description.textureSlots = record.textureSlots;
    description.boundTextureMask = record.boundTextureMask;
    description.vertexUniformRange = record.vertexUniformRange;
    description.vertexUniformHash = record.vertexUniformHash;
    description.fragmentUniformRange = record.fragmentUniformRange;
    description.fragmentUniformHash = record.fragmentUniformHash;
    description.lighting = &record.nativeLighting;
    description.fog = &record.nativeFog;
    description.vertexState = &record.nativeVertexState;
    return description;
}

}  // namespace Frelk::Wexor

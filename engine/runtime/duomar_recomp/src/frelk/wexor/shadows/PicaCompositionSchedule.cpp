// Compiling a composition sequence into the schedule, consuming its draws one by one, and the queries
// the draw path and the display path ask of it.
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "frelk/interfaces/PicaRenderBackend.h"

namespace Frelk::RendererDuomar {

namespace {

bool SameExceptIdentity(PicaCompositionDrawReference a, PicaCompositionDrawReference b) {
    a.drawId = 0;
    b.drawId = 0;
    return a == b;
}

void CountLayer(PicaCompositionTargetRecord& record, std::uint8_t layer) {
    ++record.drawCount;
    switch (layer) {
        case 1:
            ++record.layer1Draws;
            break;
        case 2:
            ++record.layer2Draws;
            break;
        case 3:
            ++record.layer3Draws;
            break;
        case 4:
            ++record.layer4Draws;
            break;
        default:
            ++record.layer0Draws;
            break;
    }
}

}  // namespace

PicaCompositionSchedule::PicaCompositionSchedule(PicaCompositionSchedule&& other) noexcept {
    *this = std::move(other);
}

PicaCompositionSchedule& PicaCompositionSchedule::operator=(PicaCompositionSchedule&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    draws_ = std::exchange(other.draws_, {});
    runs_ = std::exchange(other.runs_, {});
    stageAnchors_ = std::exchange(other.stageAnchors_, {});
    geometryAnchors_ = std::exchange(other.geometryAnchors_, {});
    targets_ = std::exchange(other.targets_, {});
    sequenceId_ = other.sequenceId_;
    purpose_ = other.purpose_;
    consumedDrawCount_ = other.consumedDrawCount_;
    rejectedDrawCount_ = other.rejectedDrawCount_;
    valid_ = other.valid_;
    return *this;
}

void PicaCompositionSchedule::Reset() {
    draws_.clear();
    runs_.clear();
    stageAnchors_.clear();
    geometryAnchors_.clear();
    targets_.clear();
    sequenceId_ = 0;
    purpose_ = 0;
    consumedDrawCount_ = 0;
    rejectedDrawCount_ = 0;
    valid_ = false;
}

bool PicaCompositionSchedule::Compile(const PicaCompositionSequenceView& sequence, std::string* error) {
    Reset();
    if (!CheckPicaCompositionSequence(sequence, error)) {
        return false;
    }
    if (sequence.drawCount != 0) {
        draws_.assign(sequence.draws, sequence.draws + sequence.drawCount);
    }
    Tally();
    sequenceId_ = sequence.sequenceId;
    purpose_ = static_cast<std::uint8_t>(sequence.purpose);
    valid_ = true;
    return true;
}

bool PicaCompositionSchedule::CompileEmptyPresentation(const PicaCompositionSequenceView& sequence,
                                                       std::string* error) {
    if (sequence.purpose != PicaCompositionPurpose::Presentation || sequence.drawCount != 0) {
        Reset();
        return RefusePicaOperation(error, "native PICA composition sequence is not an empty presentation");
    }
    PicaCompositionSequenceView flush = sequence;
    flush.purpose = PicaCompositionPurpose::DependencyFlush;
    if (!Compile(flush, error)) {
        return false;
    }
    purpose_ = static_cast<std::uint8_t>(PicaCompositionPurpose::Presentation);
    return true;
}

void PicaCompositionSchedule::Tally() {
    for (std::uint64_t i = 0; i < draws_.size(); ++i) {
        const PicaCompositionDrawReference& draw = draws_[i];
        if (runs_.empty() || !SameExceptIdentity(runs_.back().reference, draw)) {
            runs_.push_back({draw, i, 0});
        }
        ++runs_.back().drawCount;
        auto record = std::find_if(targets_.begin(), targets_.end(),
                                   [&](const PicaCompositionTargetRecord& r) { return r.target == draw.target; });
        if (record == targets_.end()) {
            record = targets_.insert(targets_.end(), PicaCompositionTargetRecord{.target = draw.target});
        }
        CountLayer(*record, draw.layer);
    }
}

bool PicaCompositionSchedule::ConsumeDraw(const PicaCompositionDrawReference& reference, std::string* error) {
    if (!valid_ || consumedDrawCount_ >= draws_.size()) {
        ++rejectedDrawCount_;
        return RefusePicaOperation(error, "native PICA draw has no matching composition schedule entry");
    }
    if (!(draws_[consumedDrawCount_] == reference)) {
        ++rejectedDrawCount_;
        return RefusePicaOperation(error, "native PICA draw contradicts its composition schedule");
    }
    ++consumedDrawCount_;
    return true;
}

PicaCompositionScheduleStats PicaCompositionSchedule::Stats() const {
    PicaCompositionScheduleStats stats;
    stats.drawCount = static_cast<std::uint32_t>(draws_.size());
    stats.consumedDrawCount = static_cast<std::uint32_t>(consumedDrawCount_);
    stats.runCount = static_cast<std::uint32_t>(runs_.size());
    stats.targetCount = static_cast<std::uint32_t>(targets_.size());
    stats.stageAnchorCount = static_cast<std::uint32_t>(stageAnchors_.size());
    for (const PicaCompositionTargetRecord& record : targets_) {
        if (record.classification < stats.targetsByClassification.size()) {
            ++stats.targetsByClassification[record.classification];
        }
    }
    stats.rejectedDrawCount = rejectedDrawCount_;
    return stats;
}

bool PicaCompositionSchedule::Reached(const PicaCompositionStageAnchor& anchor) const {
    return valid_ && consumedDrawCount_ >= anchor.drawPosition;
}

const PicaCompositionStageAnchor* PicaCompositionSchedule::FindAnchorBeforeDraw(
    Renderer::ExtensionStage stage, const PicaCompositionTargetReference& target, std::uint64_t drawId) const {
    for (const PicaCompositionStageAnchor& anchor : stageAnchors_) {
        if (anchor.stage == stage && anchor.target == target && !anchor.atTargetEnd && anchor.anchorDrawId == drawId) {
            return &anchor;
        }
    }
    return nullptr;
}

const PicaCompositionStageAnchor* PicaCompositionSchedule::FindPublishedGeometryAnchor(
    const PicaCompositionTargetReference& target) const {
    for (const PicaCompositionStageAnchor& anchor : geometryAnchors_) {
        if (anchor.target == target) {
            return &anchor;
        }
    }
    return nullptr;
}

const PicaCompositionStageAnchor* PicaCompositionSchedule::FindTargetStageAnchor(
    Renderer::ExtensionStage stage, const PicaCompositionTargetReference& target) const {
    for (const PicaCompositionStageAnchor& anchor : stageAnchors_) {
        if (anchor.stage == stage && anchor.target == target) {
            return &anchor;
        }
    }
    return nullptr;
}

const PicaCompositionStageAnchor* FindPicaEffectPassAnchor(const PicaCompositionSchedule& schedule,
                                                           const Renderer::ExtensionPassSchedulePlan& plan,
                                                           const PicaCompositionTargetReference& target) {
    if (!schedule.Valid() || !plan.Valid()) {
        return nullptr;
    }
    if (const PicaCompositionStageAnchor* anchor = schedule.FindTargetStageAnchor(plan.Stage(), target)) {
        return anchor;
    }
    const std::optional<Renderer::ExtensionStage> fallback = plan.FallbackStage();
    return fallback ? schedule.FindTargetStageAnchor(*fallback, target) : nullptr;
}

Renderer::ExtensionSurfaceIdentity BuildPicaExtensionSurfaceIdentity(const PicaCompositionTargetReference& target) {
    const std::uint64_t fields[] = {target.namespaceId, target.colorAddress, target.depthAddress, target.width,
                                    target.height,      target.colorFormat,  target.depthFormat};
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (const std::uint64_t field : fields) {
        for (int byte = 0; byte < 8; ++byte) {
            hash = (hash ^ ((field >> (8 * byte)) & 0xffu)) * 0x100000001b3ull;
        }
    }
    return {{target.namespaceId, target.colorAddress, hash == 0 ? 1 : hash}};
}

PicaExtensionScheduleBoundary BuildPicaExtensionScheduleBoundary(const PicaCompositionSchedule& schedule,
                                                                 const PicaCompositionStageAnchor& anchor) {
    if (!schedule.Valid()) {
        return {};
    }
    const PicaCompositionStageAnchor* held = schedule.FindTargetStageAnchor(anchor.stage, anchor.target);
    if (held == nullptr || !(*held == anchor)) {
        return {};
    }
    PicaExtensionScheduleBoundary boundary;
    boundary.sequenceId = schedule.SequenceId();
    boundary.surface = BuildPicaExtensionSurfaceIdentity(anchor.target);
    boundary.stage = anchor.stage;
    boundary.atTargetEnd = anchor.atTargetEnd ? 1 : 0;
    boundary.drawIdentity = anchor.anchorDrawId;
    boundary.reached = schedule.Reached(anchor);
    return boundary;
}

PicaDisplayComposition ResolvePicaDisplayComposition(const PicaCompositionSchedule& schedule,
                                                     const PicaCompositionTargetReference& target) {
    PicaDisplayComposition composition;
    composition.sequenceId = schedule.SequenceId();
    if (!schedule.Valid()) {
        return composition;
    }
    const std::vector<PicaCompositionDrawReference>& draws = schedule.Draws();
    const auto last = std::find_if(draws.rbegin(), draws.rend(),
                                   [&](const PicaCompositionDrawReference& draw) { return draw.target == target; });
    if (last != draws.rend()) {
        const auto position = static_cast<std::uint64_t>(draws.rend() - last - 1);
        composition.complete = position < schedule.ConsumedDrawCount();
    }
    return composition;
}

}  // namespace Frelk::RendererDuomar

// Compiling a composition sequence into the schedule, consuming its draws one by one, and the queries
// the draw path and the display path ask of it.
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "frelk/interfaces/PicaRenderBackend.h"

namespace Frelk::RendererDuomar {

namespace {

using Domain = PicaCompositionDomain;
using Layer = PicaCompositionLayer;

// PlaceAnchors writes these four stages by name and stages 5, 6, 7, 8 and 10 as plain numbers, so
// a change of numbering has to reach both. Stage 6 is used twice: once in the list of published
// geometry and once among the ordinary anchors.
constexpr Renderer::ExtensionStage kShadowMapStage = 3;
constexpr Renderer::ExtensionStage kSceneEndStage = 0;
constexpr Renderer::ExtensionStage kBeforeUiStage = 9;
constexpr Renderer::ExtensionStage kPublishedGeometryStage = 6;

Domain DomainOf(const PicaCompositionDrawReference& draw) {
    return static_cast<Domain>(draw.domain);
}
// The cast checks nothing. A value outside the enumerators passes through and ends up in
// CountLayer's default case, which PlaceAnchors turns into classification 2.
Layer LayerOf(const PicaCompositionDrawReference& draw) {
    return static_cast<Layer>(draw.layer);
}

// Equal in every member but the draw's id. Compared member by member: the two copies with the ids
// cleared that a whole-reference compare would need cost more than the compare itself.
bool SameExceptIdentity(const PicaCompositionDrawReference& a, const PicaCompositionDrawReference& b) {
    return a.target == b.target && a.domain == b.domain && a.layer == b.layer && a.provenance == b.provenance &&
           a.sourcePc == b.sourcePc && a.nativeValue == b.nativeValue &&
           a.nativeProjectedShadow == b.nativeProjectedShadow && a.nativeActorGeometry == b.nativeActorGeometry &&
           a.nativeActorIdentity == b.nativeActorIdentity && a.isolatedLighting == b.isolatedLighting &&
           a.temporalIdentity == b.temporalIdentity && a.staticShadowActor == b.staticShadowActor;
}

// The reference has exactly the members SameExceptIdentity compares, and its id.
static_assert(
    [] {
        // A structured binding has to name exactly as many members as the type has, so a member
        // added to the reference stops compilation here until the compare above is looked at
        // again.
        [[maybe_unused]] const auto [drawId, target, domain, layer, provenance, sourcePc, nativeValue,
                                     nativeProjectedShadow, nativeActorGeometry, nativeActorIdentity, isolatedLighting,
                                     temporalIdentity, staticShadowActor] = PicaCompositionDrawReference{};
        return true;
    }(),
    "a new member of the draw reference is compared in SameExceptIdentity too");

// Adds the draw to the total and to exactly one layer count, so the five layer counts sum to
// drawCount. ResolvePicaDisplayComposition relies on this when it compares uiCount with drawCount.
void CountLayer(PicaCompositionTargetSchedule& schedule, Layer layer) {
    ++schedule.drawCount;
    switch (layer) {
        case Layer::OpaqueWorld:
            ++schedule.opaqueWorldCount;
            break;
        case Layer::TransparentWorld:
            ++schedule.transparentWorldCount;
            break;
        case Layer::Atmosphere:
            ++schedule.atmosphereCount;
            break;
        case Layer::Ui:
            ++schedule.uiCount;
            break;
        default:
            ++schedule.unknownLayerCount;
            break;
    }
}

}  // namespace

std::array<std::uint32_t, 12> PicaCompositionScheduleStatValues(const PicaCompositionScheduleStats& stats) {
    // The values are positional: a reader knows them only by index, so the order matters as much
    // as the contents. The six target counts stand in the order of the classification values 0 to
    // 5.
    return {stats.drawCount,
            stats.consumedDrawCount,
            stats.runCount,
            stats.targetCount,
            stats.anchorCount,
            stats.worldStageTargets,
            stats.nonSceneTargets,
            stats.unknownLayerTargets,
            stats.missingOpaqueWorldTargets,
            stats.noncontiguousWorldTargets,
            stats.noncanonicalTailTargets,
            stats.mismatchCount};
}

PicaCompositionSchedule::PicaCompositionSchedule(PicaCompositionSchedule&& other) noexcept {
    *this = std::move(other);
}

PicaCompositionSchedule& PicaCompositionSchedule::operator=(PicaCompositionSchedule&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    // Exchanging with an empty container leaves the source without draws, runs, anchors or
    // targets, rather than in whatever state a plain move would leave it.
    draws_ = std::exchange(other.draws_, {});
    runs_ = std::exchange(other.runs_, {});
    anchors_ = std::exchange(other.anchors_, {});
    publishedGeometryAnchors_ = std::exchange(other.publishedGeometryAnchors_, {});
    targets_ = std::exchange(other.targets_, {});
    sequenceId_ = other.sequenceId_;
    purpose_ = other.purpose_;
    consumedDrawCount_ = other.consumedDrawCount_;
    mismatchCount_ = other.mismatchCount_;
    valid_ = other.valid_;
    return *this;
}

// With valid_ false, ConsumeDraw refuses and Reached answers false, whatever the counters say.
// Pointers handed out earlier by the Find methods no longer point at live entries after this.
void PicaCompositionSchedule::Reset() {
    draws_.clear();
    runs_.clear();
    anchors_.clear();
    publishedGeometryAnchors_.clear();
    targets_.clear();
    sequenceId_ = 0;
    purpose_ = 0;
    consumedDrawCount_ = 0;
    mismatchCount_ = 0;
    valid_ = false;
}

// The reset comes before the check, so a refused sequence leaves an empty, invalid schedule and
// not the one compiled before. The draws are copied, so the schedule does not lean on the caller's
// array afterwards. Consumption starts again at zero.
bool PicaCompositionSchedule::Compile(const PicaCompositionSequenceView& sequence, std::string* error) {
    Reset();
    if (!CheckPicaCompositionSequence(sequence, error)) {
        return false;
    }
    if (sequence.drawCount != 0) {
        draws_.assign(sequence.draws, sequence.draws + sequence.drawCount);
    }
    // Tally reads only draws_, so it has to follow the copy. valid_ is set last, once runs,
    // targets and anchors agree with the draws.
    Tally();
    sequenceId_ = sequence.sequenceId;
    purpose_ = static_cast<std::uint8_t>(sequence.purpose);
    valid_ = true;
    return true;
}

// Accepts only a presentation without draws and compiles it under the purpose DependencyFlush, so
// that is the purpose the sequence check sees. The result is a valid schedule with no targets and
// no anchors, on which the first ConsumeDraw is refused.
bool PicaCompositionSchedule::CompileEmptyPresentation(const PicaCompositionSequenceView& sequence,
                                                       std::string* error) {
    if (sequence.purpose != PicaCompositionPurpose::Presentation || sequence.drawCount != 0) {
        // Compile is not reached on this path, so the earlier schedule has to be dropped here for
        // a failure to look the same as one from Compile.
        Reset();
        return RefusePicaOperation(error, "native PICA composition sequence is not an empty presentation");
    }
    PicaCompositionSequenceView flush = sequence;
    flush.purpose = PicaCompositionPurpose::DependencyFlush;
    if (!Compile(flush, error)) {
        return false;
    }
    // Compile stored the flush purpose; the real one is put back only after it has succeeded.
    purpose_ = static_cast<std::uint8_t>(PicaCompositionPurpose::Presentation);
    return true;
}

// One pass folds neighbouring draws that differ only in id into runs and collects the targets in
// order of first appearance. Draws a, a, b, a, with a and b on different targets, give runs of 2,
// 1 and 1 draws starting at 0, 2 and 3, two targets, and positions {0, 1, 3} and {2}.
void PicaCompositionSchedule::Tally() {
    // The sequence positions of each target's draws, beside targets_.
    std::vector<std::vector<std::uint64_t>> positions;
    std::size_t target = 0;  // the index in targets_ of the draw before's target
    for (std::uint64_t i = 0; i < draws_.size(); ++i) {
        const PicaCompositionDrawReference& draw = draws_[i];
        // A draw that continues the run of the draw before has its target, so only a new run looks the
        // target up.
        if (runs_.empty() || !SameExceptIdentity(runs_.back().reference, draw)) {
            // The run starts with a count of zero because the increment below the branch counts
            // its first draw as well as the later ones.
            runs_.push_back({draw, i, 0});
            const auto found =
                std::find_if(targets_.begin(), targets_.end(),
                             [&](const PicaCompositionTargetSchedule& t) { return t.target == draw.target; });
            target = static_cast<std::size_t>(found - targets_.begin());
            // A failed search gives the index one past the end, which is the index the new entry
            // gets from the push. positions must grow in the same step, since both are read with
            // that one index.
            if (found == targets_.end()) {
                targets_.push_back(PicaCompositionTargetSchedule{.target = draw.target});
                // Room for every draw at once: a target's positions grow one by one, draw after draw.
                positions.emplace_back().reserve(draws_.size() - i);
            }
        }
        ++runs_.back().drawCount;
        CountLayer(targets_[target], LayerOf(draw));
        positions[target].push_back(i);
    }
    // Anchors need the whole sequence, as a draw's place in the order depends on what comes after
    // it. They are therefore placed in a second pass, target by target.
    for (std::size_t t = 0; t < targets_.size(); ++t) {
        PlaceAnchors(targets_[t], positions[t]);
    }
}

// Sorts one target into a classification and places its anchors. The positions are ascending and
// not empty. An anchor's position is the number of draws of the whole sequence that must be
// consumed before it is reached. Classifications 1, 2 and 3 get no anchors; 4 and 5 keep the
// shadow map, published geometry and, where the UI allows it, scene end anchors; 0 gets the later
// stages too.
void PicaCompositionSchedule::PlaceAnchors(PicaCompositionTargetSchedule& schedule,
                                           const std::vector<std::uint64_t>& positions) {
    const std::uint64_t end = draws_.size();
    const PicaCompositionTargetReference& target = schedule.target;
    auto before = [&](Renderer::ExtensionStage stage, std::uint64_t position) {
        return PicaCompositionStageAnchor{stage, target, position, draws_[position].drawId, 0};
    };
    // The end of the sequence has no draw to name, so the id is 0 and the flag is 1. The position
    // is the total draw count, reached only when the draws of all targets are consumed.
    auto sequenceEnd = [&](Renderer::ExtensionStage stage) {
        return PicaCompositionStageAnchor{stage, target, end, 0, 1};
    };
    // Before the target's draw that follows index k of its draws, or at the sequence's end after its last.
    auto afterDraw = [&](Renderer::ExtensionStage stage, std::size_t k) {
        // The step goes to the target's own next draw and passes over other targets' draws. With
        // positions {0, 1, 5} in a sequence of 10, k = 1 gives position 5 and k = 2 gives 10.
        return k + 1 < positions.size() ? before(stage, positions[k + 1]) : sequenceEnd(stage);
    };
    const auto draw = [&](std::size_t k) -> const PicaCompositionDrawReference& { return draws_[positions[k]]; };
    const std::size_t count = positions.size();

    if (schedule.unknownLayerCount != 0) {
        schedule.classification = 2;
        return;
    }
    bool scene = false;
    // The value count stands for "none" in this and the other index variables below, since no draw
    // has that index.
    std::size_t firstOpaque = count;
    std::size_t lastOpaque = count;
    for (std::size_t k = 0; k < count; ++k) {
        // The scene test goes by domain and the opaque test by layer alone. An opaque draw outside
        // the Scene domain still sets firstOpaque here and is sorted out by the contiguity check
        // further down.
        scene = scene || DomainOf(draw(k)) == Domain::Scene;
        if (LayerOf(draw(k)) == Layer::OpaqueWorld) {
            firstOpaque = firstOpaque == count ? k : firstOpaque;
            lastOpaque = k;
        }
    }
    if (!scene) {
        schedule.classification = 1;
        return;
    }
    if (firstOpaque == count) {
        schedule.classification = 3;
        return;
    }

    // This anchor goes in before the order checks, so a target that ends as classification 4 or 5
    // still has its shadow map stage.
    anchors_.push_back(before(kShadowMapStage, positions[firstOpaque]));
    // The scene ends before the target's UI when the UI is all that follows it, after the target's last
    // draw when it has no UI; UI drawn between world draws leaves no point where the scene is finished.
    std::size_t firstUi = count;
    for (std::size_t k = 0; k < count && firstUi == count; ++k) {
        firstUi = DomainOf(draw(k)) == Domain::Ui ? k : count;
    }
    // Starts true only when there is a UI draw, and one later draw from another domain makes it
    // false. Scene, UI, UI passes; scene, UI, scene fails, and the target then has neither a scene
    // end nor a before-UI anchor.
    bool uiLast = firstUi < count;
    for (std::size_t k = firstUi; k < count; ++k) {
        uiLast = uiLast && DomainOf(draw(k)) == Domain::Ui;
    }
    if (firstUi == count) {
        // The position right after the target's last draw is reached as soon as that draw is
        // consumed, without waiting for the rest of the sequence. The id, if there is one, belongs
        // to a draw of another target; the end flag tells such an anchor from one that stands
        // before a draw of its own target.
        const std::uint64_t after = positions.back() + 1;
        for (const Renderer::ExtensionStage stage : {kSceneEndStage, kBeforeUiStage}) {
            anchors_.push_back({stage, target, after, after < end ? draws_[after].drawId : 0, 1});
        }
    } else if (uiLast) {
        anchors_.push_back(before(kSceneEndStage, positions[firstUi]));
        anchors_.push_back(before(kBeforeUiStage, positions[firstUi]));
    }
    // Finds the end of the first unbroken opaque run among the target's own draws. The anchor goes
    // into a separate list, so a target of classification 4 or 5 can have published geometry while
    // FindAnchor still reports no stage 6 for it.
    std::size_t afterOpaqueRun = firstOpaque;
    while (afterOpaqueRun < count && LayerOf(draw(afterOpaqueRun)) == Layer::OpaqueWorld) {
        ++afterOpaqueRun;
    }
    publishedGeometryAnchors_.push_back(afterOpaqueRun < count
                                            ? before(kPublishedGeometryStage, positions[afterOpaqueRun])
                                            : sequenceEnd(kPublishedGeometryStage));

    // Between the first and the last opaque draw everything must be opaque and in the Scene
    // domain. Opaque, transparent, opaque ends here, and so does a UI draw in the middle.
    for (std::size_t k = firstOpaque; k <= lastOpaque; ++k) {
        if (DomainOf(draw(k)) != Domain::Scene || LayerOf(draw(k)) != Layer::OpaqueWorld) {
            schedule.classification = 4;
            return;
        }
    }
    // The tail must be transparent draws followed by atmosphere draws, and either part may be
    // missing. UI draws are skipped wherever they stand, so opaque, UI, transparent still reaches
    // classification 0, though without a scene end anchor.
    std::size_t firstAtmosphere = count;
    std::size_t lastTransparent = count;
    for (std::size_t k = lastOpaque + 1; k < count; ++k) {
        const Domain domain = DomainOf(draw(k));
        if (domain == Domain::Ui) {
            continue;
        }
        const Layer layer = LayerOf(draw(k));
        const bool tailLayer =
            layer == Layer::Atmosphere || (layer == Layer::TransparentWorld && firstAtmosphere == count);
        if (domain != Domain::Scene || !tailLayer) {
            schedule.classification = 5;
            return;
        }
        if (layer == Layer::Atmosphere) {
            firstAtmosphere = firstAtmosphere == count ? k : firstAtmosphere;
        } else {
            lastTransparent = k;
        }
    }

    schedule.classification = 0;
    // For one target drawing opaque, opaque, transparent, transparent, atmosphere, UI at positions
    // 0 to 5, stages 5 and 6 land on 2, stages 7 and 8 on 4, stages 0 and 9 on 5 and stage 10 on
    // 6.
    const PicaCompositionStageAnchor afterOpaque = afterDraw(5, lastOpaque);
    anchors_.push_back(afterOpaque);
    PicaCompositionStageAnchor stage6 = afterOpaque;
    stage6.stage = 6;
    anchors_.push_back(stage6);
    PicaCompositionStageAnchor stage7 = afterOpaque;
    if (firstAtmosphere != count) {
        stage7 = before(7, positions[firstAtmosphere]);
    } else if (lastTransparent != count) {
        stage7 = afterDraw(7, lastTransparent);
    }
    // The copy may still carry stage 5 from afterOpaque, when the tail has neither atmosphere nor
    // transparent draws, so the stage is set whichever way the position was chosen.
    stage7.stage = 7;
    anchors_.push_back(stage7);
    PicaCompositionStageAnchor stage8 = firstAtmosphere != count ? before(8, positions[firstAtmosphere]) : stage7;
    stage8.stage = 8;
    anchors_.push_back(stage8);
    anchors_.push_back(sequenceEnd(10));
}

// Draws must arrive in exactly the compiled order. A refusal counts a mismatch but does not
// advance, so the same entry is expected from the next call and the schedule stays valid.
bool PicaCompositionSchedule::ConsumeDraw(const PicaCompositionDrawReference& reference, std::string* error) {
    if (!valid_ || consumedDrawCount_ >= draws_.size()) {
        ++mismatchCount_;
        return RefusePicaOperation(error, "native PICA draw has no matching composition schedule entry");
    }
    // The id counts here, unlike in the grouping into runs: two draws of one run are still not
    // interchangeable.
    if (!(draws_[consumedDrawCount_] == reference)) {
        ++mismatchCount_;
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
    stats.anchorCount = static_cast<std::uint32_t>(anchors_.size());
    // The index into this table is the classification that PlaceAnchors assigns, so its order has
    // to follow those numbers.
    std::uint32_t* const byClassification[] = {&stats.worldStageTargets,         &stats.nonSceneTargets,
                                               &stats.unknownLayerTargets,       &stats.missingOpaqueWorldTargets,
                                               &stats.noncontiguousWorldTargets, &stats.noncanonicalTailTargets};
    for (const PicaCompositionTargetSchedule& schedule : targets_) {
        if (schedule.classification < std::size(byClassification)) {
            ++*byClassification[schedule.classification];
        }
    }
    stats.mismatchCount = mismatchCount_;
    return stats;
}

const PicaCompositionTargetSchedule* PicaCompositionSchedule::FindTarget(
    const PicaCompositionTargetReference& target) const {
    for (const PicaCompositionTargetSchedule& schedule : targets_) {
        if (schedule.target == target) {
            return &schedule;
        }
    }
    return nullptr;
}

// Position 0 is reached as soon as the schedule is valid, before any draw is consumed; position 4
// is reached once draws 0 to 3 are.
bool PicaCompositionSchedule::Reached(const PicaCompositionStageAnchor& anchor) const {
    return valid_ && consumedDrawCount_ >= anchor.position;
}

// PlaceAnchors adds each stage at most once per target to this list, so the first match is the
// only one. The pointer leads into the schedule's own storage and lasts until the next compile or
// reset.
const PicaCompositionStageAnchor* PicaCompositionSchedule::FindAnchor(
    Renderer::ExtensionStage stage, const PicaCompositionTargetReference& target) const {
    for (const PicaCompositionStageAnchor& anchor : anchors_) {
        if (anchor.stage == stage && anchor.target == target) {
            return &anchor;
        }
    }
    return nullptr;
}

const PicaCompositionStageAnchor* PicaCompositionSchedule::FindAnchorBeforeDraw(
    Renderer::ExtensionStage stage, const PicaCompositionTargetReference& target, std::uint64_t drawId) const {
    for (const PicaCompositionStageAnchor& anchor : anchors_) {
        // The end flag has to be tested along with the id, because an anchor after a target's last
        // draw can carry the id of another target's draw.
        if (anchor.stage == stage && anchor.target == target && anchor.atTargetEnd == 0 &&
            anchor.drawIdentity == drawId) {
            return &anchor;
        }
    }
    return nullptr;
}

const PicaCompositionStageAnchor* PicaCompositionSchedule::FindTargetEndAnchor(
    Renderer::ExtensionStage stage, const PicaCompositionTargetReference& target) const {
    const PicaCompositionStageAnchor* anchor = FindAnchor(stage, target);
    return anchor != nullptr && anchor->atTargetEnd != 0 ? anchor : nullptr;
}

const PicaCompositionStageAnchor* PicaCompositionSchedule::FindPublishedGeometryAnchor(
    const PicaCompositionTargetReference& target) const {
    for (const PicaCompositionStageAnchor& anchor : publishedGeometryAnchors_) {
        if (anchor.target == target) {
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
    // The fallback stage is tried only when the plan's own stage has no anchor for this target; an
    // anchor that exists but is not yet reached is still the answer.
    if (const PicaCompositionStageAnchor* anchor = schedule.FindAnchor(plan.Stage(), target)) {
        return anchor;
    }
    const std::optional<Renderer::ExtensionStage> fallback = plan.FallbackStage();
    return fallback ? schedule.FindAnchor(*fallback, target) : nullptr;
}

Renderer::ExtensionSurfaceIdentity BuildPicaExtensionSurfaceIdentity(const PicaCompositionTargetReference& target) {
    const std::uint64_t fields[] = {target.namespaceId, target.colorAddress, target.depthAddress, target.width,
                                    target.height,      target.colorFormat,  target.depthFormat};
    // Each field is fed in as eight bytes, lowest first, by an xor and a multiplication with the
    // 64-bit FNV prime. Shifting the bytes out makes the result the same on hosts of either byte
    // order. The order of the fields is part of the identity.
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (const std::uint64_t field : fields) {
        for (int byte = 0; byte < 8; ++byte) {
            hash = (hash ^ ((field >> (8 * byte)) & 0xffu)) * 0x100000001b3ull;
        }
    }
    // A hash of zero is replaced by 1, so the last part of the identity is never zero.
    return {{target.namespaceId, target.colorAddress, hash == 0 ? 1 : hash}};
}

PicaExtensionScheduleBoundary BuildPicaExtensionScheduleBoundary(const PicaCompositionSchedule& schedule,
                                                                 const PicaCompositionStageAnchor& anchor) {
    if (!schedule.Valid()) {
        return {};
    }
    // The anchor is looked up again and compared whole, so one kept from an earlier compile whose
    // position or draw has changed gives an empty boundary.
    const PicaCompositionStageAnchor* held = schedule.FindAnchor(anchor.stage, anchor.target);
    if (held == nullptr || !(*held == anchor)) {
        return {};
    }
    PicaExtensionScheduleBoundary boundary;
    boundary.sequenceId = schedule.SequenceId();
    boundary.surface = BuildPicaExtensionSurfaceIdentity(anchor.target);
    boundary.stage = anchor.stage;
    boundary.atTargetEnd = anchor.atTargetEnd;
    boundary.drawIdentity = anchor.drawIdentity;
    boundary.reached = schedule.Reached(anchor);
    return boundary;
}

PicaDisplayComposition ResolvePicaDisplayComposition(const PicaCompositionSchedule& schedule,
                                                     const PicaCompositionTargetReference& target) {
    PicaDisplayComposition composition;
    composition.target = target;
    if (!schedule.Valid()) {
        return composition;
    }
    composition.sequenceId = schedule.SequenceId();
    const PicaCompositionTargetSchedule* record = schedule.FindTarget(target);
    const PicaCompositionStageAnchor* sceneEnd = schedule.FindAnchor(kSceneEndStage, target);
    // With the scene end at position 5 and the target's UI from draw 5 on, the scene counts as
    // resolved at 5 consumed draws; at 6 the domain is still Scene but sceneResolved is false.
    if (sceneEnd != nullptr && schedule.Reached(*sceneEnd)) {
        composition.domain = Domain::Scene;
        // Once one of the target's UI draws was consumed the copy holds UI over the scene.
        composition.sceneResolved =
            record != nullptr && (record->uiCount == 0 || schedule.ConsumedDrawCount() <= sceneEnd->position);
    } else if (record != nullptr && record->classification == 1 && record->drawCount != 0 &&
               record->uiCount == record->drawCount) {
        // Reached only for a target without any Scene draw whose draws all lie on the UI layer.
        // Consumption is not asked about here.
        composition.domain = Domain::Ui;
    }
    return composition;
}

}  // namespace Frelk::RendererDuomar

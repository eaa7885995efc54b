#pragma once
// The renderer's compiled composition schedule: the published draws of one composition sequence in
// order, grouped into runs of draws that agree in everything but their identity, one record per target
// with the classification of its draw order, and the anchors where extension work (shadow maps, the
// scene's end before the UI, published grass geometry) runs between two draws. Every submitted draw is
// checked against it and consumes its next entry.
//
// Compile rejects a sequence with the well-formedness rule every side of the interface shares and leaves
// the schedule reset and invalid. Anchors are placed only on a scene target whose draw order the stages
// can stand in: its opaque world draws first and contiguous, then transparent world, then atmosphere, with
// the user interface last. Plain values; one thread at a time.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/interfaces/PicaRenderTypes.h"
#include "frelk/wexor/effects/ExtensionPassSchedule.h"

namespace Frelk::RendererDuomar {

// A maximal stretch of consecutive draws whose references agree in every member except drawId; the
// reference holds the shared members (its drawId is that of the run's first draw).
struct PicaCompositionRun {
    PicaCompositionDrawReference reference;
    std::uint64_t firstDraw = 0;
    std::uint64_t drawCount = 0;

    bool operator==(const PicaCompositionRun&) const = default;
};

// A point where an extension stage runs: before the draw at `position` (a position equal to the draw
// count: after every draw), whose identity is `drawIdentity` (0 past the end). `atTargetEnd` 1: the anchor
// lies after the target's last relevant draw rather than before one of its draws.
struct PicaCompositionStageAnchor {
    Renderer::ExtensionStage stage = 0;  // 0 to 10
    PicaCompositionTargetReference target;
    std::uint64_t position = 0;
    std::uint64_t drawIdentity = 0;
    std::uint8_t atTargetEnd = 0;

    bool operator==(const PicaCompositionStageAnchor&) const = default;
};

// One distinct target of the sequence, in order of first use, with its draws counted by layer.
// classification: 0 canonical world target (the only one with stage anchors beyond 3, 0 and 9), 1 no draw
// of the scene domain, 2 has draws of layer Unknown, 3 no opaque world draw, 4 opaque world draws not
// contiguous, 5 what follows the opaque world draws is not transparent, then atmosphere, then UI.
struct PicaCompositionTargetSchedule {
    PicaCompositionTargetReference target;
    std::uint8_t classification = 1;
    std::uint32_t drawCount = 0;
    std::uint32_t opaqueWorldCount = 0;
    std::uint32_t transparentWorldCount = 0;
    std::uint32_t atmosphereCount = 0;
    std::uint32_t uiCount = 0;
    std::uint32_t unknownLayerCount = 0;

    bool operator==(const PicaCompositionTargetSchedule&) const = default;
};

struct PicaCompositionScheduleStats {
    std::uint32_t drawCount = 0;
    std::uint32_t consumedDrawCount = 0;
    std::uint32_t runCount = 0;
    std::uint32_t targetCount = 0;
    std::uint32_t anchorCount = 0;  // the stage anchors, not the published-geometry ones
    // Targets per classification 0 to 5.
    std::uint32_t worldStageTargets = 0;
    std::uint32_t nonSceneTargets = 0;
    std::uint32_t unknownLayerTargets = 0;
    std::uint32_t missingOpaqueWorldTargets = 0;
    std::uint32_t noncontiguousWorldTargets = 0;
    std::uint32_t noncanonicalTailTargets = 0;
    std::uint32_t mismatchCount = 0;

    bool operator==(const PicaCompositionScheduleStats&) const = default;
};

// The diagnostics keys of the stats, in member order.
inline constexpr std::array<std::string_view, 12> kPicaCompositionScheduleStatKeys = {
    "pica_composition_published_draw_count",
    "pica_composition_consumed_draw_count",
    "pica_composition_run_count",
    "pica_composition_target_count",
    "pica_composition_stage_anchor_count",
    "pica_composition_world_stage_target_count",
    "pica_composition_non_scene_target_count",
    "pica_composition_unknown_layer_target_count",
    "pica_composition_missing_opaque_world_target_count",
    "pica_composition_noncontiguous_world_target_count",
    "pica_composition_noncanonical_tail_target_count",
    "pica_composition_execution_mismatch_count",
};

// The stats in member order, beside kPicaCompositionScheduleStatKeys.
std::array<std::uint32_t, 12> PicaCompositionScheduleStatValues(const PicaCompositionScheduleStats& stats);

class PicaCompositionSchedule {
public:
    PicaCompositionSchedule() = default;
    PicaCompositionSchedule(const PicaCompositionSchedule&) = default;
    PicaCompositionSchedule& operator=(const PicaCompositionSchedule&) = default;
    // Moves the five vectors (the moved-from schedule keeps empty ones) and copies the scalars.
    PicaCompositionSchedule(PicaCompositionSchedule&& other) noexcept;
    PicaCompositionSchedule& operator=(PicaCompositionSchedule&& other) noexcept;

    // Resets, then compiles the sequence: runs, target schedules and anchors. False with the rule's
    // message, the schedule reset and invalid.
    bool Compile(const PicaCompositionSequenceView& sequence, std::string* error);
    // A presentation without draws (a frame that drew nothing, or whose draws all ran as dependency work)
    // is refused by Compile; the backend's publication takes it through this instead: every other rule
    // applies, and the schedule becomes valid, empty and fully consumed.
    bool CompileEmptyPresentation(const PicaCompositionSequenceView& sequence, std::string* error);
    // Advances by one draw when the reference equals the next entry member by member; otherwise counts a
    // mismatch and fails, the count unchanged.
    bool ConsumeDraw(const PicaCompositionDrawReference& reference, std::string* error);
    void Reset();

    bool Valid() const { return valid_; }
    PicaCompositionPurpose Purpose() const { return static_cast<PicaCompositionPurpose>(purpose_); }
    std::uint64_t SequenceId() const { return sequenceId_; }
    std::uint64_t ConsumedDrawCount() const { return consumedDrawCount_; }
    PicaCompositionScheduleStats Stats() const;
    std::span<const PicaCompositionDrawReference> Draws() const { return draws_; }
    std::span<const PicaCompositionRun> Runs() const { return runs_; }
    std::span<const PicaCompositionStageAnchor> Anchors() const { return anchors_; }
    std::span<const PicaCompositionStageAnchor> PublishedGeometryAnchors() const { return publishedGeometryAnchors_; }
    std::span<const PicaCompositionTargetSchedule> Targets() const { return targets_; }

    // The schedule of an equal target, or null.
    const PicaCompositionTargetSchedule* FindTarget(const PicaCompositionTargetReference& target) const;
    // Whether the schedule is valid and at least the anchor's position was consumed.
    bool Reached(const PicaCompositionStageAnchor& anchor) const;
    // The target's first stage anchor of that stage, wherever it fires.
    const PicaCompositionStageAnchor* FindAnchor(Renderer::ExtensionStage stage,
                                                 const PicaCompositionTargetReference& target) const;
    // The first stage anchor of that stage and target, not at the target's end, that fires before drawId.
    const PicaCompositionStageAnchor* FindAnchorBeforeDraw(Renderer::ExtensionStage stage,
                                                           const PicaCompositionTargetReference& target,
                                                           std::uint64_t drawId) const;
    // FindAnchor's anchor when it lies at the target's end, else null.
    const PicaCompositionStageAnchor* FindTargetEndAnchor(Renderer::ExtensionStage stage,
                                                          const PicaCompositionTargetReference& target) const;
    // The target's first geometry anchor.
    const PicaCompositionStageAnchor* FindPublishedGeometryAnchor(const PicaCompositionTargetReference& target) const;

private:
    void Tally();
    void PlaceAnchors(PicaCompositionTargetSchedule& schedule, const std::vector<std::uint64_t>& positions);

    std::vector<PicaCompositionDrawReference> draws_;
    std::vector<PicaCompositionRun> runs_;
    std::vector<PicaCompositionStageAnchor> anchors_;
    std::vector<PicaCompositionStageAnchor> publishedGeometryAnchors_;
    std::vector<PicaCompositionTargetSchedule> targets_;
    std::uint64_t sequenceId_ = 0;
    std::uint8_t purpose_ = 0;
    std::uint64_t consumedDrawCount_ = 0;
    std::uint32_t mismatchCount_ = 0;
    bool valid_ = false;
};

// Where an extension pass may run in the schedule; all zero when there is no such point.
using PicaExtensionScheduleBoundary = Renderer::ExtensionScheduleBoundary;

// What a display transfer copies out of a target: the sequence (0 for an invalid schedule), the target,
// the domain whose end the copy shows and whether it is the finished scene without any of the target's UI.
struct PicaDisplayComposition {
    std::uint64_t sequenceId = 0;
    PicaCompositionTargetReference target;
    PicaCompositionDomain domain = PicaCompositionDomain::Unknown;
    bool sceneResolved = false;

    bool operator==(const PicaDisplayComposition&) const = default;
};

// With a valid schedule and plan, the target's anchor of the plan's stage, else that of its fallback stage
// when it has one; null otherwise.
const PicaCompositionStageAnchor* FindPicaEffectPassAnchor(const PicaCompositionSchedule& schedule,
                                                           const Renderer::ExtensionPassSchedulePlan& plan,
                                                           const PicaCompositionTargetReference& target);
// The surface of a target: its namespace word, its colour address and, as the hash, FNV-1a 64 (basis
// 0x14650fb0739d0383) over its seven members, each widened to 64 bits and fed as eight little-endian bytes
// in member order; never 0 (a 0 becomes 1).
Renderer::ExtensionSurfaceIdentity BuildPicaExtensionSurfaceIdentity(const PicaCompositionTargetReference& target);
// When the schedule is valid and the target's first anchor of the anchor's stage equals the given one in
// every member: {sequence, the target's surface, stage, target-end flag, anchor draw, Reached}. Otherwise
// all zero.
PicaExtensionScheduleBoundary BuildPicaExtensionScheduleBoundary(const PicaCompositionSchedule& schedule,
                                                                 const PicaCompositionStageAnchor& anchor);
// Scene once the target's stage-0 anchor is reached, resolved when the target has no UI draw or none of
// them was consumed yet; Ui for a non-scene target drawn only with UI layers; Unknown otherwise.
PicaDisplayComposition ResolvePicaDisplayComposition(const PicaCompositionSchedule& schedule,
                                                     const PicaCompositionTargetReference& target);

}  // namespace Frelk::RendererDuomar

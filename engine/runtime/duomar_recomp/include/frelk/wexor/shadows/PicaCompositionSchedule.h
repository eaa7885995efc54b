#pragma once
// The renderer's compiled composition schedule: the published draws of one composition sequence in
// order, grouped into runs of draws that agree in everything but their identity, one record per target,
// and the anchors where extension work (shadow maps, published grass geometry) runs between two draws.
// Every submitted draw is checked against it and consumes its next entry.
//
// This form compiles, checks and consumes; it classifies no target (every record is class 0) and places
// no anchor, so the anchor queries find nothing in a compiled schedule and a display composition reports
// domain 0. Compile
// rejects a sequence with the well-formedness rule every side of the interface shares and leaves the
// schedule reset and invalid. Plain values; one thread at a time.
#include <array>
#include <cstdint>
#include <string>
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

// A point where an extension stage runs: reached once drawPosition draws were consumed, before the draw
// anchorDrawId (0 at the end of the sequence). A target-end anchor sits after the target's last draw.
struct PicaCompositionStageAnchor {
    Renderer::ExtensionStage stage = 0;  // 0 to 10
    PicaCompositionTargetReference target;
    std::uint64_t drawPosition = 0;
    std::uint64_t anchorDrawId = 0;
    bool atTargetEnd = false;

    bool operator==(const PicaCompositionStageAnchor&) const = default;
};

// One distinct target of the sequence, in order of first use, with its draws counted by layer.
struct PicaCompositionTargetRecord {
    PicaCompositionTargetReference target;
    std::uint8_t classification = 0;  // 0 to 5
    std::uint32_t drawCount = 0;
    std::uint32_t layer1Draws = 0;
    std::uint32_t layer2Draws = 0;
    std::uint32_t layer3Draws = 0;
    std::uint32_t layer4Draws = 0;
    std::uint32_t layer0Draws = 0;  // layer 0 and any layer above 4

    bool operator==(const PicaCompositionTargetRecord&) const = default;
};

struct PicaCompositionScheduleStats {
    std::uint32_t drawCount = 0;
    std::uint32_t consumedDrawCount = 0;
    std::uint32_t runCount = 0;
    std::uint32_t targetCount = 0;
    std::uint32_t stageAnchorCount = 0;
    std::array<std::uint32_t, 6> targetsByClassification{};
    std::uint32_t rejectedDrawCount = 0;

    bool operator==(const PicaCompositionScheduleStats&) const = default;
};

class PicaCompositionSchedule {
public:
    PicaCompositionSchedule() = default;
    PicaCompositionSchedule(const PicaCompositionSchedule&) = default;
    PicaCompositionSchedule& operator=(const PicaCompositionSchedule&) = default;
    // Moves the five vectors (the moved-from schedule keeps empty ones) and copies the scalars.
    PicaCompositionSchedule(PicaCompositionSchedule&& other) noexcept;
    PicaCompositionSchedule& operator=(PicaCompositionSchedule&& other) noexcept;

    // Resets, then compiles the sequence; false with the rule's message, the schedule reset and invalid.
    bool Compile(const PicaCompositionSequenceView& sequence, std::string* error);
    // A presentation without draws (a frame that drew nothing, or whose draws all ran as dependency work)
    // is refused by Compile; the backend's publication takes it through this instead: every other rule
    // applies, and the schedule becomes valid, empty and fully consumed.
    bool CompileEmptyPresentation(const PicaCompositionSequenceView& sequence, std::string* error);
    // Advances by one draw when the reference equals the next entry member by member; otherwise counts a
    // rejection and fails.
    bool ConsumeDraw(const PicaCompositionDrawReference& reference, std::string* error);
    void Reset();

    bool Valid() const { return valid_; }
    PicaCompositionPurpose Purpose() const { return static_cast<PicaCompositionPurpose>(purpose_); }
    std::uint64_t SequenceId() const { return sequenceId_; }
    std::uint64_t ConsumedDrawCount() const { return consumedDrawCount_; }
    PicaCompositionScheduleStats Stats() const;
    const std::vector<PicaCompositionDrawReference>& Draws() const { return draws_; }
    const std::vector<PicaCompositionRun>& Runs() const { return runs_; }
    const std::vector<PicaCompositionTargetRecord>& Targets() const { return targets_; }

    // Whether the schedule is valid and at least the anchor's position was consumed.
    bool Reached(const PicaCompositionStageAnchor& anchor) const;
    // The first stage anchor of that stage and target, not at the target's end, that fires before drawId.
    const PicaCompositionStageAnchor* FindAnchorBeforeDraw(Renderer::ExtensionStage stage,
                                                           const PicaCompositionTargetReference& target,
                                                           std::uint64_t drawId) const;
    // The target's first geometry anchor.
    const PicaCompositionStageAnchor* FindPublishedGeometryAnchor(const PicaCompositionTargetReference& target) const;
    // The target's first stage anchor of that stage, wherever it fires.
    const PicaCompositionStageAnchor* FindTargetStageAnchor(Renderer::ExtensionStage stage,
                                                            const PicaCompositionTargetReference& target) const;

private:
    friend struct PicaCompositionScheduleTestHook;  // places anchors for the tests

    void Tally();

    std::vector<PicaCompositionDrawReference> draws_;
    std::vector<PicaCompositionRun> runs_;
    std::vector<PicaCompositionStageAnchor> stageAnchors_;
    std::vector<PicaCompositionStageAnchor> geometryAnchors_;
    std::vector<PicaCompositionTargetRecord> targets_;
    std::uint64_t sequenceId_ = 0;
    std::uint8_t purpose_ = 0;
    std::uint64_t consumedDrawCount_ = 0;
    std::uint32_t rejectedDrawCount_ = 0;
    bool valid_ = false;
};

// Where an extension pass may run in the schedule; all zero when there is no such point.
using PicaExtensionScheduleBoundary = Renderer::ExtensionScheduleBoundary;

// How far a target's composition got when a display transfer reads it: the sequence, the domain (1 the
// scene's end was reached, 2 a user-interface target was fully drawn, 0 neither) and whether all of the
// target's draws were consumed.
struct PicaDisplayComposition {
    std::uint64_t sequenceId = 0;
    std::uint8_t domain = 0;
    bool complete = false;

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
// Domain 0; complete when the schedule is valid, the target has draws in it and all were consumed.
PicaDisplayComposition ResolvePicaDisplayComposition(const PicaCompositionSchedule& schedule,
                                                     const PicaCompositionTargetReference& target);

}  // namespace Frelk::RendererDuomar

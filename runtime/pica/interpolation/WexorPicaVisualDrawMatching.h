#pragma once

// Which draw of the previous visual frame shows the same thing as each draw of the current one. The game
// gives draws no object ids, so the pairing is inferred from the plans in phases of falling confidence:
// the temporal identity the game's hooks publish, then three identities hashed from the plan (visual,
// structural, pipeline), each guarded by a layout check. Groups of equal identity are paired in order
// when both sides hold as many draws, or by an order-preserving alignment that pairs the most compatible
// draws with the smallest uniform change and position shift.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/pica/frames/WexorPicaVisualFrame.h"
#include "runtime/pica/identity/WexorPicaVisualDrawIdentity.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"

namespace WexorNativeGame {

enum class VisualDrawMatchKind : std::uint8_t {
    Unique = 0,         // one draw on each side with the same temporal key or visual identity
    IdentityGroup = 1,  // a group of equal visual identities paired in order
    Structural = 2,
    Pipeline = 3,
};

struct VisualDrawMatch {
    std::uint64_t previousIndex = 0;  // into the previous frame's draws
    VisualDrawMatchKind kind = VisualDrawMatchKind::Unique;
};

struct VisualDrawMatching {
    std::vector<std::optional<VisualDrawMatch>> matches;  // one per current draw; empty = unmatched
    std::uint64_t uniqueMatches = 0;
    std::uint64_t groupMatches = 0;
    std::uint64_t structuralMatches = 0;
    std::uint64_t pipelineMatches = 0;
    std::uint64_t ambiguousPrevious = 0;  // previous draws that sat in groups that could not be paired
    std::uint64_t ambiguousCurrent = 0;
    std::uint64_t unmatchedPrevious = 0;
    std::uint64_t unmatchedCurrent = 0;
};

bool HaveMatchingPipelineLayout(const WexorPicaVulkanDrawPlan& previous, const WexorPicaVulkanDrawPlan& current);
bool HaveMatchingStructuralLayout(const WexorPicaVulkanDrawPlan& previous, const WexorPicaVulkanDrawPlan& current);
inline bool AreWexorPicaVisualDrawsCompatible(const WexorPicaVulkanDrawPlan& previous,
                                              const WexorPicaVulkanDrawPlan& current) {
    return HaveMatchingPipelineLayout(previous, current);
}

// The same index data: a shared buffer, equal content identities at one address, or equal bytes.
bool EqualIndexBytes(const WexorPicaVulkanDrawPlan& a, const WexorPicaVulkanDrawPlan& b);

// The largest relative change of the vertex float uniforms between the two plans (0 when none is finite
// on both sides); uniform 89 and 92 to 95 hold indices and layout words, not motion, and are skipped.
double NormalizedVertexUniformDelta(const WexorPicaVulkanDrawPlan& previous, const WexorPicaVulkanDrawPlan& current);

// The visual identity of every draw of the frame: the frame's own when it carries one per draw.
std::vector<std::uint64_t> ComputeWexorPicaVisualFrameIdentities(const WexorPicaVisualFrame& frame);

using VisualDrawIdentityFunction = std::uint64_t (*)(const WexorPicaVulkanDrawPlan&);
using VisualDrawLayoutPredicate = bool (*)(const WexorPicaVulkanDrawPlan& previous,
                                           const WexorPicaVulkanDrawPlan& current);

// One identity of every draw of a frame, each computed at most once: the precomputed value when values
// are given for every draw, otherwise computed on first use and kept. The frame and the precomputed
// values must outlive this.
class VisualIdentityValues {
public:
    VisualIdentityValues(const WexorPicaVisualFrame& frame, VisualDrawIdentityFunction identity,
                         const std::vector<std::uint64_t>* precomputed = nullptr);

    std::uint64_t operator[](std::size_t draw);
    const WexorPicaVisualFrame& Frame() const { return *frame_; }

private:
    const WexorPicaVisualFrame* frame_;
    VisualDrawIdentityFunction identity_;
    const std::vector<std::uint64_t>* precomputed_;  // null unless it covers every draw
    std::vector<std::uint64_t> values_;
    std::vector<bool> computed_;
};

// What one matching has decided so far: the draws each side has used up, and the result being built.
struct VisualDrawMatchingRun {
    std::vector<bool> consumedPrevious;
    std::vector<bool> consumedCurrent;
    VisualDrawMatching& result;
};

// Pairs in order the unconsumed draws of every identity value that holds as many draws on both sides,
// where the structural layouts agree; unequal groups match nothing and add their sizes (groups of two or
// more) to the ambiguity counters when given. Counters point into the run's result.
void MatchEqualCardinalityGroups(VisualDrawMatchingRun& run, VisualIdentityValues& previous,
                                 VisualIdentityValues& current, VisualDrawMatchKind singletonKind,
                                 VisualDrawMatchKind groupKind, std::uint64_t& singletonCounter,
                                 std::uint64_t& groupCounter, std::uint64_t* ambiguousPrevious = nullptr,
                                 std::uint64_t* ambiguousCurrent = nullptr);

// Within every identity value both sides hold, the order-preserving pairing of unconsumed draws with the
// most pairs the predicate allows and, among those, the least summed uniform change and position shift.
// The table is (previous group size + 1) x (current group size + 1) cells per group.
void MatchMonotonicGroups(VisualDrawMatchingRun& run, VisualIdentityValues& previous, VisualIdentityValues& current,
                          VisualDrawLayoutPredicate predicate, VisualDrawMatchKind kind, std::uint64_t& counter);

// The identities, when given, are the frames' visual identities, one per draw (a caller that keeps the
// current frame's for the next pair saves computing them twice); otherwise they are computed here.
VisualDrawMatching BuildVisualDrawMatching(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current,
                                           const std::vector<std::uint64_t>* previousIdentities = nullptr,
                                           const std::vector<std::uint64_t>* currentIdentities = nullptr);

}  // namespace WexorNativeGame

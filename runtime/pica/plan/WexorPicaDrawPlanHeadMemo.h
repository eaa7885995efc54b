#pragma once

// What the costly steps of a draw plan's head (the canonical identity, the fragment features, the two shader
// keys and the interned uniform records) were computed from and what they gave, kept per draw from one drain
// to the next. A game submits the same list of draws frame after frame, so the draw at the same place in the
// next drain mostly arrives with a byte-equal packet and decoded state; the builder then takes these results
// over instead of computing them again. Every other step of the head (the refusals, the shader source cache's
// look-ups and hit counts, the header, the index scalars) still runs on the new submission, so what may differ
// per submission (its id, the packet's attribution and light binding, the cache's texts) is never kept.
//
// The memo holds at most the draws of the last drain that had any (one entry per position, reused in place),
// and is released with its owner.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/fragment/WexorPicaFragmentFeatureSet.h"
#include "runtime/pica/fragment/WexorPicaSharedFragmentUniforms.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "runtime/pica/identity/WexorPicaCanonicalDrawIdentity.h"
#include "runtime/pica/submission/WexorPicaDrawSubmission.h"
#include "runtime/pica/vertex/WexorPicaSharedVertexUniforms.h"

namespace WexorNativeGame {

// Pairs of shared-array mutation identities whose storages were found equal by content. An identity names
// one content for good (every write gives a fresh one), so a pair stays true, and the draws of a frame whose
// programs were uploaded again compare one program's words once instead of once per draw.
class WexorPicaEqualStorageIdentities {
public:
    bool Holds(std::uint64_t kept, std::uint64_t current) const;
    void Add(std::uint64_t kept, std::uint64_t current);

private:
    static constexpr std::size_t kPairs = 32;
    std::array<std::pair<std::uint64_t, std::uint64_t>, kPairs> pairs_{};
    std::size_t next_ = 0;
};

// One draw's kept head; used only while `valid`, which a refused or cache-missing build clears.
struct WexorPicaKeptPlanHead {
    bool valid = false;
    // The inputs: the packet (without its attribution and light binding, which only the header copies),
    // the decoded state and the fragment mode the fragment key depends on.
    std::optional<WexorPicaDrawPacket> packet;  // optional: a default packet allocates four program arrays
    WexorPicaDecodedDrawState decodedState;
    std::uint32_t tevMode = 0;
    // What they gave.
    WexorPicaCanonicalDrawIdentity canonicalIdentity;
    WexorPicaFragmentFeatureSet fragmentFeatures;
    std::uint64_t vertexKey = 0;
    std::uint64_t fragmentKey = 0;
    WexorPicaSharedVertexUniforms vertexUniforms;
    WexorPicaSharedFragmentUniforms fragmentUniforms;
    // The memo's pairs of equal storages, shared by its entries; null compares every storage by content.
    WexorPicaEqualStorageIdentities* equalStorage = nullptr;
};

// True when the submission and fragment mode give exactly the kept inputs: the packet's arrays compare by
// bytes, its shared arrays by storage or identity and else by content, the lighting tables by pointer and
// else by content, the decoded state by its equality. The geometry stage is compared only for a draw that
// uses one: otherwise none of the kept steps reads it (and such a draw is refused before anything is kept).
// Shared storage found equal by content is adopted, so that the next drain compares it by pointer.
bool MatchWexorPicaKeptPlanHeadInputs(WexorPicaKeptPlanHead& kept, const WexorPicaDrawSubmission& submission,
                                      std::uint32_t tevMode);

// Records the submission's inputs in `kept` (the results are the caller's to set).
void KeepWexorPicaPlanHeadInputs(WexorPicaKeptPlanHead& kept, const WexorPicaDrawSubmission& submission,
                                 std::uint32_t tevMode);

// The kept heads by position in drain order.
class WexorPicaDrawPlanHeadMemo {
public:
    WexorPicaDrawPlanHeadMemo() = default;
    // The entries point at the memo's pairs of equal storages.
    WexorPicaDrawPlanHeadMemo(const WexorPicaDrawPlanHeadMemo&) = delete;
    WexorPicaDrawPlanHeadMemo& operator=(const WexorPicaDrawPlanHeadMemo&) = delete;

    // Starts a drain: entries past the last drain's draws are released (a drain without draws keeps them).
    void BeginDrain();
    // The entry of the drain's next draw.
    WexorPicaKeptPlanHead& Next();
    std::size_t Size() const { return entries_.size(); }

private:
    std::vector<std::unique_ptr<WexorPicaKeptPlanHead>> entries_;
    std::size_t position_ = 0;
    WexorPicaEqualStorageIdentities equalStorage_;
};

}  // namespace WexorNativeGame

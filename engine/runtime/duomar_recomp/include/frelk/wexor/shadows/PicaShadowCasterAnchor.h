#pragma once
// The persistent record the shadow caster lookup keeps per caster key across frames. The caster builder
// keeps in it the placement, box and identity of its last keyed rigid build, so that a draw that moves by
// less than a small tolerance keeps its identity (and its shadow pages) bit for bit; the lookup keeps when
// and by which draw it was last looked up, and whether two draws of one frame ever shared the key (then
// the record is never trusted again). The records are pruned by the composition sequence publication at
// most once every 600 frames.
#include <array>
#include <cstdint>
#include <unordered_map>

#include "frelk/interfaces/PicaRenderTypes.h"
#include "frelk/wexor/shadows/VirtualShadowCaster.h"

namespace Frelk::RendererDuomar {

struct PicaShadowCasterAnchor {
    // Kept by the caster builder.
    std::array<float, 16> matrix{};  // world from model at the last build, column-major
    ShadowBounds bounds;             // the box of the last build
    std::uint64_t key = 0;           // the caller's key the anchor was filled for
    std::uint64_t identity = 0;      // handed out while the anchor holds
    std::uint64_t generation = 0;    // rebuilds of this anchor
    bool valid = false;              // the anchor may be reused
    // Kept by the lookup.
    std::uint64_t lastFrame = 0;   // host frame of the last lookup
    std::uint64_t lastDrawId = 0;  // drawId of the last lookup
    bool ambiguous = false;        // sticky

    bool operator==(const PicaShadowCasterAnchor&) const = default;
};

using PicaShadowCasterAnchors = std::unordered_map<std::uint64_t, PicaShadowCasterAnchor>;

// Frames between two prunings, and how long a record survives its last lookup.
inline constexpr std::uint64_t kShadowCasterAnchorPruneInterval = 600;

// The map key of a caster key and a draw identity: h = (key + 0xbc94a9c283729db5) XOR 0x14650fb0739d0383,
// then owner, instance, part, slot and lifetime combined in as h XOR (v + 0x9e3779b97f4a7c15 + (h << 6) +
// (h >> 2)), all modulo 2^64.
std::uint64_t ShadowCasterAnchorKey(std::uint64_t key, const PicaTemporalIdentity& identity);

// Finds or creates the record of the key and identity for this lookup. Null when the key is 0 or the
// identity lacks its instance, part or lifetime, and for a record two different draws looked up in one
// frame: from then on it is ambiguous and never returned again. Otherwise the record, stamped with the
// frame and the draw.
PicaShadowCasterAnchor* LookUpShadowCasterAnchor(PicaShadowCasterAnchors& anchors, std::uint64_t key,
                                                 const PicaTemporalIdentity& identity, std::uint64_t frameIndex,
                                                 std::uint64_t drawId);

// When frameIndex has reached nextPruneFrame: moves nextPruneFrame to frameIndex + 600 and removes every
// record whose lastFrame + 600 is below frameIndex. Returns whether pruning ran.
bool PruneShadowCasterAnchors(PicaShadowCasterAnchors& anchors, std::uint64_t frameIndex,
                              std::uint64_t& nextPruneFrame);

}  // namespace Frelk::RendererDuomar

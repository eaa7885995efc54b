// The shadow caster records: their lookup with its sticky ambiguity, and the pruning of records no draw
// looked up for 600 frames.
#include "frelk/wexor/shadows/PicaShadowCasterAnchor.h"

#include <iterator>

namespace Frelk::RendererDuomar {

std::uint64_t ShadowCasterAnchorKey(std::uint64_t key, const PicaTemporalIdentity& identity) {
    std::uint64_t h = (key + 0xbc94a9c283729db5ull) ^ 0x14650fb0739d0383ull;
    for (const std::uint64_t value :
         {identity.owner, identity.instance, identity.part, identity.slot, identity.lifetime}) {
        h ^= value + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    }
    return h;
}

PicaShadowCasterAnchor* LookUpShadowCasterAnchor(PicaShadowCasterAnchors& anchors, std::uint64_t key,
                                                 const PicaTemporalIdentity& identity, std::uint64_t frameIndex,
                                                 std::uint64_t drawId) {
    if (key == 0 || identity.instance == 0 || identity.part == 0 || identity.lifetime == 0) {
        return nullptr;
    }
    const auto [it, created] = anchors.try_emplace(ShadowCasterAnchorKey(key, identity));
    PicaShadowCasterAnchor& anchor = it->second;
    // A record made by this lookup has seen no draw yet, even when the frame index is 0.
    if (!created && anchor.lastFrame == frameIndex && anchor.lastDrawId != drawId) {
        anchor.ambiguous = true;
    }
    anchor.lastFrame = frameIndex;
    anchor.lastDrawId = drawId;
    return anchor.ambiguous ? nullptr : &anchor;
}

bool PruneShadowCasterAnchors(PicaShadowCasterAnchors& anchors, std::uint64_t frameIndex,
                              std::uint64_t& nextPruneFrame) {
    if (frameIndex < nextPruneFrame) {
        return false;
    }
    nextPruneFrame = frameIndex + kShadowCasterAnchorPruneInterval;
    for (auto it = anchors.begin(); it != anchors.end();) {
        // Written as a difference so a record from the far past cannot overflow the sum.
        const bool stale =
            it->second.lastFrame < frameIndex && frameIndex - it->second.lastFrame > kShadowCasterAnchorPruneInterval;
        it = stale ? anchors.erase(it) : std::next(it);
    }
    return true;
}

}  // namespace Frelk::RendererDuomar

#pragma once
// The persistent record the shadow caster lookup keeps per caster key across frames: when and by which
// draw it was last looked up, and whether two draws of one frame ever shared the key (then the record
// is never trusted again). The caster state the caster builder keeps in it joins with that builder.
// The records are pruned by the composition sequence publication at most once every 600 frames.
#include <cstdint>
#include <unordered_map>

namespace Frelk::RendererDuomar {

struct PicaShadowCasterAnchor {
    std::uint64_t lastFrame = 0;   // host frame of the last lookup
    std::uint64_t lastDrawId = 0;  // drawId of the last lookup
    bool ambiguous = false;        // sticky

    bool operator==(const PicaShadowCasterAnchor&) const = default;
};

using PicaShadowCasterAnchors = std::unordered_map<std::uint64_t, PicaShadowCasterAnchor>;

// Frames between two prunings, and how long a record survives its last lookup.
inline constexpr std::uint64_t kShadowCasterAnchorPruneInterval = 600;

// When frameIndex has reached nextPruneFrame: moves nextPruneFrame to frameIndex + 600 and removes every
// record whose lastFrame + 600 is below frameIndex. Returns whether pruning ran.
bool PruneShadowCasterAnchors(PicaShadowCasterAnchors& anchors, std::uint64_t frameIndex,
                              std::uint64_t& nextPruneFrame);

}  // namespace Frelk::RendererDuomar

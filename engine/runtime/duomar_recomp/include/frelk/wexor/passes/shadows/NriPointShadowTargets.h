#pragma once
// The point-shadow atlases of the render targets the pass draws point shadows for, with what each slot was
// last rendered with. At most eight targets; a new one evicts the one used least recently. Atlases are
// created and retired through the directional targets' texture allocator and retired list, so a replaced
// atlas lives the same two frames a directional one does. Render thread only.
#include <array>
#include <cstdint>
#include <unordered_map>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowTargets.h"
#include "frelk/wexor/passes/shadows/PointShadowHistorySnapshot.h"
#include "frelk/wexor/shadows/PointShadowLayout.h"
#include "frelk/wexor/shadows/ShadowTargetKey.h"

namespace Frelk::Wexor {

inline constexpr std::uint32_t kPointShadowTargetLimit = 8;

struct PointShadowTarget {
    NriOwnedTexture2D atlas;  // D32 float, the layout's atlas width x height
    RendererDuomar::PointShadowLayout layout;
    std::array<RendererDuomar::PointShadowSlot, RendererDuomar::kPointShadowSlotLimit> slots{};
    std::array<std::uint64_t, RendererDuomar::kPointShadowSlotLimit> slotKeys{};  // 0: must render again
    float range = 0.0f;
    float strength = 0.0f;
    std::uint64_t frameId = 0;  // of the last successful execution; 0: none
    std::uint64_t lastUse = 0;
};

class NriPointShadowTargets {
public:
    // The target of that key with an atlas of the layout's size: kept when its atlas matches, else given a
    // new atlas (the old one retired) and a fresh history. Null when the atlas cannot be created; the
    // targets present stay as they were.
    PointShadowTarget* Ensure(const RendererDuomar::ShadowTargetKey& key,
                              const RendererDuomar::PointShadowLayout& layout, std::uint64_t frameId,
                              NriDirectionalShadowTargets& textures);
    const PointShadowTarget* Find(const RendererDuomar::ShadowTargetKey& key) const;
    // The latest rendering usable at `frameId`; empty for frame 0, an unknown key, a target never rendered
    // or rendered after that frame, or an inconsistent layout. The atlas is sampled with `receiverSampler`.
    PointShadowHistorySnapshot FindLatest(const RendererDuomar::ShadowTargetKey& key, std::uint64_t frameId,
                                          VkSampler receiverSampler) const;
    // Forgets what every target rendered: the next execution renders every slot.
    void InvalidateHistory();
    // Hands every atlas to the retired list and forgets the targets.
    void RetireAll(NriDirectionalShadowTargets& textures, std::uint64_t frameId);
    std::size_t Count() const { return targets_.size(); }

private:
    std::unordered_map<RendererDuomar::ShadowTargetKey, PointShadowTarget, RendererDuomar::ShadowTargetKeyHash>
        targets_;
};

}  // namespace Frelk::Wexor

/*
 * Keeps one depth atlas per shadow key for point shadows and reuses it for as long as its size
 * stays the same. Ensure makes or refreshes an entry for a frame, and the lookups hand the entry
 * or a snapshot of it to readers. Textures come from the directional shadow targets object that is
 * passed in, and atlases that are dropped go back to it with the frame number.
 */
#include "frelk/wexor/passes/shadows/NriPointShadowTargets.h"

namespace Frelk::Wexor {

namespace {

constexpr std::uint32_t kPointAtlasUsage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;

}  // namespace

PointShadowTarget* NriPointShadowTargets::Ensure(const RendererDuomar::ShadowTargetKey& key,
                                                 const RendererDuomar::PointShadowLayout& layout, std::uint64_t frameId,
                                                 NriDirectionalShadowTargets& textures) {
    textures.CollectRetired(frameId);
    const auto found = targets_.find(key);
    // Only the atlas size decides reuse. A layout that differs in other ways replaces the stored
    // one, while the slots and history of the entry stay.
    if (found != targets_.end() && found->second.atlas.image != VK_NULL_HANDLE &&
        found->second.layout.atlasWidth == layout.atlasWidth &&
        found->second.layout.atlasHeight == layout.atlasHeight) {
        found->second.layout = layout;
        found->second.lastUse = frameId;
        return &found->second;
    }
    PointShadowTarget fresh;
    // The new atlas is made before the old one is given up, so a failed creation leaves the map
    // unchanged.
    if (!textures.CreateTexture(layout.atlasWidth, layout.atlasHeight, kPointAtlasUsage, fresh.atlas)) {
        return nullptr;
    }
    fresh.layout = layout;
    fresh.lastUse = frameId;
    if (found != targets_.end()) {
        textures.Retire(found->second.atlas, frameId);
        found->second = fresh;
        return &found->second;
    }
    // A new key at the limit pushes out the entry with the smallest lastUse; on a tie the first
    // one met goes.
    if (targets_.size() >= kPointShadowTargetLimit) {
        auto oldest = targets_.begin();
        for (auto it = targets_.begin(); it != targets_.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) {
                oldest = it;
            }
        }
        textures.Retire(oldest->second.atlas, frameId);
        targets_.erase(oldest);
    }
    return &targets_.emplace(key, fresh).first->second;
}

const PointShadowTarget* NriPointShadowTargets::Find(const RendererDuomar::ShadowTargetKey& key) const {
    const auto found = targets_.find(key);
    return found == targets_.end() ? nullptr : &found->second;
}

PointShadowHistorySnapshot NriPointShadowTargets::FindLatest(const RendererDuomar::ShadowTargetKey& key,
                                                             std::uint64_t frameId, VkSampler receiverSampler) const {
    const PointShadowTarget* target = frameId != 0 ? Find(key) : nullptr;
    // A frameId of 0 marks a target without history. A request for frame 10 accepts a target from
    // frame 9 or 10 and refuses one from 11.
    if (target == nullptr || target->frameId == 0 || target->frameId > frameId ||
        target->atlas.image == VK_NULL_HANDLE || !target->layout.Consistent()) {
        return {};
    }
    PointShadowHistorySnapshot snapshot;
    snapshot.atlas = target->atlas.image;
    snapshot.atlasView = target->atlas.shaderResourceView;
    snapshot.receiverSampler = receiverSampler;
    snapshot.layout = target->layout;
    snapshot.slots = target->slots;
    snapshot.range = target->range;
    snapshot.strength = target->strength;
    snapshot.frameId = target->frameId;
    return snapshot;
}

void NriPointShadowTargets::InvalidateHistory() {
    // Atlas and layout stay, so Ensure can still reuse the texture.
    for (auto& [key, target] : targets_) {
        target.frameId = 0;
        target.slots = {};
        target.slotKeys = {};
    }
}

void NriPointShadowTargets::RetireAll(NriDirectionalShadowTargets& textures, std::uint64_t frameId) {
    for (auto& [key, target] : targets_) {
        textures.Retire(target.atlas, frameId);
    }
    targets_.clear();
}

}  // namespace Frelk::Wexor

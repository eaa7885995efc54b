/*
 * Keeps one shadow history for each target key: a composed depth atlas, layout atlases created on
 * demand, and the receiver state that FindLatestHistory turns into a snapshot. EnsureTarget is the
 * entry point; it first collects old textures, then reuses, replaces or evicts a history. Textures
 * taken out of use pass through Retire into a list and are destroyed some frames later, since
 * command buffers already recorded may still use them. DestroyAll skips that delay, so the GPU
 * must be done with the images by then.
 */
#include "frelk/wexor/passes/shadows/NriDirectionalShadowTargets.h"

namespace Frelk::Wexor {

namespace {

// The two usages pair up: a layout atlas can be copied from, the composed atlas can be copied
// into. Vulkan rejects such a copy if either transfer bit is missing.
constexpr std::uint32_t kComposedAtlasUsage =
    VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;

// The raw handle value is the key. Vulkan may give a new image the value of a destroyed one, so an
// entry has to be forgotten before its image goes away.
std::uint64_t StateKey(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

constexpr std::uint32_t kLayoutAtlasUsage =
    VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;

}  // namespace

RendererDuomar::PicaDirectionalShadowHistoryState FreshDirectionalShadowHistoryState() {
    return {};  // weight 1, one layout across, no layout, never rendered, no contact shadows
}

// Overwrites the texture without releasing it, so it must not own an image on entry. On failure it
// ends empty, which lets callers test the image handle alone.
bool NriDirectionalShadowTargets::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t usage,
                                                NriOwnedTexture2D& texture) {
    texture = {};
    if (!allocator_.create) {
        return false;
    }
    const NriOwnedTexture2DDesc desc{width, height, kDirectionalShadowFormat, usage,
                                     1,     1,      VK_SAMPLE_COUNT_1_BIT,    false};
    if (!allocator_.create(desc, texture) || texture.image == VK_NULL_HANDLE) {
        texture = {};
        return false;
    }
    return true;
}

// Releases at once and leaves states_ untouched: Retire has already forgotten the images on the
// retired list, and DestroyAll clears the whole tracker.
void NriDirectionalShadowTargets::Destroy(NriOwnedTexture2D& texture) {
    if (texture.image != VK_NULL_HANDLE && allocator_.destroy) {
        allocator_.destroy(texture.image);
    }
    texture = {};
}

// Layout atlases are created on first use, one square of history.size per slot; a slot out of
// range is refused, and a later call for the same slot keeps the existing image.
bool NriDirectionalShadowTargets::EnsureLayoutAtlas(TargetHistory& history, std::uint32_t slot) {
    if (slot >= history.layouts.size()) {
        return false;
    }
    LayoutEntry& entry = history.layouts[slot];
    return entry.atlas.image != VK_NULL_HANDLE ||
           CreateTexture(history.size, history.size, kLayoutAtlasUsage, entry.atlas);
}

// Moves ownership to the retired list and empties the caller's texture, so the image cannot be
// released twice.
void NriDirectionalShadowTargets::Retire(NriOwnedTexture2D& texture, std::uint64_t frameId) {
    if (texture.image == VK_NULL_HANDLE) {
        return;
    }
    states_.Forget(StateKey(texture.image));
    retired_.push_back({texture, frameId});
    texture = {};
}

void NriDirectionalShadowTargets::RetireHistory(TargetHistory& history, std::uint64_t frameId) {
    Retire(history.composedAtlas, frameId);
    Retire(history.contactDepth, frameId);
    Retire(history.contactOutput, frameId);
    for (LayoutEntry& entry : history.layouts) {
        Retire(entry.atlas, frameId);
    }
    // The reset also drops size, keyframes and receiver state, so the caller has to replace or
    // erase the entry, as EnsureTarget does.
    history = TargetHistory{};
}

// With a delay of two frames, a texture retired in frame 10 is kept in frame 11 and destroyed in
// frame 12.
void NriDirectionalShadowTargets::CollectRetired(std::uint64_t frameId) {
    std::vector<RetiredTexture> kept;
    kept.reserve(retired_.size());
    for (RetiredTexture& retired : retired_) {
        if (retired.frameId > frameId) {
            // Frame ids restarted (a renderer reset): count the two frames from now, or the texture would
            // wait for a frame id it may never see again and live until shutdown.
            retired.frameId = frameId;
        }
        // The clamp above also keeps this unsigned subtraction from wrapping: frame 3 minus 900
        // would be a huge age and destroy the texture at once.
        if (frameId - retired.frameId >= kShadowRetireFrames) {
            Destroy(retired.texture);
        } else {
            kept.push_back(retired);
        }
    }
    retired_ = std::move(kept);
}

std::unique_ptr<NriDirectionalShadowTargets::TargetHistory> NriDirectionalShadowTargets::FreshHistory(
    std::uint32_t size, std::uint64_t frameId) {
    auto history = std::make_unique<TargetHistory>();
    if (!CreateTexture(size, size, kComposedAtlasUsage, history->composedAtlas)) {
        return nullptr;
    }
    RendererDuomar::VirtualShadowKeyframeParameters parameters;
    // Keyframe mode needs an image limit of at least three times the size: with a limit of 16384,
    // size 4096 needs 12288 and gets it, size 8192 needs 24576 and does not. The 64-bit product
    // cannot overflow.
    parameters.keyframeMode = std::uint64_t{maximumImageDimension_} >= 3ull * size;
    history->keyframes = RendererDuomar::VirtualShadowKeyframes(parameters);
    history->receiver = FreshDirectionalShadowHistoryState();
    history->size = size;
    history->layoutsAcross = 1;
    history->lastUse = frameId;
    return history;
}

NriDirectionalShadowTargets::TargetHistory* NriDirectionalShadowTargets::EnsureTarget(
    const RendererDuomar::ShadowTargetKey& key, std::uint32_t size, std::uint64_t frameId) {
    CollectRetired(frameId);
    const auto found = targets_.find(key);
    if (found != targets_.end() && found->second->size == size &&
        found->second->composedAtlas.image != VK_NULL_HANDLE) {
        found->second->lastUse = frameId;
        return found->second.get();
    }
    // The replacement is created before anything is retired, so a failed allocation leaves the
    // existing entries as they were.
    std::unique_ptr<TargetHistory> fresh = FreshHistory(size, frameId);
    if (fresh == nullptr) {
        return nullptr;
    }
    TargetHistory* history = fresh.get();
    if (found != targets_.end()) {
        RetireHistory(*found->second, frameId);
        found->second = std::move(fresh);
        return history;
    }
    // Only a new key can evict. The history with the smallest lastUse goes, and its textures are
    // retired, not destroyed, because recent frames may still read them.
    if (targets_.size() >= kDirectionalShadowTargetLimit) {
        auto oldest = targets_.begin();
        for (auto it = targets_.begin(); it != targets_.end(); ++it) {
            if (it->second->lastUse < oldest->second->lastUse) {
                oldest = it;
            }
        }
        RetireHistory(*oldest->second, frameId);
        targets_.erase(oldest);
    }
    targets_.emplace(key, std::move(fresh));
    return history;
}

// Changes the atlas width to layoutsAcross times size. If creation fails, the old atlas and count
// stay; if it succeeds, resized tells the caller that the new image holds no depth yet.
bool NriDirectionalShadowTargets::ResizeAtlas(TargetHistory& history, std::uint32_t layoutsAcross,
                                              std::uint64_t frameId, bool& resized) {
    resized = false;
    if (layoutsAcross == history.layoutsAcross) {
        return true;
    }
    NriOwnedTexture2D atlas;
    if (!CreateTexture(layoutsAcross * history.size, history.size, kComposedAtlasUsage, atlas)) {
        return false;
    }
    Retire(history.composedAtlas, frameId);
    history.composedAtlas = atlas;
    history.layoutsAcross = layoutsAcross;
    resized = true;
    return true;
}

void NriDirectionalShadowTargets::DestroyAll() {
    for (auto& [key, history] : targets_) {
        Destroy(history->composedAtlas);
        Destroy(history->contactDepth);
        Destroy(history->contactOutput);
        for (LayoutEntry& entry : history->layouts) {
            Destroy(entry.atlas);
        }
    }
    for (RetiredTexture& retired : retired_) {
        Destroy(retired.texture);
    }
    targets_.clear();
    retired_.clear();
    states_.Clear();
}

// Keeps the textures but forgets what they show. The fresh receiver has frame id 0, so
// FindLatestHistory returns an empty snapshot until the target is rendered again.
void NriDirectionalShadowTargets::InvalidateHistory() {
    for (auto& [key, history] : targets_) {
        history->receiver = FreshDirectionalShadowHistoryState();
        for (LayoutEntry& entry : history->layouts) {
            entry.cache.Invalidate();
        }
        history->keyframes.Reset();
    }
}

const NriDirectionalShadowTargets::TargetHistory* NriDirectionalShadowTargets::Find(
    const RendererDuomar::ShadowTargetKey& key) const {
    const auto found = targets_.find(key);
    return found == targets_.end() ? nullptr : found->second.get();
}

NriDirectionalShadowHistorySnapshot NriDirectionalShadowTargets::FindLatestHistory(
    const RendererDuomar::ShadowTargetKey& key, std::uint64_t frameId, VkSampler receiverSampler) const {
    const TargetHistory* history = frameId != 0 && receiverSampler != VK_NULL_HANDLE ? Find(key) : nullptr;
    if (history == nullptr) {
        return {};
    }
    const RendererDuomar::PicaDirectionalShadowHistoryState& state = history->receiver;
    // A frame id below the recorded one means that ids restarted, so the history is not offered.
    if (state.frameId == 0 || state.displayedLayout.levelCount == 0 || frameId < state.frameId ||
        history->composedAtlas.image == VK_NULL_HANDLE || history->composedAtlas.shaderResourceView == VK_NULL_HANDLE) {
        return {};
    }
    // A negative or out-of-range slot means no such layout and yields a null view.
    const auto layoutView = [&](std::int32_t slot) {
        return slot >= 0 && slot < static_cast<std::int32_t>(history->layouts.size())
                   ? history->layouts[static_cast<std::size_t>(slot)].atlas.shaderResourceView
                   : VK_NULL_HANDLE;
    };
    NriDirectionalShadowHistorySnapshot snapshot;
    snapshot.atlas = history->composedAtlas.image;
    snapshot.atlasView = history->composedAtlas.shaderResourceView;
    snapshot.receiverSampler = receiverSampler;
    snapshot.format = kDirectionalShadowFormat;
    snapshot.layout = state.displayedLayout;
    snapshot.pageTable = state.pageTable;
    snapshot.olderLayout = state.olderLayout;
    snapshot.weight = state.weight;
    snapshot.layoutsAcross = state.layoutsAcross;
    snapshot.displayedColumn = state.displayedColumn;
    snapshot.lightDirection = state.lightDirection;
    snapshot.frameId = state.frameId;
    snapshot.strength = state.strength;
    snapshot.bias = state.bias;
    snapshot.pcfRadius = state.pcfRadius;
    snapshot.normalBias = state.normalBias;
    // Contact shadows are passed on only for the very frame that made them, while the atlas may
    // come from an earlier one.
    if (frameId == state.frameId && state.contactValid) {
        snapshot.contactValid = true;
        snapshot.contactMatrix = state.contactMatrix;
        snapshot.contactImage = history->contactOutput.image;
        snapshot.contactView = history->contactOutput.shaderResourceView;
        snapshot.contactWidth = history->contactWidth;
        snapshot.contactHeight = history->contactHeight;
    }
    snapshot.displayedLayoutView = layoutView(state.displayedSlot);
    snapshot.olderLayoutView = layoutView(state.olderSlot);
    return snapshot;
}

}  // namespace Frelk::Wexor

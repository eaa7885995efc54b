#pragma once
// The directional shadow histories of the render targets a pass draws shadows for, with the textures they
// own. At most eight targets are kept; a new one evicts the one used least recently. Textures that are
// replaced or evicted are retired and destroyed only two frames later, as the GPU may still read them in
// the frames in flight. Textures come from an injected allocator, so the bookkeeping runs without a GPU.
// Used by the render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/ResourceState.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowHistorySnapshot.h"
#include "frelk/wexor/shadows/PicaDirectionalShadowHistoryState.h"
#include "frelk/wexor/shadows/ShadowTargetKey.h"
#include "frelk/wexor/shadows/virtual/VirtualShadowKeyframes.h"
#include "frelk/wexor/shadows/virtual/VirtualShadowLayout.h"
#include "frelk/wexor/shadows/virtual/VirtualShadowMapCache.h"

namespace Frelk::Wexor {

// Creates and destroys the owned textures of the histories (the interop context's, or a test's fake).
struct ShadowTextureAllocator {
    std::function<bool(const NriOwnedTexture2DDesc&, NriOwnedTexture2D&)> create;
    std::function<void(VkImage)> destroy;
};

inline constexpr std::uint32_t kDirectionalShadowTargetLimit = 8;
inline constexpr std::uint64_t kShadowRetireFrames = 2;  // frames a retired texture outlives its last use
inline constexpr VkFormat kDirectionalShadowFormat = VK_FORMAT_D32_SFLOAT;

class NriDirectionalShadowTargets {
public:
    // One keyframe layout slot: its atlas (created on first use), the page cache and what the frame
    // prepared with it.
    struct LayoutEntry {
        NriOwnedTexture2D atlas;
        RendererDuomar::VirtualShadowMapCache cache;
        RendererDuomar::VirtualShadowPageStatistics statistics;
        std::uint32_t pendingPages = 0;
        RendererDuomar::VirtualShadowLayout preparedLayout;
        bool preparedValid = false;
    };

    struct TargetHistory {
        NriOwnedTexture2D composedAtlas;  // layoutsAcross x size by size texels
        RendererDuomar::PicaDirectionalShadowHistoryState receiver;
        NriOwnedTexture2D contactDepth;
        NriOwnedTexture2D contactOutput;
        std::uint32_t contactWidth = 0;
        std::uint32_t contactHeight = 0;
        std::array<LayoutEntry, 3> layouts;
        RendererDuomar::VirtualShadowKeyframes keyframes;
        std::uint32_t size = 0;
        std::uint32_t layoutsAcross = 1;
        std::uint32_t trimCounter = 0;  // settled frames, at most 600
        std::uint64_t lastUse = 0;
    };

    struct RetiredTexture {
        NriOwnedTexture2D texture;
        std::uint64_t frameId = 0;
    };

    explicit NriDirectionalShadowTargets(ShadowTextureAllocator allocator = {}) : allocator_(std::move(allocator)) {}
    NriDirectionalShadowTargets(const NriDirectionalShadowTargets&) = delete;
    NriDirectionalShadowTargets& operator=(const NriDirectionalShadowTargets&) = delete;

    void SetAllocator(ShadowTextureAllocator allocator) { allocator_ = std::move(allocator); }
    // The device's largest 2D image side: keyframes need three layouts side by side.
    void SetMaximumImageDimension(std::uint32_t dimension) { maximumImageDimension_ = dimension; }

    // The history of that target at that layout size, made fresh when it is new, its size changed or its
    // atlas is missing. Null when the atlas cannot be created; the histories present stay as they were.
    TargetHistory* EnsureTarget(const RendererDuomar::ShadowTargetKey& key, std::uint32_t size, std::uint64_t frameId);
    // Makes the composed atlas hold `layoutsAcross` layouts side by side; false when the new atlas cannot be
    // created (the old one stays).
    bool ResizeAtlas(TargetHistory& history, std::uint32_t layoutsAcross, std::uint64_t frameId, bool& resized);
    // Creates the layout atlas of that keyframe slot when it is missing (size by size, depth attachment,
    // sampled and copy source); false when it cannot be created.
    bool EnsureLayoutAtlas(TargetHistory& history, std::uint32_t slot);
    // Hands the texture to the retired list (destroyed two frames after `frameId`) and clears it.
    void Retire(NriOwnedTexture2D& texture, std::uint64_t frameId);
    // Retires the history's six textures and makes it a fresh history otherwise.
    void RetireHistory(TargetHistory& history, std::uint64_t frameId);
    // Destroys every texture now and forgets every history.
    void DestroyAll();
    // Forgets what every history rendered (receivers see nothing until the next rendering); textures stay.
    void InvalidateHistory();

    // The latest history of that target usable at `frameId`, sampled with `receiverSampler`; empty for
    // frame 0, an unknown target, one never rendered or without levels, or a frame older than the rendered
    // one. Contact shadows only for the rendered frame itself.
    NriDirectionalShadowHistorySnapshot FindLatestHistory(const RendererDuomar::ShadowTargetKey& key,
                                                          std::uint64_t frameId, VkSampler receiverSampler) const;

    const TargetHistory* Find(const RendererDuomar::ShadowTargetKey& key) const;
    std::size_t TargetCount() const { return targets_.size(); }
    const std::vector<RetiredTexture>& Retired() const { return retired_; }
    ResourceStateTracker& States() { return states_; }
    std::uint32_t MaximumImageDimension() const { return maximumImageDimension_; }

    // A D32 float texture of the allocator (the point atlases are made here too); false when it fails.
    bool CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t usage, NriOwnedTexture2D& texture);
    // Destroys the retired textures whose two frames have passed.
    void CollectRetired(std::uint64_t frameId);

private:
    void Destroy(NriOwnedTexture2D& texture);
    std::unique_ptr<TargetHistory> FreshHistory(std::uint32_t size, std::uint64_t frameId);

    ShadowTextureAllocator allocator_;
    std::uint32_t maximumImageDimension_ = 0;
    std::unordered_map<RendererDuomar::ShadowTargetKey, std::unique_ptr<TargetHistory>,
                       RendererDuomar::ShadowTargetKeyHash>
        targets_;
    std::vector<RetiredTexture> retired_;
    ResourceStateTracker states_;
};

// The receiver state of a history that has rendered nothing.
RendererDuomar::PicaDirectionalShadowHistoryState FreshDirectionalShadowHistoryState();

}  // namespace Frelk::Wexor

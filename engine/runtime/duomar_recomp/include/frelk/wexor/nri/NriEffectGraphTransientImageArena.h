#pragma once
// The transient images of the display effect graph: for each transient allocation plan it creates one
// NRI-owned texture per slot, binds every planned resource to its slot's texture, and keeps up to four such
// configurations so that switching between display graphs reuses images instead of reallocating them.
// Promises: a plan is allocated only when no cached configuration is identical to it or covers it; a
// configuration is evicted only after the recorded work completed; a failed Configure never leaks textures
// and leaves a reason. Refuses: incomplete plans, plans with more than 39 slots or resources, invalid sample
// counts and incomplete bindings. Only the thread that records frames uses it; no locks.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frelk/wexor/effects/EffectTransientConfigurationCache.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/ResourceState.h"

namespace Frelk::Wexor {

struct NriEffectGraphTransientImageBinding {
    EffectResource resource = EffectResource::None;
    NriOwnedTexture2D texture;
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipCount = 0;
    std::uint32_t layerCount = 0;
    std::uint32_t sampleCount = 1;
    std::uint32_t usage = 0;  // Vulkan image-usage bits
    std::uint8_t slotIndex = kEffectTransientNoSlot;
    ResourceStateTracker* stateTracker = nullptr;      // single-mip images
    ResourceStateTracker* mipStateTrackers = nullptr;  // first of one tracker per mip, multi-mip images
    std::uint32_t mipStateTrackerCount = 0;
};

struct NriEffectGraphTransientImageStats {
    std::uint32_t resourceCount = 0;
    std::uint32_t slotCount = 0;
    std::uint32_t aliasOpportunityCount = 0;
    std::uint32_t peakLiveResourceCount = 0;
    std::uint32_t lastAllocatedSlots = 0;
    std::uint64_t totalAllocatedSlots = 0;
    std::uint64_t totalReusedConfigurations = 0;
    bool lastReused = false;
};

class NriEffectGraphTransientImageArena {
public:
    NriEffectGraphTransientImageArena() = default;
    ~NriEffectGraphTransientImageArena();
    NriEffectGraphTransientImageArena(const NriEffectGraphTransientImageArena&) = delete;
    NriEffectGraphTransientImageArena& operator=(const NriEffectGraphTransientImageArena&) = delete;

    bool Initialize(VkDevice device, NriInteropContext& context);
    void Shutdown();
    bool Configure(const EffectTransientAllocationPlan& plan);
    bool ConfiguredFor(const EffectTransientAllocationPlan& plan) const;
    bool ReplacesConfigurationFor(const EffectTransientAllocationPlan& plan) const;
    const NriEffectGraphTransientImageBinding* Find(EffectResource resource) const;
    void InvalidateScreenResources();

    bool Available() const { return available_; }
    const NriEffectGraphTransientImageStats& Stats() const { return stats_; }
    const std::string& UnavailableReason() const { return reason_; }

private:
    // One allocation of a plan.
    struct Configuration {
        std::array<NriOwnedTexture2D, kEffectResourceCount> slotTextures{};
        std::array<NriEffectGraphTransientImageBinding, kEffectResourceCount> bindings{};
        std::array<std::vector<ResourceStateTracker>, kEffectResourceCount> mipTrackers{};
        ResourceStateTracker sharedTracker;
        std::uint64_t slotCount = 0;
        std::uint64_t resourceCount = 0;
    };

    bool Usable(const EffectTransientAllocationPlan& plan) const;
    bool Allocate(const EffectTransientAllocationPlan& plan, const EffectTransientCacheSelection& selection);
    bool BindResources(const EffectTransientAllocationPlan& plan, Configuration& configuration);
    void DestroyTextures(std::array<NriOwnedTexture2D, kEffectResourceCount>& textures);
    void DestroyConfiguration(Configuration& configuration);
    void Activate(Configuration& configuration, const EffectTransientAllocationPlan& plan);
    bool Fail(std::string reason);

    VkDevice device_ = VK_NULL_HANDLE;
    NriInteropContext* context_ = nullptr;
    std::array<Configuration, kEffectTransientConfigurationCount> configurations_{};
    EffectTransientConfigurationCache cache_;
    Configuration* active_ = nullptr;
    bool available_ = false;
    NriEffectGraphTransientImageStats stats_;
    std::string reason_ = "effect-graph transient image arena is not initialized";
};

}  // namespace Frelk::Wexor

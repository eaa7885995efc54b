/*
 * Provides the images an effect graph needs for its transient resources and reuses whole sets of
 * them between plans. Initialize comes first. Configure then takes an allocation plan, asks the
 * cache which configuration fits, and either reactivates that one or allocates a new one; after
 * that, Find looks resources up in the active configuration. Resources refer to slots and a slot
 * is one image, so resources with the same slot share it. When Initialize or Configure fails,
 * reason_ holds the text.
 */
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"

#include <new>
#include <utility>

namespace Frelk::Wexor {
namespace {

constexpr const char* kNotInitialized = "effect-graph transient image arena is not initialized";

// Accepts the powers of two from 1 to 64. For 8, 8 & 7 is 0; for 6, 6 & 5 is 4, so 6 is refused.
bool ValidSampleCount(std::uint32_t samples) {
    return samples != 0 && samples <= 64 && (samples & (samples - 1)) == 0;
}

// The last check before a binding can be used. A binding with several mips needs exactly one state
// tracker per mip, while one with a single mip goes without that list.
bool BindingComplete(const NriEffectGraphTransientImageBinding& binding) {
    return binding.resource != EffectResource::None && binding.texture.image != VK_NULL_HANDLE &&
           binding.format != VK_FORMAT_UNDEFINED && binding.width != 0 && binding.height != 0 &&
           binding.mipCount != 0 && binding.layerCount != 0 && binding.usage != 0 &&
           binding.slotIndex != kEffectTransientNoSlot &&
           (binding.mipCount == 1 || binding.mipStateTrackerCount == binding.mipCount);
}

}  // namespace

NriEffectGraphTransientImageArena::~NriEffectGraphTransientImageArena() = default;

bool NriEffectGraphTransientImageArena::Initialize(VkDevice device, NriInteropContext& context) {
    // Releases what an earlier Initialize left behind while the old device and context are still
    // stored.
    Shutdown();
    device_ = device;
    context_ = &context;
    // On either failure below available_ stays false, as Shutdown left it, so Configure refuses
    // every plan.
    if (device == VK_NULL_HANDLE) {
        reason_ = "effect-graph transient image arena has no Vulkan device";
        return false;
    }
    if (!context.Available()) {
        reason_ = context.UnavailableReason();
        return false;
    }
    available_ = true;
    reason_.clear();
    return true;
}

void NriEffectGraphTransientImageArena::Shutdown() {
    // Has to come before the device and context are cleared, because waiting for the GPU and
    // destroying the images go through them.
    InvalidateScreenResources();
    device_ = VK_NULL_HANDLE;
    context_ = nullptr;
    active_ = nullptr;
    available_ = false;
    // This drops the running totals too, which InvalidateScreenResources keeps.
    stats_ = {};
    reason_ = kNotInitialized;
}

// Slots and resources index arrays of kEffectResourceCount elements, so a larger plan must not get
// past this check.
bool NriEffectGraphTransientImageArena::Usable(const EffectTransientAllocationPlan& plan) const {
    return plan.Complete() && plan.SlotCount() <= kEffectResourceCount && plan.ResourceCount() <= kEffectResourceCount;
}

bool NriEffectGraphTransientImageArena::ConfiguredFor(const EffectTransientAllocationPlan& plan) const {
    return available_ && Usable(plan) && cache_.Select(plan).reuse;
}

// True when Configure would have to throw out an occupied configuration for this plan, and so wait
// for recorded work. Asking changes nothing here.
bool NriEffectGraphTransientImageArena::ReplacesConfigurationFor(const EffectTransientAllocationPlan& plan) const {
    if (!available_ || !Usable(plan)) {
        return false;
    }
    const EffectTransientCacheSelection selection = cache_.Select(plan);
    return !selection.reuse && selection.replacesOccupied;
}

bool NriEffectGraphTransientImageArena::Configure(const EffectTransientAllocationPlan& plan) {
    // These two describe the latest call only, so they are reset even when it fails.
    stats_.lastAllocatedSlots = 0;
    stats_.lastReused = false;
    if (!available_ || !Usable(plan)) {
        return Fail(available_ ? "effect-graph transient allocation plan is incomplete"
                               : "effect-graph transient image arena is unavailable");
    }
    const EffectTransientCacheSelection selection = cache_.Select(plan);
    if (!selection.reuse) {
        return Allocate(plan, selection);
    }
    // The cached configuration keeps its bindings, so a covered plan finds every resource it asks for.
    if (selection.covering) {
        cache_.Touch(selection.index);
    } else {
        cache_.Commit(selection.index, plan);
    }
    // The counts in the stats come from the requested plan, which can be smaller than the
    // configuration that covers it.
    Activate(configurations_[selection.index], plan);
    stats_.lastReused = true;
    ++stats_.totalReusedConfigurations;
    return true;
}

// Builds the complete new set of images before it touches the configuration at the selected index.
// A failure up to and including the wait therefore leaves the old images and the active
// configuration in place. A failure in BindResources does not, since the old images are gone by
// then. The price is that old and new images exist side by side for a while.
bool NriEffectGraphTransientImageArena::Allocate(const EffectTransientAllocationPlan& plan,
                                                 const EffectTransientCacheSelection& selection) {
    const auto slotCount = static_cast<std::size_t>(plan.SlotCount());
    std::array<std::vector<ResourceStateTracker>, kEffectResourceCount> mipTrackers;
    // Done before any image exists, so running out of memory here leaves nothing to destroy. Slots
    // with a single mip keep an empty list.
    try {
        for (std::size_t slot = 0; slot < slotCount; ++slot) {
            if (plan.SlotAt(slot).mipLevels > 1) {
                mipTrackers[slot].resize(plan.SlotAt(slot).mipLevels);
            }
        }
    } catch (const std::bad_alloc&) {
        return Fail("effect-graph transient mip-state allocation failed");
    }
    // Starts out empty, which lets DestroyTextures run on a partly filled array when a later slot
    // fails.
    std::array<NriOwnedTexture2D, kEffectResourceCount> textures{};
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
        const EffectTransientSlotEntry& entry = plan.SlotAt(slot);
        if (!ValidSampleCount(entry.samples)) {
            DestroyTextures(textures);
            return Fail("effect-graph transient image sample count is invalid");
        }
        const NriOwnedTexture2DDesc desc{entry.width,
                                         entry.height,
                                         static_cast<VkFormat>(entry.format),
                                         entry.usage,
                                         entry.mipLevels,
                                         entry.arrayLayers,
                                         entry.samples,
                                         false};
        if (!context_->CreateOwnedTexture2D(desc, textures[slot])) {
            DestroyTextures(textures);
            return Fail("NRI effect-graph transient image allocation failed");
        }
    }
    // Commands already recorded may still name the images about to be destroyed. An unoccupied
    // place has none, so it needs no wait.
    if (selection.replacesOccupied && !context_->CompleteRecordedWork()) {
        DestroyTextures(textures);
        return Fail("Vulkan device wait failed while replacing transient images");
    }
    Configuration& configuration = configurations_[selection.index];
    DestroyConfiguration(configuration);
    // The cache entry goes before binding starts, so that a failed bind can't leave the cache
    // pointing at an emptied configuration.
    cache_.Remove(selection.index);
    // The configuration is responsible for the images from here on. The local array still holds
    // the same handles and must not go through DestroyTextures any more.
    configuration.slotTextures = textures;
    configuration.mipTrackers = std::move(mipTrackers);
    configuration.slotCount = plan.SlotCount();
    configuration.resourceCount = plan.ResourceCount();
    if (!BindResources(plan, configuration)) {
        DestroyConfiguration(configuration);
        return false;
    }
    cache_.Commit(selection.index, plan);
    Activate(configuration, plan);
    stats_.lastAllocatedSlots = static_cast<std::uint32_t>(configuration.slotCount);
    stats_.totalAllocatedSlots += configuration.slotCount;
    reason_.clear();
    return true;
}

// Turns each resource of the plan into a binding to its slot's image and to trackers inside the
// configuration. Those pointers need the configuration to stay where it is and its tracker lists
// not to be resized. On failure some bindings may already be written, and Allocate then destroys
// the configuration.
bool NriEffectGraphTransientImageArena::BindResources(const EffectTransientAllocationPlan& plan,
                                                      Configuration& configuration) {
    for (std::size_t i = 0; i < configuration.resourceCount; ++i) {
        const EffectTransientResourceEntry& entry = plan.ResourceAt(i);
        if (entry.slot >= configuration.slotCount) {
            return Fail("effect-graph transient resource slot is invalid");
        }
        if (!ValidSampleCount(entry.samples)) {
            return Fail("effect-graph transient resource sample count is invalid");
        }
        NriEffectGraphTransientImageBinding& binding = configuration.bindings[i];
        // Only the image comes from the slot; format, size, mips and usage are those of the
        // resource itself.
        binding = {entry.resource,
                   configuration.slotTextures[entry.slot],
                   static_cast<VkFormat>(entry.format),
                   entry.width,
                   entry.height,
                   entry.mipLevels,
                   entry.arrayLayers,
                   entry.samples,
                   entry.usage,
                   entry.slot};
        std::vector<ResourceStateTracker>& perMip = configuration.mipTrackers[entry.slot];
        // Single-mip resources all point at one tracker object. With several mips the list belongs
        // to the slot, so resources that share an image also share its mip states.
        if (entry.mipLevels == 1) {
            binding.stateTracker = &configuration.sharedTracker;
        } else {
            // The count comes from the slot, not the resource. A resource with 4 mips in a slot of
            // 5 gets 5 trackers and fails BindingComplete; in a slot of 1 the list is empty and it
            // fails as well.
            binding.mipStateTrackers = perMip.empty() ? nullptr : perMip.data();
            binding.mipStateTrackerCount = static_cast<std::uint32_t>(perMip.size());
        }
        if (!BindingComplete(binding)) {
            return Fail("effect-graph transient image binding is incomplete");
        }
    }
    return true;
}

// The result points into the active configuration and holds until that is destroyed. With a
// covering configuration, Find can also return a resource the latest plan did not ask for.
const NriEffectGraphTransientImageBinding* NriEffectGraphTransientImageArena::Find(EffectResource resource) const {
    if (active_ == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < active_->resourceCount; ++i) {
        if (active_->bindings[i].resource == resource) {
            return &active_->bindings[i];
        }
    }
    return nullptr;
}

// Drops every configuration but keeps the device, context and availability, so Configure can be
// called again without a new Initialize.
void NriEffectGraphTransientImageArena::InvalidateScreenResources() {
    if (cache_.Count() != 0 && device_ != VK_NULL_HANDLE && context_ != nullptr) {
        // Through the context: when recording has begun, the frame's command buffer names these images and
        // must be submitted and finished before they go. Should that fail, the device still has to go idle.
        if (!context_->CompleteRecordedWork()) {
            vkDeviceWaitIdle(device_);
        }
    }
    for (Configuration& configuration : configurations_) {
        DestroyConfiguration(configuration);
    }
    cache_.Clear();
    // The totals run on across invalidations; the other numbers describe images that no longer
    // exist.
    const NriEffectGraphTransientImageStats totals = stats_;
    stats_ = {};
    stats_.totalAllocatedSlots = totals.totalAllocatedSlots;
    stats_.totalReusedConfigurations = totals.totalReusedConfigurations;
}

// Each entry is reset afterwards, so a second call finds null images and skips them.
void NriEffectGraphTransientImageArena::DestroyTextures(std::array<NriOwnedTexture2D, kEffectResourceCount>& textures) {
    for (NriOwnedTexture2D& texture : textures) {
        if (texture.image != VK_NULL_HANDLE && context_ != nullptr) {
            context_->DestroyOwnedTexture(texture.image);
        }
        texture = {};
    }
}

// The GPU has to be done with the images before this is called; the wait is left to Allocate and
// InvalidateScreenResources.
void NriEffectGraphTransientImageArena::DestroyConfiguration(Configuration& configuration) {
    DestroyTextures(configuration.slotTextures);
    for (std::vector<ResourceStateTracker>& trackers : configuration.mipTrackers) {
        trackers.clear();
    }
    configuration.sharedTracker.Clear();
    // The bindings hold pointers to the trackers cleared above and to destroyed images, so they
    // are emptied along with them.
    configuration.bindings.fill(NriEffectGraphTransientImageBinding{});
    configuration.slotCount = 0;
    configuration.resourceCount = 0;
    // Makes Find return null instead of looking into an emptied configuration.
    if (active_ == &configuration) {
        active_ = nullptr;
    }
}

void NriEffectGraphTransientImageArena::Activate(Configuration& configuration,
                                                 const EffectTransientAllocationPlan& plan) {
    active_ = &configuration;
    const EffectTransientAllocationSummary& summary = plan.Summary();
    stats_.resourceCount = summary.placed;
    stats_.slotCount = summary.physicalSlots;
    stats_.aliasOpportunityCount = summary.aliasOpportunities;
    stats_.peakLiveResourceCount = summary.peakLive;
}

// Returns false so that a caller can store the reason and leave in one statement.
bool NriEffectGraphTransientImageArena::Fail(std::string reason) {
    reason_ = std::move(reason);
    return false;
}

}  // namespace Frelk::Wexor

// The texture memory budget: its first size from the machine's memory, how a low-memory reading lowers
// it, the budget after a refused replacement, and which replacements are evicted in which order; then
// the backend's own budget step over its native texture cache, on a backend without a device.

#include <cstdint>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/TextureMemoryBudget.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace {

using Frelk::TextureBudgetEntry;
using SolvaneFrontend::TextureMemorySnapshot;

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kGiB = 1ull << 30;
constexpr std::uint64_t kUnknown = TextureMemorySnapshot::kUnknownAvailable;

TextureMemorySnapshot Memory(std::uint64_t physical, std::uint64_t available) {
    return {physical, 0, 0, available};
}

TEST(TextureMemoryBudgetTest, TheFirstBudgetFollowsPhysicalAndAvailableMemory) {
    const struct {
        std::uint64_t physical, available, budget;
    } cases[] = {
        {16 * kGiB, 6 * kGiB, 768 * kMiB}, {8 * kGiB, 512 * kMiB, 128 * kMiB}, {64 * kGiB, kUnknown, 2 * kGiB},
        {0, kUnknown, 512 * kMiB},         {2 * kGiB, 150 * kMiB, 128 * kMiB},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SolvaneFrontend::InitialTextureBudget(Memory(c.physical, c.available)), c.budget)
            << c.physical << " " << c.available;
    }
}

TEST(TextureMemoryBudgetTest, ShortMemoryLowersBothBudgetsTo256MiBAtMost) {
    EXPECT_EQ(Frelk::LowMemoryThreshold(2 * kGiB), 192 * kMiB);
    EXPECT_EQ(Frelk::LowMemoryThreshold(3 * kGiB), 192 * kMiB);  // 3 GiB / 16
    EXPECT_EQ(Frelk::LowMemoryThreshold(4 * kGiB), 256 * kMiB);
    EXPECT_EQ(Frelk::LowMemoryThreshold(16 * kGiB), 512 * kMiB);
    EXPECT_EQ(Frelk::LowMemoryThreshold(64 * kGiB), 512 * kMiB);

    const struct {
        TextureMemorySnapshot memory;
        std::uint64_t before, after;
    } cases[] = {
        {Memory(2 * kGiB, 150 * kMiB), 1 * kGiB, 256 * kMiB},
        {Memory(2 * kGiB, 150 * kMiB), 128 * kMiB, 128 * kMiB},  // never raised
        {Memory(2 * kGiB, 200 * kMiB), 1 * kGiB, 1 * kGiB},
        {Memory(16 * kGiB, 511 * kMiB), 1 * kGiB, 256 * kMiB},
        {Memory(16 * kGiB, 512 * kMiB), 1 * kGiB, 1 * kGiB},
        {Memory(16 * kGiB, kUnknown), 1 * kGiB, 1 * kGiB},
    };
    for (const auto& c : cases) {
        SolvaneFrontend::TextureBudgetState state;
        state.decodedBudget = c.before;
        state.gpuBudget = c.before;
        Frelk::ApplyTextureMemorySnapshot(state, c.memory);
        EXPECT_EQ(state.decodedBudget.load(), c.after) << c.memory.availableBytes;
        EXPECT_EQ(state.gpuBudget.load(), c.after) << c.memory.availableBytes;
        EXPECT_EQ(state.available.load(), c.memory.availableBytes);
    }
}

TEST(TextureMemoryBudgetTest, ARefusedReplacementKeepsRoomForInterfaceTexturesAndAReserve) {
    EXPECT_EQ(Frelk::EffectiveTextureBudget(512 * kMiB, false, 100 * kMiB), 512 * kMiB);
    EXPECT_EQ(Frelk::EffectiveTextureBudget(512 * kMiB, true, 0), 336 * kMiB);  // (1536 - 192) / 4
    EXPECT_EQ(Frelk::EffectiveTextureBudget(512 * kMiB, true, 100 * kMiB), 436 * kMiB);
    EXPECT_EQ(Frelk::EffectiveTextureBudget(512 * kMiB, true, 400 * kMiB), 512 * kMiB);
    // Below 64 MiB the reserve would be negative: the budget stays whole. At 64 MiB it is 0.
    EXPECT_EQ(Frelk::EffectiveTextureBudget(32 * kMiB, true, 0), 32 * kMiB);
    EXPECT_EQ(Frelk::EffectiveTextureBudget(32 * kMiB, true, 8 * kMiB), 32 * kMiB);
    EXPECT_EQ(Frelk::EffectiveTextureBudget(64 * kMiB - 1, true, 0), 64 * kMiB - 1);
    EXPECT_EQ(Frelk::EffectiveTextureBudget(64 * kMiB, true, 0), 0u);
    EXPECT_EQ(Frelk::EffectiveTextureBudget(64 * kMiB, true, 8 * kMiB), 8 * kMiB);
}

TEST(TextureMemoryBudgetTest, EvictsTheOldestOrdinaryReplacementsUntilTheRestFits) {
    // Replacement entries, 1 MiB each when resident (512 x 512 x 4); an entry that is not resident stands for
    // a decoded texture or a restored replacement not yet uploaded.
    const auto texture = [](std::uint64_t lastUse, bool resident = true, bool interface = false) {
        return TextureBudgetEntry{512, 512, resident, interface, lastUse};
    };
    const std::vector<TextureBudgetEntry> cache{
        texture(7),              // 0
        texture(3, true, true),  // 1: interface, oldest, never evicted but counted
        texture(5),              // 2
        texture(3),              // 3
        texture(10),             // 4: used by the current frame
        texture(1, false),       // 5: not resident, 0 bytes, never evicted
        texture(3),              // 6: ties with 3, later in cache order
    };
    const struct {
        std::uint64_t budget;
        std::vector<std::size_t> evict;
        std::uint64_t used;
    } cases[] = {
        {6 * kMiB, {}, 6 * kMiB},
        {5 * kMiB, {3}, 5 * kMiB},
        {3 * kMiB, {3, 6, 2}, 3 * kMiB},
        {0, {3, 6, 2, 0}, 2 * kMiB},  // the interface texture and the current frame's stay
    };
    for (const auto& c : cases) {
        const Frelk::TextureEvictionPlan plan = Frelk::PlanTextureEvictions(cache, 10, c.budget);
        EXPECT_EQ(plan.evict, c.evict) << c.budget;
        EXPECT_EQ(plan.usedBytes, c.used) << c.budget;
    }
}

TEST(TextureMemoryBudgetTest, OnlyTheHashesPublishedAsInterfaceTexturesCount) {
    {
        const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
        SolvaneFrontend::InterfaceTextureHashes = {0x11, 0x22};
    }
    EXPECT_TRUE(SolvaneFrontend::IsInterfaceTexture(0x22));
    EXPECT_FALSE(SolvaneFrontend::IsInterfaceTexture(0x33));
    const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
    SolvaneFrontend::InterfaceTextureHashes.clear();
}

// The cache is walked in key order; only replacement entries count and go, interface replacements known
// by their pack hash stay, and the evicted records go to the current slot's deferred textures (destroyed
// once that slot's work is done) in eviction order and leave the cache.
TEST(TextureMemoryBudgetTest, TheBackendRetiresThePlannedReplacementsIntoTheCurrentSlot) {
    using Frelk::VulkanBackendProbe;
    Frelk::GfxRenderingAPIVulkan vulkan(nullptr);
    vulkan.Frame().frameNumber = 7;  // not a 120th frame: no memory sample, no report
    vulkan.Frame().frameSlot = 1;
    const struct {
        std::uint64_t contentHash;
        std::uint64_t lastUsedFrame;
        bool replacement;
        std::uint64_t packHash;
        bool resident;
    } textures[] = {
        {0x10, 3, true, 0xA1, true},   // tag 1
        {0x20, 0, true, 0xA2, true},   // tag 2: an interface replacement, counted but kept
        {0x30, 7, true, 0xA3, true},   // tag 3: used this frame
        {0x40, 1, true, 0xA4, true},   // tag 4: the oldest
        {0x50, 3, true, 0xA5, true},   // tag 5: as old as tag 1, later in the cache
        {0x60, 0, true, 0xA6, false},  // tag 6: restored, not uploaded, holds nothing
        {0x70, 0, false, 0xA7, true},  // tag 7: a decoded texture, oldest of all, neither counted nor evicted
        {0x80, 0, false, 0, true},     // tag 8: decoded, with an interface content hash
    };
    auto& cache = VulkanBackendProbe::NativeTextureCache(vulkan);
    std::uint32_t tag = 0;
    for (const auto& t : textures) {
        VulkanBackendProbe::NativeTextureEntry entry;
        entry.width = 16;
        entry.height = 16;
        entry.mipLevels = ++tag;
        entry.lastUsedFrame = t.lastUsedFrame;
        entry.uploaded = t.resident;
        entry.isReplacement = t.replacement;
        entry.replacementHash = t.packHash;
        // A stand-in handle: retirement moves only records holding GPU objects, and a backend without a
        // device destroys nothing.
        entry.sampler = reinterpret_cast<VkSampler>(std::uintptr_t{tag});
        VulkanBackendProbe::NativeTextureKey key;
        key.contentHash = t.contentHash;
        key.customReplacement = t.replacement ? 1 : 0;
        cache.emplace(key, std::move(entry));
    }
    {
        const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
        SolvaneFrontend::InterfaceTextureHashes = {0xA2, 0x80};
    }
    SolvaneFrontend::TextureBudgetState& budget = SolvaneFrontend::TextureBudgetConfiguration();
    const std::uint64_t kept = budget.gpuBudget.exchange(2 * 16 * 16 * 4);

    VulkanBackendProbe::EnforceTextureBudget(vulkan);

    budget.gpuBudget.store(kept);
    {
        const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
        SolvaneFrontend::InterfaceTextureHashes.clear();
    }
    std::vector<std::uint32_t> retired;
    for (const auto& record : vulkan.FrameSlotResources(1).deferredTextures) {
        retired.push_back(record.mipLevels);
    }
    EXPECT_EQ(retired, (std::vector<std::uint32_t>{4, 1, 5}));
    EXPECT_TRUE(vulkan.FrameSlotResources(0).deferredTextures.empty());
    std::vector<std::uint64_t> left;
    for (const auto& [key, entry] : cache) {
        left.push_back(key.contentHash);
    }
    EXPECT_EQ(left, (std::vector<std::uint64_t>{0x20, 0x30, 0x60, 0x70, 0x80}));
}

// A refused replacement lowers the target for one frame start only: the step clears the flag.
TEST(TextureMemoryBudgetTest, ARefusalTrimsToTheReserveOnceAndIsCleared) {
    using Frelk::VulkanBackendProbe;
    Frelk::GfxRenderingAPIVulkan vulkan(nullptr);
    vulkan.Frame().frameNumber = 9;
    auto& cache = VulkanBackendProbe::NativeTextureCache(vulkan);
    // Four 1 MiB replacements well within a 66 MiB budget; after a refusal the target is (198 - 192) / 4 =
    // 1.5 MiB, so all but the most recently used go.
    for (std::uint32_t i = 0; i < 4; ++i) {
        VulkanBackendProbe::NativeTextureEntry entry;
        entry.width = 512;
        entry.height = 512;
        entry.lastUsedFrame = i;
        entry.uploaded = true;
        entry.isReplacement = true;
        entry.replacementHash = 0xB0 + i;
        entry.sampler = reinterpret_cast<VkSampler>(std::uintptr_t{i + 1});
        VulkanBackendProbe::NativeTextureKey key;
        key.contentHash = i;
        key.customReplacement = 1;
        cache.emplace(key, std::move(entry));
    }
    SolvaneFrontend::TextureBudgetState& budget = SolvaneFrontend::TextureBudgetConfiguration();
    const std::uint64_t kept = budget.gpuBudget.exchange(66 * kMiB);
    VulkanBackendProbe::BudgetExceeded(vulkan) = true;
    VulkanBackendProbe::EnforceTextureBudget(vulkan);
    EXPECT_FALSE(VulkanBackendProbe::BudgetExceeded(vulkan));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.begin()->first.contentHash, 3u) << "the most recently used stays";
    VulkanBackendProbe::EnforceTextureBudget(vulkan);
    EXPECT_EQ(cache.size(), 1u);
    budget.gpuBudget.store(kept);
}

}  // namespace

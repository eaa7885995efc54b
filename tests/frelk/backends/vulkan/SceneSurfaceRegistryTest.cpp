// The scene surface registry's generations and retire callbacks, and the visual clock's steps and resets.
#include "frelk/backends/vulkan/SceneSurfaceRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "frelk/backends/vulkan/VisualClock.h"

namespace {

using Frelk::Wexor::SceneSurface;
using Frelk::Wexor::SceneSurfaceKey;
using Frelk::Wexor::SceneSurfaceRegistry;
using Frelk::Wexor::VisualClock;

// No Vulkan device exists in these tests; the integer only gives the handle an identity that can
// be compared.
VkImage FakeImage(std::uintptr_t value) {
    return reinterpret_cast<VkImage>(value);
}

// Size and the trailing fields are fixed, so two surfaces differ only in what a test passes: key,
// image or format.
SceneSurface Surface(SceneSurfaceKey key, std::uintptr_t image, std::uint32_t format = 37) {
    return {key, FakeImage(image), 400, 240, format, 0, 1, 0};
}

TEST(SceneSurfaceRegistry, SameSurfaceKeepsItsGenerationAndAChangeRetiresTheOldOne) {
    std::vector<SceneSurface> retired;
    // The vector is declared before the registry and so destroyed after it, which keeps the
    // callback's reference valid for the registry's whole life.
    SceneSurfaceRegistry registry([&](const SceneSurface& surface) { retired.push_back(surface); });
    const SceneSurfaceKey key{7, 0x18000000, 0};
    const SceneSurface first = registry.Publish(Surface(key, 0x10));
    EXPECT_EQ(first.generation, 1u);
    // Publishing an identical surface returns the stored generation and must not fire the retire
    // callback.
    EXPECT_EQ(registry.Publish(Surface(key, 0x10)).generation, 1u);
    EXPECT_TRUE(retired.empty());

    // Only the format changes: the old surface is retired and the new one counts on.
    const SceneSurface reformatted = registry.Publish(Surface(key, 0x10, 44));
    EXPECT_EQ(reformatted.generation, 2u);
    ASSERT_EQ(retired.size(), 1u);
    // The callback receives the surface as it was before the change, with its old format and
    // generation, so the owner can tell which resource to let go.
    EXPECT_EQ(retired[0].format, 37u);
    EXPECT_EQ(retired[0].generation, 1u);
    ASSERT_TRUE(registry.Find(key).has_value());
    EXPECT_EQ(registry.Find(key)->format, 44u);
    EXPECT_EQ(registry.Find(key)->generation, 2u);

    // Another key gets its own generation from the same counter.
    EXPECT_EQ(registry.Publish(Surface({7, 0x18000000, 1}, 0x20)).generation, 3u);
    // Only the namespace differs from a published key, so a lookup that ignored it would wrongly
    // find a surface.
    EXPECT_FALSE(registry.Find({8, 0x18000000, 0}).has_value());
}

TEST(SceneSurfaceRegistry, RetireNamespaceAndClearCallBackOncePerSurface) {
    std::vector<SceneSurface> retired;
    SceneSurfaceRegistry registry([&](const SceneSurface& surface) { retired.push_back(surface); });
    // Six surfaces with six distinct images, three in each of two namespaces at the same address.
    for (std::uint32_t kind = 0; kind < 3; ++kind) {
        registry.Publish(Surface({1, 0x100, kind}, 0x10 + kind));
        registry.Publish(Surface({2, 0x100, kind}, 0x20 + kind));
    }
    // A key that was never published returns false without a callback, and so does the second
    // attempt on a key already retired.
    EXPECT_FALSE(registry.Retire({3, 0x100, 0}));
    EXPECT_TRUE(retired.empty());
    EXPECT_TRUE(registry.Retire({2, 0x100, 2}));
    EXPECT_FALSE(registry.Retire({2, 0x100, 2}));
    ASSERT_EQ(retired.size(), 1u);

    // One surface was retired by key before this, so the three of namespace 1 bring the total to
    // four. Their order among themselves is not checked.
    registry.RetireNamespace(1);
    ASSERT_EQ(retired.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(retired[i].key.namespaceId, 1u);
    }
    EXPECT_FALSE(registry.Find({1, 0x100, 0}).has_value());
    EXPECT_TRUE(registry.Find({2, 0x100, 0}).has_value());

    // Kinds 0 and 1 of namespace 2 are left, which makes six callbacks; a second Clear finds
    // nothing to report.
    registry.Clear();
    ASSERT_EQ(retired.size(), 6u);
    registry.Clear();
    EXPECT_EQ(retired.size(), 6u);
    EXPECT_FALSE(registry.Find({2, 0x100, 1}).has_value());
}

TEST(VisualClock, StepsAreCappedAndALowerFrameRestarts) {
    VisualClock& clock = VisualClock::Instance();
    clock.Reset();
    // The clock is shared by the whole process and Reset does not zero its reset count, so the
    // checks below work with differences from this value.
    const std::uint64_t resets = clock.Snapshot().resetCount;
    EXPECT_FALSE(clock.Snapshot().published);

    clock.Publish(0.5, false, 10);  // a stall adds at most 0.1
    EXPECT_NEAR(clock.Snapshot().totalSeconds, 0.1, 1e-9);
    EXPECT_NEAR(clock.Snapshot().lastStep, 0.1f, 1e-7f);
    EXPECT_TRUE(clock.Snapshot().published);

    clock.Publish(0.05, false, 10);  // the same frame again adds nothing
    EXPECT_NEAR(clock.Snapshot().totalSeconds, 0.1, 1e-9);
    EXPECT_EQ(clock.Snapshot().lastStep, 0.0f);

    clock.Publish(0.05, true, 11);  // paused
    EXPECT_NEAR(clock.Snapshot().totalSeconds, 0.1, 1e-9);
    EXPECT_TRUE(clock.Snapshot().paused);
    // A step that is not a number or is negative adds nothing. Without that, one NaN would stay in
    // the total for good.
    clock.Publish(std::numeric_limits<double>::quiet_NaN(), false, 12);
    clock.Publish(-1.0, false, 13);
    EXPECT_NEAR(clock.Snapshot().totalSeconds, 0.1, 1e-9);

    clock.Publish(0.02, false, 5);  // a lower frame id restarts the total at the new step
    EXPECT_NEAR(clock.Snapshot().totalSeconds, 0.02, 1e-9);
    EXPECT_EQ(clock.Snapshot().lastFrameId, 5u);
    EXPECT_EQ(clock.Snapshot().resetCount, resets + 1);

    // An explicit reset empties the total, frame id and flags, yet raises the count again, to two
    // above the starting value.
    clock.Reset();
    const auto snapshot = clock.Snapshot();
    EXPECT_EQ(snapshot.totalSeconds, 0.0);
    EXPECT_EQ(snapshot.lastFrameId, 0u);
    EXPECT_FALSE(snapshot.published);
    EXPECT_FALSE(snapshot.paused);
    EXPECT_EQ(snapshot.resetCount, resets + 2);
}

}  // namespace

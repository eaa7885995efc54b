// The directional shadow histories over a fake texture allocator that hands out numbered handles and
// records which are alive: eviction, replacement, deferred destruction, invalidation and what receivers
// are given.
#include "frelk/wexor/passes/shadows/NriDirectionalShadowTargets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

using Frelk::RendererDuomar::ShadowTargetKey;
using Frelk::Wexor::NriDirectionalShadowHistorySnapshot;
using Frelk::Wexor::NriDirectionalShadowTargets;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::NriOwnedTexture2DDesc;
using History = NriDirectionalShadowTargets::TargetHistory;

// Drives the targets through their own calls without a Vulkan device: handles are numbers that are
// compared and not used. The create and destroy callbacks share the set of live images, and
// TearDown wants it empty, so every test also checks for leaks and double destruction. Rendered
// fills in the receiver state that FindLatestHistory later reads. The frame numbers passed to
// EnsureTarget act as the clock for eviction and for destroying retired textures.
template <typename Handle>
Handle Numbered(std::uint64_t value) {
    return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(value));
}

// Its value does not matter as long as it is not null; the tests compare it with what a snapshot
// returns.
const VkSampler kSampler = Numbered<VkSampler>(0x5A);

class FakeTextures {
public:
    // Both callbacks keep a pointer to this object, so it must stay in place and outlive whatever
    // holds the allocator.
    Frelk::Wexor::ShadowTextureAllocator Allocator() {
        return {[this](const NriOwnedTexture2DDesc& desc, NriOwnedTexture2D& texture) {
                    // Returns before anything is recorded, so descs lists successful creations
                    // alone, in order.
                    if (failCreation) {
                        return false;
                    }
                    descs.push_back(desc);
                    // Counting from 1 keeps an image from being the null handle, and ids are not
                    // reused, so a different handle means a new texture. The offsets separate
                    // views from images: image 1 has views 0x10001 and 0x20001, and a mix-up fails
                    // a comparison.
                    const std::uint64_t id = ++next_;
                    texture.image = Numbered<VkImage>(id);
                    texture.shaderResourceView = Numbered<VkImageView>(0x10000 + id);
                    texture.depthAttachmentView = Numbered<VkImageView>(0x20000 + id);
                    live.insert(texture.image);
                    return true;
                },
                [this](VkImage image) { EXPECT_EQ(live.erase(image), 1u) << "destroyed twice or never created"; }};
    }
    bool Alive(VkImage image) const { return live.count(image) != 0; }

    std::set<VkImage> live;
    std::vector<NriOwnedTexture2DDesc> descs;
    bool failCreation = false;

private:
    std::uint64_t next_ = 0;
};

class NriDirectionalShadowTargetsTest : public ::testing::Test {
protected:
    // With this limit three layouts of 1024 fit side by side (3072) and three of 2048 do not
    // (6144), which later decides the keyframe mode.
    void SetUp() override { targets.SetMaximumImageDimension(4096); }
    void TearDown() override {
        targets.DestroyAll();
        EXPECT_TRUE(textures.live.empty());
    }

    // Created straight from the fake, without the targets knowing. Once assigned to a history the
    // texture belongs to it, and the targets have to destroy it.
    NriOwnedTexture2D Texture() {
        NriOwnedTexture2D texture;
        EXPECT_TRUE(textures.Allocator().create({1, 1, VK_FORMAT_D32_SFLOAT, 0, 1, 1, 1, false}, texture));
        return texture;
    }

    // A history as an execution leaves it: rendered for `frame`, one level, contact shadows and the layout
    // atlas of slot 0 displayed.
    History& Rendered(const ShadowTargetKey& key, std::uint64_t frame) {
        // EnsureTarget makes the composed atlas; the three textures added below bring the history
        // to four images, the number the tests expect to see retired.
        History* history = targets.EnsureTarget(key, 1024, frame);
        EXPECT_NE(history, nullptr);
        history->receiver.frameId = frame;
        history->receiver.displayedLayout.levelCount = 1;
        history->receiver.strength = 0.75f;
        history->receiver.contactValid = true;
        history->receiver.contactMatrix[0] = 2.0f;
        history->receiver.displayedSlot = 0;
        history->contactDepth = Texture();
        history->contactOutput = Texture();
        history->layouts[0].atlas = Texture();
        return *history;
    }

    // Must be declared before targets, whose initialiser uses it, and so is also destroyed after
    // it.
    FakeTextures textures;
    NriDirectionalShadowTargets targets{textures.Allocator()};
};

TEST_F(NriDirectionalShadowTargetsTest, NinthTargetEvictsTheLeastRecentlyUsedAndDestroysItsTexturesTwoFramesLater) {
    // Targets 0 to 7 are last used at frames 10 to 17.
    for (std::uint32_t i = 0; i < 8; ++i) {
        ASSERT_NE(targets.EnsureTarget({i, i}, 1024, 10 + i), nullptr);
    }
    targets.EnsureTarget({0, 0}, 1024, 20);  // target 0 used again: target 1 is now the least recent
    // Asks for target 1 at its own frame 11 again, so that gaining textures does not make it more
    // recent than target 2 at 12.
    History& evicted = Rendered({1, 1}, 11);
    // The handles are copied first because the reference cannot be used after the eviction.
    const std::vector<VkImage> evictedImages{evicted.composedAtlas.image, evicted.contactDepth.image,
                                             evicted.contactOutput.image, evicted.layouts[0].atlas.image};

    ASSERT_NE(targets.EnsureTarget({9, 9}, 1024, 21), nullptr);
    EXPECT_EQ(targets.TargetCount(), 8u);
    EXPECT_EQ(targets.Find({1, 1}), nullptr);
    EXPECT_NE(targets.Find({0, 0}), nullptr);
    EXPECT_EQ(targets.Retired().size(), evictedImages.size());
    // Retired at frame 21, the images must survive 21 and 22 and go at 23. EnsureTarget is called
    // each time because that is what moves the clock on.
    for (const std::uint64_t frame : {21u, 22u}) {
        targets.EnsureTarget({9, 9}, 1024, frame);
        for (VkImage image : evictedImages) {
            EXPECT_TRUE(textures.Alive(image)) << "frame " << frame;
        }
    }
    targets.EnsureTarget({9, 9}, 1024, 23);
    for (VkImage image : evictedImages) {
        EXPECT_FALSE(textures.Alive(image));
    }
    EXPECT_TRUE(targets.Retired().empty());
}

TEST_F(NriDirectionalShadowTargetsTest, SameSizeReusesAndANewSizeRetiresAndStartsFresh) {
    History& first = Rendered({7, 1}, 5);
    // Starts the keyframe state, so that a second Begin with the same arguments can show whether
    // the state was kept or reset.
    first.keyframes.Begin({0.0f, -1.0f, 0.0f}, 1, 1, 0);
    const VkImage oldAtlas = first.composedAtlas.image;
    EXPECT_TRUE(first.keyframes.Parameters().keyframeMode);  // 3 x 1024 fits in 4096
    ASSERT_EQ(textures.descs.front().width, 1024u);
    EXPECT_EQ(textures.descs.front().format, VK_FORMAT_D32_SFLOAT);
    EXPECT_EQ(textures.descs.front().usage,
              static_cast<std::uint32_t>(VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                         VK_IMAGE_USAGE_TRANSFER_DST_BIT));

    History* same = targets.EnsureTarget({7, 1}, 1024, 6);
    ASSERT_EQ(same, &first);
    EXPECT_EQ(same->lastUse, 6u);
    // Asking for a target updates its last use but not the frame it was rendered for.
    EXPECT_EQ(same->receiver.frameId, 5u);

    History* resized = targets.EnsureTarget({7, 1}, 2048, 7);
    ASSERT_NE(resized, nullptr);
    EXPECT_NE(resized->composedAtlas.image, oldAtlas);
    EXPECT_EQ(resized->size, 2048u);
    EXPECT_EQ(resized->receiver.frameId, 0u);
    EXPECT_EQ(resized->receiver.displayedLayout.levelCount, 0u);
    EXPECT_EQ(resized->contactOutput.image, VK_NULL_HANDLE);
    EXPECT_FALSE(resized->keyframes.Parameters().keyframeMode);  // 3 x 2048 does not
    // The arguments are those of the first Begin, so a cut here means that the keyframes started
    // over with the new size.
    EXPECT_TRUE(resized->keyframes.Begin({0.0f, -1.0f, 0.0f}, 1, 1, 0).cut);
    EXPECT_EQ(targets.Retired().size(), 4u);
    // Stamped with the frame of the replacement, 7, and not with frame 5 when it was last
    // rendered.
    EXPECT_EQ(targets.Retired().front().frameId, 7u);
    EXPECT_TRUE(textures.Alive(oldAtlas));
}

TEST_F(NriDirectionalShadowTargetsTest, FailedAtlasCreationKeepsTheHistoriesThatExist) {
    History& kept = Rendered({3, 3}, 4);
    const VkImage atlas = kept.composedAtlas.image;
    textures.failCreation = true;
    // A new size for a known key needs a new atlas. The old one may be given up after the new one
    // exists and no sooner, or this failure would lose the history.
    EXPECT_EQ(targets.EnsureTarget({3, 3}, 2048, 5), nullptr);
    EXPECT_EQ(targets.EnsureTarget({4, 4}, 1024, 5), nullptr);
    // Starts as true so that the call has to write false itself.
    bool resized = true;
    EXPECT_FALSE(targets.ResizeAtlas(kept, 3, 5, resized));
    EXPECT_FALSE(resized);

    ASSERT_EQ(targets.Find({3, 3}), &kept);
    EXPECT_EQ(kept.composedAtlas.image, atlas);
    EXPECT_EQ(kept.layoutsAcross, 1u);
    EXPECT_EQ(kept.receiver.frameId, 4u);
    EXPECT_EQ(targets.TargetCount(), 1u);
    EXPECT_TRUE(targets.Retired().empty());
}

TEST_F(NriDirectionalShadowTargetsTest, ResizeAtlasReplacesTheComposedAtlasOnlyForANewCount) {
    History& history = *targets.EnsureTarget({1, 2}, 1024, 3);
    bool resized = true;
    // The return value reports success and the flag reports a replacement: asking for the present
    // count succeeds and replaces nothing.
    EXPECT_TRUE(targets.ResizeAtlas(history, 1, 3, resized));
    EXPECT_FALSE(resized);
    const VkImage single = history.composedAtlas.image;
    EXPECT_TRUE(targets.ResizeAtlas(history, 3, 4, resized));
    EXPECT_TRUE(resized);
    EXPECT_EQ(history.layoutsAcross, 3u);
    // Layouts lie side by side, so the width grows to 3 x 1024 and the height stays.
    EXPECT_EQ(textures.descs.back().width, 3072u);
    EXPECT_EQ(textures.descs.back().height, 1024u);
    ASSERT_EQ(targets.Retired().size(), 1u);
    EXPECT_EQ(targets.Retired()[0].texture.image, single);
    EXPECT_EQ(targets.Retired()[0].frameId, 4u);
}

// Frame ids restart when the renderer is reset; a texture retired before would otherwise wait for a frame
// id that may never come again.
TEST_F(NriDirectionalShadowTargetsTest, FrameIdsGoingBackwardsRestampRetiredTextures) {
    History& history = *targets.EnsureTarget({1, 2}, 1024, 100);
    bool resized = false;
    ASSERT_TRUE(targets.ResizeAtlas(history, 2, 100, resized));
    const VkImage retired = targets.Retired().at(0).texture.image;
    // Frame 3 comes after 100, so the stamp moves from 100 to 3. The texture then goes at frame 5;
    // with the old stamp it would have waited for 102.
    targets.EnsureTarget({1, 2}, 1024, 3);
    ASSERT_EQ(targets.Retired().size(), 1u);
    EXPECT_EQ(targets.Retired()[0].frameId, 3u);
    targets.EnsureTarget({1, 2}, 1024, 4);
    EXPECT_TRUE(textures.Alive(retired));
    targets.EnsureTarget({1, 2}, 1024, 5);
    EXPECT_FALSE(textures.Alive(retired));
}

// An empty snapshot has a weight of 0, unlike an invalidated history, whose weight goes back to 1.
bool Empty(const NriDirectionalShadowHistorySnapshot& s) {
    return s.atlas == VK_NULL_HANDLE && s.atlasView == VK_NULL_HANDLE && s.receiverSampler == VK_NULL_HANDLE &&
           s.format == VK_FORMAT_UNDEFINED && s.layout.levelCount == 0 && s.olderLayout == nullptr &&
           s.weight == 0.0f && s.layoutsAcross == 0 && s.frameId == 0 && s.strength == 0.0f && !s.contactValid &&
           s.contactImage == VK_NULL_HANDLE && s.displayedLayoutView == VK_NULL_HANDLE;
}

TEST_F(NriDirectionalShadowTargetsTest, LatestHistoryIsGivenOnlyWhenRenderedAndNotNewerThanAsked) {
    History& rendered = Rendered({5, 6}, 10);
    auto older = std::make_shared<Frelk::RendererDuomar::PicaDirectionalShadowOlderLayout>();
    older->column = 1;
    rendered.receiver.olderLayout = older;
    rendered.receiver.olderSlot = 1;
    rendered.receiver.weight = 0.25f;
    targets.EnsureTarget({8, 8}, 1024, 10);  // never rendered
    History& levelless = Rendered({9, 9}, 10);
    // Rendered for a frame but without a shadow level, so there is nothing to give to a receiver.
    levelless.receiver.displayedLayout.levelCount = 0;

    struct Case {
        const char* name;
        ShadowTargetKey key;
        std::uint64_t frame;
        VkSampler sampler;
        bool found;
        bool contact;
    };
    // The history was rendered at frame 10. Asking for 9 finds nothing, 10 gives everything, and
    // 11 still gives the atlas but leaves out the contact image, which holds for its own frame
    // alone.
    const Case cases[] = {
        {"frame 0", {5, 6}, 0, kSampler, false, false},
        {"an unknown key", {5, 7}, 10, kSampler, false, false},
        {"never rendered", {8, 8}, 10, kSampler, false, false},
        {"no level", {9, 9}, 10, kSampler, false, false},
        {"an older frame", {5, 6}, 9, kSampler, false, false},
        {"no receiver sampler", {5, 6}, 10, VK_NULL_HANDLE, false, false},
        {"the rendered frame", {5, 6}, 10, kSampler, true, true},
        {"a later frame", {5, 6}, 11, kSampler, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NriDirectionalShadowHistorySnapshot s = targets.FindLatestHistory(c.key, c.frame, c.sampler);
        if (!c.found) {
            EXPECT_TRUE(Empty(s));
            continue;
        }
        EXPECT_EQ(s.atlas, rendered.composedAtlas.image);
        EXPECT_EQ(s.atlasView, rendered.composedAtlas.shaderResourceView);
        EXPECT_EQ(s.receiverSampler, kSampler);
        EXPECT_EQ(s.format, 126);
        EXPECT_EQ(s.layout.levelCount, 1u);
        EXPECT_EQ(s.olderLayout, older);
        EXPECT_EQ(s.weight, 0.25f);
        EXPECT_EQ(s.layoutsAcross, 1u);
        EXPECT_EQ(s.frameId, 10u);
        EXPECT_EQ(s.strength, 0.75f);
        EXPECT_EQ(s.displayedLayoutView, rendered.layouts[0].atlas.shaderResourceView);
        EXPECT_EQ(s.olderLayoutView, VK_NULL_HANDLE);  // slot 1 has no atlas yet
        EXPECT_EQ(s.contactValid, c.contact);
        // Without contact shadows the matrix has to be cleared as well, not just the flag and the
        // handles.
        EXPECT_EQ(s.contactMatrix[0], c.contact ? 2.0f : 0.0f);
        EXPECT_EQ(s.contactImage, c.contact ? rendered.contactOutput.image : VK_NULL_HANDLE);
        EXPECT_EQ(s.contactView, c.contact ? rendered.contactOutput.shaderResourceView : VK_NULL_HANDLE);
    }
    EXPECT_EQ(older.use_count(), 2);  // the history's and ours: snapshots handed out are gone
}

TEST_F(NriDirectionalShadowTargetsTest, InvalidateHistoryForgetsWhatWasRenderedAndKeepsTheTextures) {
    History& history = Rendered({5, 6}, 10);
    history.keyframes.Begin({0.0f, -1.0f, 0.0f}, 1, 1, 0);
    const std::set<VkImage> before = textures.live;
    // Proves that the history could be found beforehand, so the empty answers below come from the
    // invalidation.
    const NriDirectionalShadowHistorySnapshot held = targets.FindLatestHistory({5, 6}, 10, kSampler);
    ASSERT_FALSE(Empty(held));

    targets.InvalidateHistory();
    EXPECT_TRUE(Empty(targets.FindLatestHistory({5, 6}, 10, kSampler)));
    // A later frame normally accepts an older history, so it is asked for as well.
    EXPECT_TRUE(Empty(targets.FindLatestHistory({5, 6}, 11, kSampler)));
    EXPECT_EQ(textures.live, before);
    EXPECT_EQ(targets.Find({5, 6}), &history);
    EXPECT_EQ(history.receiver.frameId, 0u);
    EXPECT_EQ(history.receiver.weight, 1.0f);
    EXPECT_FALSE(history.receiver.contactValid);
    EXPECT_EQ(history.receiver.displayedSlot, -1);
    // The same arguments as before the call give a cut, so the keyframe state was reset too.
    EXPECT_TRUE(history.keyframes.Begin({0.0f, -1.0f, 0.0f}, 1, 1, 0).cut);
    EXPECT_TRUE(targets.Retired().empty());
}

TEST_F(NriDirectionalShadowTargetsTest, DestroyAllDestroysLiveAndRetiredTextures) {
    Rendered({5, 6}, 10);
    targets.EnsureTarget({5, 6}, 2048, 11);  // retires four textures
    ASSERT_FALSE(targets.Retired().empty());
    // Retired textures go at once, without the wait of two frames. TearDown calls this again, so a
    // second call on empty targets must do no harm.
    targets.DestroyAll();
    EXPECT_TRUE(textures.live.empty());
    EXPECT_EQ(targets.TargetCount(), 0u);
    EXPECT_TRUE(targets.Retired().empty());
}

}  // namespace

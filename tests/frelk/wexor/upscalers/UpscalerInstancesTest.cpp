/*
 * Drives the cache of upscaler instances with fake ones and records what it destroys and how often
 * it asks for running work to be completed. The usual path is MakeRoom, which may evict or flush,
 * followed by Add. Destruction has to come after a successful completion, and the generation
 * counter rises with each addition and each destruction.
 */
#include "frelk/wexor/upscalers/UpscalerInstances.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Frelk::Wexor::NriDlssFeatureKey;

// The cache sees only pointers to these; the id tells the tests which one was destroyed.
struct FakeInstance {
    int id;
};

// A cache of fake instances with a recording destroyer and completion.
class UpscalerInstancesTest : public ::testing::Test {
protected:
    // The destroyer only notes the id, since the fixture owns the instances and their memory
    // outlives the cache's use of them.
    bool MakeRoom(const NriDlssFeatureKey& key) {
        return cache.MakeRoom(
            key,
            [this] {
                ++completions;
                return completionSucceeds;
            },
            [this](FakeInstance* instance) { destroyed.push_back(instance->id); });
    }

    // A failed ASSERT leaves this helper only; the calling test goes on.
    void Insert(const NriDlssFeatureKey& key, FakeInstance* instance) {
        ASSERT_TRUE(MakeRoom(key));
        cache.Add(key, instance);
    }

    Frelk::Wexor::UpscalerInstances<FakeInstance*> cache;
    FakeInstance instances[6] = {{0}, {1}, {2}, {3}, {4}, {5}};
    std::vector<int> destroyed;
    int completions = 0;
    bool completionSucceeds = true;
};

// The height follows from the width, so two keys with the same width differ only in quality or
// preset.
constexpr NriDlssFeatureKey Key(std::uint32_t width, std::uint8_t quality = 4, std::uint8_t preset = 11) {
    return {width, width / 2, quality, 0, preset};
}

TEST_F(UpscalerInstancesTest, KeepsThreeAndEvictsTheLeastRecentlyUsed) {
    Insert(Key(100), &instances[0]);
    Insert(Key(200), &instances[1]);
    Insert(Key(300), &instances[2]);
    EXPECT_EQ(completions, 0);  // nothing destroyed yet, so no wait
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_EQ(cache.Generation(), 3u);
    // Find counts as a use. It leaves 200 as the oldest, so adding 400 evicts instance 1 and not
    // instance 0.
    EXPECT_EQ(cache.Find(Key(100)), &instances[0]);  // 100 is now the most recently used

    Insert(Key(400), &instances[3]);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(destroyed, std::vector<int>{1});
    EXPECT_EQ(cache.Find(Key(200)), nullptr);
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_EQ(cache.Generation(), 5u);  // one destroyed, one added
}

TEST_F(UpscalerInstancesTest, AnotherQualityOrPresetFlushesEverythingAfterCompletingWork) {
    Insert(Key(100), &instances[0]);
    Insert(Key(200), &instances[1]);
    // The size is already known, but the quality differs, so both instances go after a single
    // completion.
    Insert(Key(100, 2), &instances[2]);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1}));
    EXPECT_EQ(cache.Keys(), std::vector<NriDlssFeatureKey>{Key(100, 2)});

    Insert(Key(100, 2, 5), &instances[3]);
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 2}));
    // Four additions and three destructions.
    EXPECT_EQ(cache.Generation(), 7u);
}

TEST_F(UpscalerInstancesTest, AFailingCompletionLeavesTheCacheAsItWas) {
    Insert(Key(100), &instances[0]);
    Insert(Key(200), &instances[1]);
    Insert(Key(300), &instances[2]);
    completionSucceeds = false;
    const std::uint64_t generation = cache.Generation();
    // The first call would evict one instance and the second would flush all three; both must stop
    // before destroying anything.
    EXPECT_FALSE(MakeRoom(Key(400)));
    EXPECT_FALSE(MakeRoom(Key(100, 3)));
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_EQ(cache.Generation(), generation);
}

TEST_F(UpscalerInstancesTest, KeysComeSortedAndTheLastUsedMarkFollowsDispatches) {
    Insert(Key(1920), &instances[0]);
    Insert(Key(1280), &instances[1]);
    EXPECT_EQ(cache.Keys(), (std::vector<NriDlssFeatureKey>{Key(1280), Key(1920)}));

    // True means that the temporal history has to restart.
    EXPECT_TRUE(cache.MarkDispatched(&instances[0]));   // first dispatch: no history yet
    EXPECT_FALSE(cache.MarkDispatched(&instances[0]));  // same instance keeps its history
    EXPECT_TRUE(cache.MarkDispatched(&instances[1]));   // another instance restarts it
    Insert(Key(100, 0), &instances[2]);                 // flushes both, the last used among them
    // The mark went with its instance, so the next dispatch counts as a first one.
    EXPECT_EQ(cache.LastUsed(), nullptr);
    EXPECT_TRUE(cache.MarkDispatched(&instances[2]));

    // Clear is given no completion callback, so finishing the work that uses the instances is left
    // to its caller.
    cache.Clear([this](FakeInstance* instance) { destroyed.push_back(instance->id); });
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(cache.LastUsed(), nullptr);
}

}  // namespace

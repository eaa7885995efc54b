// The texture source cache and the twin rules from three threads at once, as the UI, texture creation and
// the grass surface resolver use them: the settings panel asks for inherited rules and previews, the
// renderer observes images, and the resolver asks whether textures are configured. Run under
// ThreadSanitizer (tsan preset) too.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/grass/textures/GrassTwinRules.h"
#include "tests/frelk/wexor/grass/textures/support/GrassTextureImages.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassTextureImages;

TEST(GrassTextureConcurrencyTest, PanelRendererAndResolverThreadsShareTheCacheAndTheTwins) {
    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
    cache.Clear();
    GrassTwinRules twins;  // reads the process-wide cache
    GrassPlacementRule rule;
    rule.RuleId = 1;
    rule.Target = {"ground.png", 0x100, 64, 64, 7};
    const std::vector<GrassPlacementRule> rules{rule};
    cache.ObserveDecoded(0x100, 64, 64, Noise(21).rgba);
    const Image twin = Noise(21, 2);  // the rule texture at twice the size
    constexpr int kRounds = 200;

    std::thread panel([&] {
        for (int i = 0; i < kRounds; ++i) {
            twins.Inherited(rules, 0x200, 128, 128);
            cache.AcquirePreview(0x200 + static_cast<std::uint64_t>(i % 8));
        }
    });
    std::thread renderer([&] {
        for (int i = 0; i < kRounds; ++i) {
            // The twin first, then other images that move the generation and retry undecided textures.
            cache.ObserveDecoded(0x200 + static_cast<std::uint64_t>(i % 8), 128, 128,
                                 i % 8 == 0 ? twin.rgba : Noise(30 + i % 8, 2).rgba);
        }
    });
    std::atomic<int> configured{0};
    std::thread resolver([&] {
        for (int i = 0; i < kRounds; ++i) {
            configured += twins.Configured(rules, 0x100, 64, 64, 0) ? 1 : 0;
            twins.Configured(rules, 0x200 + static_cast<std::uint64_t>(i % 8), 128, 128, 0);
        }
    });
    panel.join();
    renderer.join();
    resolver.join();

    EXPECT_EQ(configured, kRounds) << "the rule's own texture, every time";
    // Once every image is in, the registry learns the twin at the next generation change.
    cache.ObserveDecoded(0x300, 16, 16, Noise(40, 1, 16, 16).rgba);
    const std::optional<GrassPlacementRule> inherited = twins.Inherited(rules, 0x200, 128, 128);
    ASSERT_TRUE(inherited.has_value());
    EXPECT_EQ(inherited->TwinSourceRuleId, 1u);
    EXPECT_TRUE(twins.Configured(rules, 0x200, 128, 128, 0));
    EXPECT_FALSE(twins.Configured(rules, 0x201, 128, 128, 0)) << "other noise is no twin";
    cache.Clear();
}

}  // namespace
}  // namespace Frelk::Wexor

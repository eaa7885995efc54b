// The registry under its two threads: the scene side follows and reads strengths while the render thread
// starts frames, asks what is followed and observes. Run under ThreadSanitizer (the tsan preset) this
// shows the lock covers what both sides touch; anywhere it checks that every read is a published value.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "frelk/wexor/shadows/PicaSurfaceEmission.h"

namespace {

using Frelk::RendererDuomar::PicaSurfaceEmissionRegistry;

TEST(PicaSurfaceEmissionConcurrencyTest, SceneAndRenderThreadsShareTheRegistry) {
    PicaSurfaceEmissionRegistry& registry = PicaSurfaceEmissionRegistry::Instance();
    registry.Follow({});
    registry.BeginFrame();
    constexpr int kFrames = 2000;
    std::atomic<bool> rendering{true};
    std::atomic<int> unexpected{0};

    std::thread scene([&] {
        std::uint64_t round = 0;
        do {
            const std::array<std::uint64_t, 3> keys{1, 2, 3 + (round++ & 1)};
            registry.Follow(keys);
            for (const std::uint64_t key : {1u, 2u, 3u, 4u}) {
                const float strength = registry.Strength(key);
                // Only observed values (0.25 or 0.5) or the 1.0 fallback are ever published.
                if (strength != 0.25f && strength != 0.5f && strength != 1.0f) {
                    unexpected.fetch_add(1, std::memory_order_relaxed);
                }
            }
        } while (rendering.load(std::memory_order_relaxed));
    });
    for (int frame = 0; frame < kFrames; ++frame) {
        registry.BeginFrame();
        for (const std::uint64_t key : {1u, 2u, 3u, 4u}) {
            if (registry.Follows(key)) {
                registry.Observe(key, (frame & 1) != 0 ? 0.25f : 0.5f);
            }
        }
    }
    rendering.store(false, std::memory_order_relaxed);
    scene.join();
    EXPECT_EQ(unexpected.load(), 0);
    registry.BeginFrame();
    EXPECT_TRUE(registry.Follows(1));  // the scene side's last set is published at the next frame start

    registry.Follow({});
    registry.BeginFrame();
}

}  // namespace

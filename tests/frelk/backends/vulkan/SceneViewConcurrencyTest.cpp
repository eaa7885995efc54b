// The two objects the game side and the render thread share: one thread publishes cameras and clock
// steps while another reads copies. Run under ThreadSanitizer, where any unguarded access fails.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/VisualClock.h"

namespace Frelk::Wexor {
namespace {

TEST(SceneViewConcurrency, PublishersAndReadersShareTheRuntimeAndTheClock) {
    SceneViewRuntime& runtime = SceneViewRuntime::Instance();
    VisualClock& clock = VisualClock::Instance();
    // Both singletons may hold state from earlier tests in the process. The reader's starting
    // values of zero and the exact total at the end need them empty.
    runtime.Reset();
    clock.Reset();
    constexpr int kRounds = 2000;
    std::atomic<bool> done{false};
    std::thread publisher([&] {
        for (int i = 0; i < kRounds; ++i) {
            // The offset cycles through 0 to 49, so the far plane stays between 100 and 149 and
            // each published frustum is valid.
            const float offset = static_cast<float>(i % 50);
            runtime.PublishPerspective(400, 240, -1.0f, 1.0f, -0.6f, 0.6f, 1.0f, 100.0f + offset);
            runtime.PublishCamera({offset, 1.0f, 5.0f}, {0.0f, 0.0f, 0.0f});
            // Frame ids start at 1 and rise by one, so no step is taken for a repeat or a restart.
            clock.Publish(1.0 / 60.0, false, static_cast<std::uint64_t>(i + 1));
        }
        done = true;
    });
    std::uint64_t lastSequence = 0;
    std::uint64_t lastFrame = 0;
    bool ordered = true;
    while (!done) {
        // Empty until the first publication arrives, which the reader may well see.
        if (const auto state = runtime.LatestPerspective()) {
            ordered = ordered && state->sequence >= lastSequence;
            lastSequence = state->sequence;
        }
        const VisualClockSnapshot snapshot = clock.Snapshot();
        ordered = ordered && snapshot.lastFrameId >= lastFrame;
        lastFrame = snapshot.lastFrameId;
    }
    publisher.join();
    EXPECT_TRUE(ordered);
    ASSERT_TRUE(runtime.LatestPerspective().has_value());
    EXPECT_TRUE(runtime.LatestPerspective()->cameraValid);
    // Each step of 1/60 is below the clock's cap of 0.1, so 2000 rounds give about 33.33 seconds.
    EXPECT_NEAR(clock.Snapshot().totalSeconds, kRounds / 60.0, 1e-6);
    runtime.Reset();
    clock.Reset();
}

}  // namespace
}  // namespace Frelk::Wexor

// The UI renderer split over two threads as the window session runs it: textures prepared on one thread,
// staged and drawn on another, frame after frame, with still-loading textures, revision changes and
// skipped frames (stage only). Under ThreadSanitizer a container touched by both sides is reported.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui/render/OrbinUiRastelRenderer.h"
#include "tests/game/ui/support/RecordingUiRenderBackend.h"

namespace {

using wexor::test::PatternPixels;
using wexor::test::RecordingUiRenderBackend;
using wexor::test::TableUiTextureProvider;
using wexor::ui::OrbinUiRastelRenderer;
using wexor::ui::PreparedUiTexture;
using wexor::ui::UiPrimitive;

// The two vectors are built on the main thread and moved through the handoff, so just one thread
// holds a given frame's data at a time.
struct FrameWork {
    std::vector<UiPrimitive> primitives;
    std::vector<PreparedUiTexture> prepared;
    bool skip = false;  // the session had no frame to draw into
    bool last = false;
};

// One frame ahead at most, like the render command stream's capacity.
class Handoff {
public:
    // Push waits until the queue is empty, so one frame can wait while the render thread still
    // works on the one before. After 20 seconds it gives up and returns false, which turns a
    // stalled peer into a test failure, not a hang.
    bool Push(FrameWork work) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(20), [&] { return queue_.empty(); })) {
            return false;
        }
        queue_.push_back(std::move(work));
        changed_.notify_all();
        return true;
    }
    bool Pop(FrameWork& work) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(20), [&] { return !queue_.empty(); })) {
            return false;
        }
        work = std::move(queue_.front());
        queue_.pop_front();
        changed_.notify_all();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FrameWork> queue_;
};

TEST(OrbinUiRastelRendererConcurrencyTest, PreparingAndRenderingOnTwoThreadsShareNoState) {
    RecordingUiRenderBackend backend;
    TableUiTextureProvider provider;
    for (int k = 0; k < 6; ++k) {
        provider.textures["orbin/t" + std::to_string(k)] = PatternPixels(2, 2, static_cast<std::uint8_t>(k));
    }
    provider.textures["wexor/loading"] = PatternPixels(1, 1, 9, true);
    OrbinUiRastelRenderer renderer(backend, &provider);
    constexpr int kFrames = 300;
    Handoff handoff;
    // The render thread writes this counter and the flag below without a lock. The main thread
    // reads them only after the join, which orders those accesses.
    int rendered = 0;
    bool renderSideOk = true;

    std::thread renderSide([&] {
        for (;;) {
            FrameWork work;
            if (!handoff.Pop(work)) {
                renderSideOk = false;
                return;
            }
            // The end marker is checked before anything else because it carries no frame to stage
            // or render.
            if (work.last) {
                return;
            }
            if (work.skip) {
                renderer.Stage(std::move(work.prepared));
                continue;
            }
            std::string error;
            renderer.Render(work.primitives, 1280, 720, wexor::ui::OrbinUiCanvasMode::Wide, std::move(work.prepared),
                            &error);
            ++rendered;
        }
    });

    bool mainSideOk = true;
    for (int frame = 0; frame < kFrames && mainSideOk; ++frame) {
        // This holds at frames 25, 75, 125, 175, 225 and 275, so every key is asked for again six
        // times during the run.
        if (frame % 50 == 25) {
            ++provider.revision;  // read only on this side
        }
        if (frame == 200) {
            provider.textures["wexor/loading"] = PatternPixels(1, 1, 9, false);
        }
        FrameWork work;
        // Indices 0 and 6 give the same key, since (frame + 6) % 6 equals frame % 6, so each frame
        // also has a shared texture. Layers run from 8 down to 1, against list order, so the
        // renderer has to reorder them.
        for (int k = 0; k < 8; ++k) {
            UiPrimitive p;
            p.destination = {static_cast<float>(k * 10), 0.0f, 8.0f, 8.0f};
            p.texture.key = k == 7 ? "wexor/loading" : "orbin/t" + std::to_string((frame + k) % 6);
            p.layer = static_cast<std::uint32_t>(8 - k);
            work.primitives.push_back(p);
        }
        UiPrimitive solid;
        solid.destination = {0.0f, 100.0f, 20.0f, 20.0f};
        work.primitives.push_back(solid);
        work.prepared = renderer.PrepareTextures(work.primitives);
        // Frames 3, 20, 37 and so on up to 292 are skipped, 18 in all, which leaves 282 to render.
        work.skip = frame % 17 == 3;
        mainSideOk = handoff.Push(std::move(work));
    }
    FrameWork last;
    last.last = true;
    // If an earlier push failed, no end marker is sent, and the render thread leaves through its
    // own Pop timeout, so the join still returns.
    mainSideOk = mainSideOk && handoff.Push(std::move(last));
    renderSide.join();

    // The fatal checks come after the join, because returning early with a joinable std::thread
    // would terminate the process.
    ASSERT_TRUE(mainSideOk);
    ASSERT_TRUE(renderSideOk);
    EXPECT_EQ(renderer.Stats().frames, static_cast<std::uint64_t>(rendered));
    EXPECT_EQ(renderer.Stats().missing_textures, 0u);
    EXPECT_EQ(renderer.Stats().invalid_textures, 0u);
    // Nine is eight textured primitives plus the solid one. With 282 rendered frames the total is
    // 2538, and staged-only frames add nothing.
    EXPECT_EQ(renderer.Stats().primitives_drawn, static_cast<std::uint64_t>(rendered) * 9);
}

}  // namespace

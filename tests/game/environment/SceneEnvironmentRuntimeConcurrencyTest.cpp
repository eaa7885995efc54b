/*
 * Three threads share one environment runtime and one graphics settings runtime: the test thread
 * edits and saves, a second plays the game's frames and a third takes rendering snapshots. Records
 * flow from the environment runtime through its callback into the settings, which the third thread
 * reads. The only result checked at the end is that the last edit survived the frames running
 * beside it.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "game/environment/SceneEnvironmentRuntime.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using WexorNativeGame::SceneEnvironmentProfile;
using WexorNativeGame::SceneEnvironmentRuntime;
using WexorNativeGame::SceneEnvironmentTime;

// The editor's calls on one thread, the frame's on another and the renderer reading the receiver on a
// third, with the real graphics settings runtime receiving the records.
TEST(SceneEnvironmentRuntimeConcurrency, EditorFramesAndRendererRunTogether) {
    // Declared before the runtime so that the folder is destroyed after it, while saves can still
    // reach a real directory.
    vuri_test::TempDir folders;
    auto settings = std::make_shared<Frelk::Wexor::GraphicsSettingsRuntime>(
        [](const char*) -> const char* { return nullptr; }, [] { return std::uint64_t{0}; }, nullptr);
    SceneEnvironmentRuntime runtime(folders.Path() / "environments",
                                    [settings](const Frelk::RendererDuomar::PicaEnvironmentLighting& lighting) {
                                        settings->PublishSceneEnvironment(lighting);
                                    },
                                    {});
    SceneEnvironmentTime time;
    time.known = true;
    // A scene is selected before the threads start, so the first edit has a selection to apply to
    // whichever thread runs first.
    runtime.ObserveScene(0x51, time, std::nullopt);

    std::atomic<bool> stop{false};
    std::thread frames([&] {
        for (std::uint32_t frame = 0; !stop.load(); ++frame) {
            SceneEnvironmentTime t = time;
            // The narrowing wraps past 65535 to early times; frame 7934 gives 65538, which becomes
            // 2.
            t.timeOfDay = static_cast<std::uint16_t>(10000 + frame * 7);
            runtime.ObserveScene(0x51, t, std::nullopt);
            runtime.PublishLightGizmo(std::array<float, 3>{0.0f, 0.0f, 0.0f}, false);
        }
    });
    std::thread renderer([&] {
        while (!stop.load()) {
            (void)settings->SnapshotForRendering();
        }
    });
    SceneEnvironmentProfile profile = WexorNativeGame::BaseSceneEnvironmentProfile();
    for (int edit = 0; edit < 40; ++edit) {
        profile.ambientIntensity = 0.025f * static_cast<float>(edit);
        runtime.Preview(profile, std::nullopt);
        // Edits 0, 8, 16, 24 and 32 are saved. A failed expectation does not leave the function,
        // so the threads are still joined; returning early would destroy a joinable std::thread
        // and terminate the process.
        if (edit % 8 == 0) {
            EXPECT_TRUE(runtime.Save());
        }
        (void)runtime.Snapshot();
    }
    stop = true;
    frames.join();
    renderer.join();
    // Edits 33 to 39 were never saved, so this holds only if observing the same scene leaves the
    // unsaved draft alone.
    EXPECT_EQ(runtime.Snapshot().profile, profile);
}

}  // namespace

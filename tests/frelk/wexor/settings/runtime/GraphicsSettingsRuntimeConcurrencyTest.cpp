// The render thread reads snapshots and publishes what it measured while the main thread applies
// changes that are written to the configuration file. Also built with ThreadSanitizer
// (settings_runtime_tsan.cmake), which reports any access the runtime's mutex does not order.
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/decoding/GraphicsSettingsConfig.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "tests/frelk/wexor/settings/support/GraphicsSettingsPorts.h"
#include "tests/frelk/wexor/settings/support/RuntimeUnderTest.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/config/Config.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace Frelk::Wexor {
namespace {

// Two threads share one runtime whose port writes to a file in a temporary folder. The render
// lambda makes a frame's worth of reads and publishes in a loop, while the test body applies
// changing settings with persistence on. Two atomics link them: frames shows the body that the
// renderer has run, and done tells the renderer to stop. After the join the body checks the save
// state, the exact revision and that the file decodes to the runtime's own settings.
TEST(GraphicsSettingsRuntimeConcurrencyTest, RenderThreadCallsMeetPersistedApplies) {
    vuri_test::TempDir folder;
    const std::string path = folder.File("engine.json");
    Testing::RuntimeUnderTest subject(std::make_shared<Testing::ConfigPersistencePort>(path));
    GraphicsSettingsRuntime& runtime = subject.runtime;
    subject.ReportEveryCapability();

    constexpr int kApplies = 40;
    std::atomic<bool> done{false};
    std::atomic<uint64_t> frames{0};
    std::thread render([&] {
        RendererDuomar::PicaEnvironmentLighting environment;
        environment.enabled = true;
        uint32_t frame = 0;
        while (!done.load(std::memory_order_acquire)) {
            ++frame;
            const VersionedGraphicsSettings snapshot = runtime.SnapshotForRendering();
            runtime.PublishDisplayMetrics({1280, 720, 1280, 720, snapshot.settings.RenderScale, WindowMode::Windowed});
            runtime.PublishSceneExtent(640 + frame % 2, 360);
            // Frame 1 withdraws the capability, frame 2 grants it again, and so on, so applies
            // meet both answers.
            runtime.SetCapability(GraphicsCapability::ScreenSpaceGi, frame % 2 == 0, "toggled");
            runtime.PublishGlobalIlluminationStatus({GlobalIlluminationMode::ScreenSpaceGI, frame % 2 == 0, "frame"});
            environment.scopeIdentity = frame;
            runtime.PublishSceneEnvironment(environment);
            (void)SolvaneFrontend::AndroidAdaptiveTextureMemory.load(std::memory_order_acquire);
            (void)runtime.SaveState();
            // Relaxed is enough for a plain counter, and it orders nothing else between the
            // threads that could hide a missing lock.
            frames.fetch_add(1, std::memory_order_relaxed);
        }
    });

    GraphicsSettings settings = runtime.Snapshot();
    settings.Preset = GraphicsPreset::Custom;
    settings.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
    for (int i = 0; i < kApplies; ++i) {
        // Neighbouring passes differ in render scale, so no apply repeats the one before it. The
        // last pass, i = 39, leaves 1.5, adaptive texture memory off and GTAO.
        settings.RenderScale = i % 2 == 0 ? 0.5f : 1.5f;
        settings.TexturePacks.Vavare.AdaptiveTextureMemory = i % 3 != 0;
        settings.Effects.AO.Mode = i % 2 == 0 ? AmbientOcclusionMode::MXAO : AmbientOcclusionMode::GTAO;
        runtime.Apply(settings, true);
        (void)runtime.DisplayMetrics();
        (void)runtime.GlobalIlluminationStatus();
        if (i % 10 == 0) {
            runtime.ToggleNativePresentationOverride();
        }
    }
    // The applies may finish before the render thread gets going; waiting for ten frames
    // guarantees that its calls really ran before it is stopped.
    while (frames.load(std::memory_order_relaxed) < 10) {
        std::this_thread::yield();
    }
    done.store(true, std::memory_order_release);
    render.join();

    EXPECT_EQ(runtime.SaveState(), GraphicsSettingsSaveState::Saved);
    // Starts at 1, plus 40 applies, plus 4 toggles at i = 0, 10, 20 and 30. The number of frames
    // varies from run to run, so a render thread call that raised the revision would break this
    // sum.
    EXPECT_EQ(runtime.SnapshotWithRevision().revision, 1u + kApplies + 4u);
    Vuri::Config written(path);
    const GraphicsSettingsLoadResult stored = LoadGraphicsSettingsConfig(written.GetNestedJson(), GraphicsSettings{});
    EXPECT_EQ(SerializeGraphicsSettings(stored.Settings), SerializeGraphicsSettings(runtime.Snapshot()));
}

}  // namespace
}  // namespace Frelk::Wexor

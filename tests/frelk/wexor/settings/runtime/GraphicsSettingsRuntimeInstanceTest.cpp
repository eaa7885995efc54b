// The process-wide runtime: each case runs in a process of its own (see settings_runtime.cmake),
// because the first Instance() builds the runtime once for the whole process.
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/decoding/GraphicsSettingsConfig.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "tests/frelk/wexor/settings/support/GraphicsSettingsPorts.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/config/Config.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace Frelk::Wexor {
namespace {

// Both cases exercise the single runtime behind Instance() and depend on what happens before its
// first call. The first case calls Instance() and then installs a port, which must stay untouched;
// the second writes a configuration file, installs a port over it and then lets Instance() load
// and correct it. Swapping the install and the first Instance() call would change what either case
// proves.
TEST(GraphicsSettingsRuntimeInstanceTest, APortInstalledLaterIsNeverUsed) {
    WEXOR_REQUIRE_ISOLATED("frelk_settings_runtime_late_port");
    GraphicsSettingsRuntime& runtime = GraphicsSettingsRuntime::Instance();
    EXPECT_EQ(&runtime, &GraphicsSettingsRuntime::Instance());

    GraphicsSettings stored;
    // Differs from the 1.0 expected below, so a late load from this port would show up in the
    // snapshot.
    stored.RenderScale = 1.5f;
    auto port = std::make_shared<Testing::MemoryPersistencePort>(
        nlohmann::json{{"Graphics", SerializeGraphicsSettings(stored)}});
    InstallGraphicsSettingsPersistencePort(port);
    // The install itself succeeds; it is the runtime already built that does not turn to the new
    // port.
    EXPECT_EQ(InstalledGraphicsSettingsPersistencePort(), port);

    EXPECT_EQ(runtime.Snapshot().RenderScale, 1.0f);
    GraphicsSettings changed = runtime.Snapshot();
    changed.Camera.ExtendedDrawDistance = true;
    runtime.Apply(changed, true);
    // With nowhere to store, a retry still returns true, and the state stays SessionOnly rather
    // than Saved.
    EXPECT_TRUE(runtime.RetrySave());
    EXPECT_EQ(runtime.SaveState(), GraphicsSettingsSaveState::SessionOnly);
    EXPECT_EQ(port->loads, 0);
    EXPECT_EQ(port->graphicsStores, 0);
}

// The shell asks for safe presentation after a launch that ended early: a stored exclusive full-screen
// display starts windowed instead, and the reset is written back.
TEST(GraphicsSettingsRuntimeInstanceTest, SafePresentationResetsAStoredExclusiveDisplay) {
    WEXOR_REQUIRE_ISOLATED("frelk_settings_runtime_safe_presentation");
    vuri_test::TempDir folder;
    const std::string path = folder.File("engine.json");
    GraphicsSettings stored;
    stored.Preset = GraphicsPreset::Custom;
    stored.Window.Mode = WindowMode::ExclusiveFullscreen;
    stored.Output.Width = 3840;
    stored.Output.Height = 2160;
    stored.AA.Mode = AntiAliasingMode::FXAA;
    stored.TexturePacks.Vavare.AdaptiveTextureMemory = false;
    {
        Vuri::Config config(path);
        ASSERT_TRUE(config.SetBlock("Graphics", SerializeGraphicsSettings(stored)));
    }
    InstallGraphicsSettingsPersistencePort(std::make_shared<Testing::ConfigPersistencePort>(path));

    // Capturing has to start before the first Instance() call, because building the runtime prints
    // the line. The comparison is exact, so any further output on stderr fails the test.
    testing::internal::CaptureStderr();
    const GraphicsSettings current = GraphicsSettingsRuntime::Instance().Snapshot();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "KESTROWE_SAFE_PRESENTATION reason=\"the previous launch ended within its first minute\"\n");
    EXPECT_EQ(current.Window.Mode, WindowMode::Windowed);
    // The reset replaces the stored 3840x2160 along with the mode, and FXAA is turned off too.
    EXPECT_EQ(current.Output.Width, 1280u);
    EXPECT_EQ(current.Output.Height, 720u);
    EXPECT_EQ(current.AA.Mode, AntiAliasingMode::Off);
    // An unrelated stored option survives the reset and reaches the frontend's global flag.
    EXPECT_FALSE(SolvaneFrontend::AndroidAdaptiveTextureMemory.load());
    EXPECT_EQ(GraphicsSettingsRuntime::Instance().SaveState(), GraphicsSettingsSaveState::Saved);

    // Reading the path through a new Config checks the file itself, not the values the runtime
    // holds.
    Vuri::Config reread(path);
    const GraphicsSettingsLoadResult written = LoadGraphicsSettingsConfig(reread.GetNestedJson(), GraphicsSettings{});
    EXPECT_EQ(SerializeGraphicsSettings(written.Settings), SerializeGraphicsSettings(current));
}

}  // namespace
}  // namespace Frelk::Wexor

// The settings block against the real owners on temporary files: the process-wide graphics runtime (so
// the whole test runs as one CTest entry of its own, with a recording persistence port installed before
// the runtime is first built), the single-screen and controls runtimes and the language setting.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/records/PresentationSettingsValue.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsPersistencePort.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "game/input/NativeControlConfigFile.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "game/language/GameLanguageSettings.h"
#include "game/savestate/SavestateSettings.h"
#include "game/topscreen/config/TopScreenUiConfigFile.h"
#include "game/topscreen/config/TopScreenUiConfigRuntime.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace WexorNativeGame;
using Frelk::Wexor::GraphicsSettings;
using Frelk::Wexor::GraphicsSettingsRuntime;

constexpr const char* kEntry = "game_savestate_settings";

// Keeps what the runtime stores, as the engine configuration would.
class RecordingPort : public Frelk::Wexor::GraphicsSettingsPersistencePort {
public:
    bool LoadRoot(json& root) override {
        root = json::object();
        return true;
    }
    bool StoreGraphics(const json& block) override {
        stored = block;
        ++stores;
        return true;
    }
    bool StoreGraphicsPresets(const json&) override { return true; }

    json stored;
    int stores = 0;
};

struct Owners {
    vuri_test::TempDir dir;
    std::shared_ptr<TopScreenUiConfigRuntime> topScreen;
    std::shared_ptr<NativeControlConfigRuntime> controls;
    std::shared_ptr<GameLanguageSettings> language;

    Owners() {
        topScreen = std::make_shared<TopScreenUiConfigRuntime>(dir.Path() / "topscreen.json", TopScreenUiConfig{});
        controls = std::make_shared<NativeControlConfigRuntime>(dir.Path() / "controls.json", NativeControlConfig{});
        language = std::make_shared<GameLanguageSettings>(
            dir.Path() / "game_language.json", std::vector<GameLanguage>{{"en", "English", 1}, {"de", "Deutsch", 3}});
    }
    SavestateSettingsOwners All() const { return {topScreen, controls, language}; }
};

std::string Lines(const SavestateSettingsApplyResult& result) {
    std::string text;
    for (const std::string& line : result.messages) {
        text += line + "\n";
    }
    return text;
}

class SavestateSettingsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        port_ = std::make_shared<RecordingPort>();
        Frelk::Wexor::InstallGraphicsSettingsPersistencePort(port_);
    }
    static std::shared_ptr<RecordingPort> port_;
};
std::shared_ptr<RecordingPort> SavestateSettingsTest::port_;

TEST_F(SavestateSettingsTest, BlocksCaptureApplyAndRefuseAsTheSectionsSay) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    GraphicsSettingsRuntime& graphics = GraphicsSettingsRuntime::Instance();

    // Capture with no owners: the graphics in force and the schema, compact and sorted.
    const std::string bare = CaptureSavestateSettings({});
    json expected = json::object();
    expected["graphics"] = Frelk::Wexor::SerializeGraphicsSettings(graphics.Snapshot());
    expected["schema"] = 1;
    EXPECT_EQ(bare, expected.dump());
    EXPECT_EQ(bare.find(' '), std::string::npos);

    // Refused blocks change nothing, whatever their shape.
    const int storesBefore = port_->stores;
    for (const char* text : {"", "[]", "{\"schema\":2}", "{\"schema\":\"1\"}", "{\"schema\":1.5}", "{\"graphics\":{}}",
                             "{\"schema\":[1],\"language\":\"de\"}", "not json"}) {
        SCOPED_TRACE(text);
        Owners owners;
        const SavestateSettingsApplyResult result = ApplySavestateSettings(text, owners.All());
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(Lines(result), std::string(kSavestateSettingsRefused) + "\n");
        EXPECT_EQ(owners.language->Selected(), "en");
    }
    EXPECT_EQ(port_->stores, storesBefore);
    {
        Owners owners;
        const SavestateSettingsApplyResult result = ApplySavestateSettings("{\"schema\":1}", owners.All());
        EXPECT_TRUE(result.ok);
        EXPECT_TRUE(result.messages.empty());
    }

    // A full round trip: the saved options come back, the display mode stays as it is now.
    Owners saver;
    GraphicsSettings saved = graphics.Snapshot();
    saved.Preset = Frelk::Wexor::GraphicsPreset::Custom;
    saved.RenderScale = 1.5f;
    saved.Effects.AO.Mode = Frelk::Wexor::AmbientOcclusionMode::CACAO;
    saved.Window.Mode = Frelk::Wexor::WindowMode::Borderless;
    saved.Window.Display = 2;
    saved.Output = {2560, 1440, 144};
    saved.Presentation.VSync = !saved.Presentation.VSync;
    ASSERT_TRUE(graphics.RestorePreferences(saved, false).Accepted());
    // The display change of the set-up ends as the renderer would end it, so the stores that follow go out.
    graphics.AcknowledgePresentationApplied(graphics.Snapshot());
    TopScreenUiConfig topScreen;
    topScreen.hud_scale = 0.9f;
    std::string error;
    ASSERT_TRUE(saver.topScreen->Apply(topScreen, &error)) << error;
    NativeControlConfig controls;
    controls.movement_dead_zone_percent = 31;
    ASSERT_TRUE(saver.controls->Apply(controls, &error)) << error;
    ASSERT_TRUE(saver.language->Select("de"));
    const std::string block = CaptureSavestateSettings(saver.All());
    const json parsed = json::parse(block);
    EXPECT_TRUE(parsed.at("topscreen").is_object());
    EXPECT_TRUE(parsed.at("controls").is_object());
    EXPECT_EQ(parsed.at("language"), "de");

    // The machine that loads it runs windowed at 1280 x 720.
    GraphicsSettings current = saved;
    current.RenderScale = 1.0f;
    current.Effects.AO.Mode = Frelk::Wexor::AmbientOcclusionMode::Off;
    current.Window = {Frelk::Wexor::WindowMode::Windowed, 0};
    current.Output = {1280, 720, 60};
    current.Presentation.VSync = true;
    ASSERT_TRUE(graphics.RestorePreferences(current, false).Accepted());
    graphics.AcknowledgePresentationApplied(graphics.Snapshot());
    // The loading device cannot run CACAO: the stored choice stays, rendering leaves it off.
    graphics.SetCapability(Frelk::Wexor::GraphicsCapability::Cacao, false, "not on this device");
    Owners loader;
    const SavestateSettingsApplyResult result = ApplySavestateSettings(block, loader.All());
    EXPECT_TRUE(result.ok) << Lines(result);
    EXPECT_EQ(Lines(result),
              "Graphics: applied (display mode kept)\nTopScreen: applied\nControls: applied\n"
              "Language: de, applies at the next full start\n");
    const GraphicsSettings after = graphics.Snapshot();
    EXPECT_FLOAT_EQ(after.RenderScale, 1.5f);
    EXPECT_EQ(after.Effects.AO.Mode, Frelk::Wexor::AmbientOcclusionMode::CACAO);
    EXPECT_EQ(after.Window.Mode, Frelk::Wexor::WindowMode::Windowed);
    EXPECT_EQ(after.Window.Display, 0u);
    EXPECT_EQ(after.Output.Width, 1280u);
    EXPECT_EQ(after.Output.Height, 720u);
    EXPECT_EQ(after.Output.RefreshRate, 60u);
    EXPECT_TRUE(after.Presentation.VSync);
    EXPECT_EQ(graphics.SnapshotForRendering().settings.Effects.AO.Mode, Frelk::Wexor::AmbientOcclusionMode::Off);
    // Each owner persisted its section.
    EXPECT_EQ(port_->stored, Frelk::Wexor::SerializeGraphicsSettings(after));
    EXPECT_FLOAT_EQ(loader.topScreen->Snapshot().config.hud_scale, 0.9f);
    TopScreenUiConfig reread;
    ASSERT_TRUE(LoadTopScreenUiConfig(loader.topScreen->Path(), &reread, &error)) << error;
    EXPECT_FLOAT_EQ(reread.hud_scale, 0.9f);
    EXPECT_EQ(loader.controls->Snapshot().config.movement_dead_zone_percent, 31);
    NativeControlConfig rereadControls;
    ASSERT_TRUE(LoadNativeControlConfig(loader.dir.Path() / "controls.json", &rereadControls, &error)) << error;
    EXPECT_EQ(rereadControls.movement_dead_zone_percent, 31);
    EXPECT_EQ(loader.language->Selected(), "de");
    EXPECT_NE(vuri_test::ReadFile(loader.dir.Path() / "game_language.json").find("\"selected\": \"de\""),
              std::string::npos);

    // Loaded again where the language is already chosen and the single-screen profile is off.
    const fs::path languageFile = loader.dir.Path() / "game_language.json";
    fs::remove(languageFile);
    const SavestateSettingsApplyResult again =
        ApplySavestateSettings(block, {nullptr, loader.controls, loader.language});
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(Lines(again),
              "Graphics: applied (display mode kept)\nTopScreen: stored, not active in this UI profile\n"
              "Controls: applied\nLanguage: unchanged\n");
    EXPECT_FALSE(fs::exists(languageFile));  // unchanged: nothing written
}

TEST_F(SavestateSettingsTest, AFailingSectionLetsTheLaterOnesRunInOrder) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    GraphicsSettingsRuntime& graphics = GraphicsSettingsRuntime::Instance();
    json block = json::parse(CaptureSavestateSettings({}));
    block["controls"] = {{"format", "something else"}};
    block["topscreen"] = json::object({{"format", "wexor_topscreen_ui_v2"}, {"no_such_option", 1}});
    block["language"] = "ja";
    // A graphics block of another type is corrected, not refused.
    block["graphics"]["RenderScale"] = "large";
    Owners owners;
    // A session-only controls runtime cannot store what it applies.
    const auto sessionControls = std::make_shared<NativeControlConfigRuntime>(fs::path(), NativeControlConfig{});
    const SavestateSettingsApplyResult result =
        ApplySavestateSettings(block.dump(), {owners.topScreen, sessionControls, owners.language});
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(result.messages.size(), 4u) << Lines(result);
    EXPECT_EQ(result.messages[0], "Graphics: applied with corrected fields (display mode kept)");
    EXPECT_EQ(result.messages[1].rfind("TopScreen: ", 0), 0u);
    EXPECT_NE(result.messages[1], "TopScreen: applied");
    EXPECT_EQ(result.messages[2].rfind("Controls: ", 0), 0u);
    EXPECT_NE(result.messages[2], "Controls: applied");
    // "ja" is not a detected language: Select leaves the (empty) error text as it was.
    EXPECT_EQ(result.messages[3], "Language: ");
    EXPECT_EQ(owners.language->Selected(), "en");

    // Controls that parse but have no file to go to: the runtime's own message.
    json good = json::parse(CaptureSavestateSettings({nullptr, owners.controls, nullptr}));
    const SavestateSettingsApplyResult noFile =
        ApplySavestateSettings(good.dump(), {nullptr, sessionControls, nullptr});
    EXPECT_FALSE(noFile.ok);
    EXPECT_EQ(Lines(noFile),
              "Graphics: applied (display mode kept)\nControls: no native control config path is selected\n");
    (void)graphics;
}

TEST(SavestateSettingsMerge, KeepsTheDisplayModeOnly) {
    GraphicsSettings saved;
    saved.RenderScale = 2.0f;
    saved.Window = {Frelk::Wexor::WindowMode::ExclusiveFullscreen, 3};
    saved.Output = {3840, 2160, 120};
    saved.Presentation.VSync = false;
    GraphicsSettings current;
    current.Window = {Frelk::Wexor::WindowMode::Borderless, 1};
    current.Output = {1920, 1080, 75};
    current.Presentation.VSync = true;
    const GraphicsSettings merged = MergeSavedGraphicsSettings(saved, current);
    EXPECT_EQ(Frelk::Wexor::GetPresentationSettings(merged), Frelk::Wexor::GetPresentationSettings(current));
    EXPECT_EQ(merged.Window.Display, 1u);
    EXPECT_EQ(merged.Output.RefreshRate, 75u);
    EXPECT_FLOAT_EQ(merged.RenderScale, 2.0f);
}

}  // namespace

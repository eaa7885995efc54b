#pragma once
// The controls tab over real configuration runtimes on files in a fresh folder, drawn in headless frames
// inside the settings window's "Controls" identifier scope, and the controls file read back by Python's
// json module.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "game/panels/input/NativeControlsSettingsPanel.h"
#include "game/topscreen/config/TopScreenUiConfigRuntime.h"
#include "tests/app/support/PythonOracle.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"
#include "tests/vuri/support/TempDir.h"

namespace controls_panel_test {

// What Python prints for `expression` over the JSON document `d` of the file; nullopt without python3
// or when the file does not parse.
inline std::optional<std::string> JsonField(const std::filesystem::path& file, const std::string& expression) {
    const std::string script = "import json, sys\nd = json.load(open(sys.argv[1]))\nprint(" + expression + ")\n";
    std::optional<std::string> printed = wexor_test::RunPython(script, "'" + file.string() + "'");
    if (printed && !printed->empty() && printed->back() == '\n') {
        printed->pop_back();
    }
    return printed;
}

class ControlsPanelFixture {
public:
    // The controls file: "wexor_controls.json" in the folder unless a test chose another path.
    std::filesystem::path ControlsPath() const {
        return controlsPath_.empty() ? home_.Path() / "wexor_controls.json" : controlsPath_;
    }

    // The tab over a controls runtime starting from `config` and, when given, a single-screen runtime.
    void Open(const WexorNativeGame::NativeControlConfig& config,
              std::shared_ptr<WexorNativeGame::TopScreenUiConfigRuntime> topScreen = nullptr) {
        controls_ = std::make_shared<WexorNativeGame::NativeControlConfigRuntime>(ControlsPath(), config);
        topScreen_ = std::move(topScreen);
        tab_ = WexorNativeGame::CreateNativeControlsSettingsPanel(controls_, topScreen_);
        ASSERT_NE(tab_, nullptr);
        harness_ = std::make_unique<Frelk::Wexor::Testing::PanelHarness>([this] {
            ImGui::PushID(tab_->Label());
            tab_->Draw();
            ImGui::PopID();
        });
    }

    // The controls file's value, failing the test when the file cannot be read.
    std::string ControlsField(const std::string& expression) const {
        const std::optional<std::string> value = JsonField(ControlsPath(), expression);
        EXPECT_TRUE(value.has_value()) << "the controls file did not read back: " << expression;
        return value.value_or("");
    }

    Frelk::Wexor::Testing::PanelHarness& Gui() { return *harness_; }

    // The 25 binding rows fill more than the harness's screen: a filter that matches no action hides them,
    // so that the sections below are on screen.
    void HideBindingRows() {
        harness_->Type("##ActionFilter", "zzz");
        ASSERT_TRUE(harness_->Shows("No matching controls"));
    }

    vuri_test::TempDir home_;
    std::filesystem::path controlsPath_;
    std::shared_ptr<WexorNativeGame::NativeControlConfigRuntime> controls_;
    std::shared_ptr<WexorNativeGame::TopScreenUiConfigRuntime> topScreen_;
    std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> tab_;
    std::unique_ptr<Frelk::Wexor::Testing::PanelHarness> harness_;
};

}  // namespace controls_panel_test

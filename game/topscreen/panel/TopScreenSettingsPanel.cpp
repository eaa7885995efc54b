/*
 * Draws the HUD size choice and routes it into the shared configuration runtime. Each draw starts
 * from a fresh snapshot; a radio button hands that copy to Choose, which saves it or previews it
 * for the session. The outcome text is kept in the tab, so it stays on screen in later draws until
 * another save attempt replaces it.
 */
#include "game/topscreen/panel/TopScreenSettingsPanel.h"

#include <string>
#include <utility>

#include <imgui.h>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "game/topscreen/config/TopScreenUiConfigRuntime.h"

namespace WexorNativeGame {

namespace {

namespace Widgets = Frelk::Wexor::PanelWidgets;

// Matched with == against the stored size: 0.7f marks the second button, while 0.85 marks neither
// and makes Draw print "0.85x".
constexpr float kNativeScale = 1.0f;
constexpr float kOptimizedScale = 0.7f;

class TopScreenSettingsPanel final : public Frelk::Wexor::GraphicsSettingsPanelTab {
public:
    explicit TopScreenSettingsPanel(std::shared_ptr<TopScreenUiConfigRuntime> runtime) : runtime_(std::move(runtime)) {}

    const char* Label() const override { return "TopScreen"; }
    const char* Group() const override { return "Display"; }

    void Draw() override {
        TopScreenUiConfig copy = runtime_->Snapshot().config;
        Widgets::SeparatorText("TopScreen HUD");
        Widgets::Text("HUD size");
        // Choose changes `copy` in place, so after a click here the second button is already
        // tested against 1.0 and draws unselected in the same pass.
        if (Widgets::RadioButton("Native (100%)", copy.hud_scale == kNativeScale)) {
            Choose(copy, kNativeScale);
        }
        Widgets::ItemTooltip("The game's own HUD size.");
        ImGui::SameLine();
        if (Widgets::RadioButton("Optimized (70%)", copy.hud_scale == kOptimizedScale)) {
            Choose(copy, kOptimizedScale);
        }
        Widgets::ItemTooltip("The HUD sized for the single wide screen.");
        if (copy.hud_scale != kNativeScale && copy.hud_scale != kOptimizedScale) {
            Widgets::TextDisabled("Configuration file size: %.2fx", copy.hud_scale);
        }
        if (runtime_->Persistent()) {
            if (!status_.empty()) {
                Widgets::TextWrapped("%s", status_.c_str());
            }
        } else {
            Widgets::TextDisabled("TopScreen: session only");
        }
        Widgets::SeparatorText("Credits");
        Widgets::TextWrapped(
            "The single-screen HUD, layout and gameplay options come from the community modification "
            "\"SingleScreen (TopScreen)\". Thanks to its author for the work they are built on.");
    }

private:
    // A radio button chose `scale`: make it current, saved when the run has a file; a failed save still
    // keeps the size for this session.
    void Choose(TopScreenUiConfig& copy, float scale) {
        // Clicking the button already in force neither saves again nor changes the status text.
        if (copy.hud_scale == scale) {
            return;
        }
        copy.hud_scale = scale;
        // status_ is left alone on this path, since Draw prints the session-only line in its place
        // when the runtime is not persistent.
        if (!runtime_->Persistent()) {
            runtime_->Preview(copy);
            return;
        }
        std::string error;
        if (runtime_->Apply(copy, &error)) {
            status_ = "TopScreen: saved";
            return;
        }
        runtime_->Preview(copy);
        status_ = "HUD size applied for this session, but could not be saved: " + error;
    }

    std::shared_ptr<TopScreenUiConfigRuntime> runtime_;
    std::string status_;  // the last save's outcome, empty until the first choice
};

}  // namespace

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateTopScreenSettingsPanel(
    std::shared_ptr<TopScreenUiConfigRuntime> runtime) {
    // Draw and Choose use runtime_ without a null check, so no tab is built without one and the
    // caller gets a null pointer.
    if (!runtime) {
        return nullptr;
    }
    return std::make_shared<TopScreenSettingsPanel>(std::move(runtime));
}

}  // namespace WexorNativeGame

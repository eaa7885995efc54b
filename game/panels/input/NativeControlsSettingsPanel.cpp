/*
 * Puts one panel state behind a settings tab whose drawing is split over free functions. They run
 * in a fixed sequence over that same state, so what one section changes is visible to the sections
 * after it. The factory hands the tab out by its base type.
 */
#include "game/panels/input/NativeControlsSettingsPanel.h"

#include <utility>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "game/panels/input/ControlsPanelCommands.h"
#include "game/panels/input/ControlsPanelDraw.h"

namespace WexorNativeGame {

namespace {

class NativeControlsSettingsPanel final : public Frelk::Wexor::GraphicsSettingsPanelTab {
public:
    NativeControlsSettingsPanel(std::shared_ptr<NativeControlConfigRuntime> controls,
                                std::shared_ptr<TopScreenUiConfigRuntime> topScreen) {
        state_.controls = std::move(controls);
        state_.top_screen = std::move(topScreen);
    }

    const char* Label() const override { return "Controls"; }
    const char* Group() const override { return nullptr; }

    void Draw() override {
        SynchroniseControlsPanel(state_);
        DrawControlsHeader(state_);
        DrawControlBindingGroups(state_);
        DrawCameraAndAiming(state_);
        DrawDevicesAndCalibration(state_);
        DrawTopScreenShortcutSections(state_);
        DrawControlPresets(state_);
        DrawBindingCapturePopup(state_);
        // Runs after the last section that can edit, the capture popup included; any earlier, and
        // edits made later in the frame would wait for the next one. The footer then sees the
        // state the commit left.
        CommitControlsPanel(state_);
        DrawControlsFooter(state_);
    }

private:
    NativeControlsPanelState state_;
};

}  // namespace

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateNativeControlsSettingsPanel(
    std::shared_ptr<NativeControlConfigRuntime> controls, std::shared_ptr<TopScreenUiConfigRuntime> topScreen) {
    if (!controls) {
        return nullptr;
    }
    return std::make_shared<NativeControlsSettingsPanel>(std::move(controls), std::move(topScreen));
}

}  // namespace WexorNativeGame

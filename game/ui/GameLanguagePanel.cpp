/*
 * Draws one settings tab over a language settings object shared with its creator. Draw runs top to
 * bottom: it names the current choice, offers the detected languages, forwards a click to the
 * settings, then reads the settings again for the restart notice and the error text. The tab
 * stores no state besides the shared pointer, and the factory at the end is the way to obtain it.
 */
#include "game/ui/GameLanguagePanel.h"

#include <string>
#include <utility>

#include <imgui.h>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "game/language/GameLanguageSettings.h"

namespace WexorNativeGame {

namespace {

namespace Widgets = Frelk::Wexor::PanelWidgets;

class LanguagePanel final : public Frelk::Wexor::GraphicsSettingsPanelTab {
public:
    explicit LanguagePanel(std::shared_ptr<GameLanguageSettings> settings) : settings_(std::move(settings)) {}

    const char* Label() const override { return "Language"; }
    const char* Group() const override { return "Game"; }

    void Draw() override {
        // A copy, so the loops below compare against one id even after Select has been called
        // halfway through the list.
        const std::string selected = settings_->Selected();
        // The last detected language with the selected id names it; a stored id that was not detected
        // shows as it is.
        std::string preview = selected;
        for (const GameLanguage& language : settings_->Languages()) {
            if (language.code == selected) {
                preview = language.label;
            }
        }
        if (Widgets::BeginCombo("Game language", preview.c_str())) {
            for (const GameLanguage& language : settings_->Languages()) {
                const bool chosen = language.code == selected;
                // The element's address serves as the ImGui id, which keeps two languages with the
                // same label apart.
                ImGui::PushID(&language);
                if (Widgets::Selectable(language.label.c_str(), chosen)) {
                    settings_->Select(language.code);  // a failure shows through the error text
                }
                if (chosen) {
                    ImGui::SetItemDefaultFocus();
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        Widgets::TextWrapped("%s",
                             "Language changes apply on the next full game start, not when loading a save state.");
        // Asks the settings again instead of using the copy above, so a choice accepted in this
        // very call can already show the notice.
        if (settings_->Selected() != settings_->Active()) {
            Widgets::Text("%s", "Restart required.");
        }
        const std::string& error = settings_->LastError();
        if (!error.empty()) {
            Widgets::TextWrapped("Could not save language: %s", error.c_str());
        }
    }

private:
    std::shared_ptr<GameLanguageSettings> settings_;
};

}  // namespace

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateGameLanguagePanel(
    std::shared_ptr<GameLanguageSettings> settings) {
    // Draw dereferences the settings unchecked and relies on this test.
    if (settings == nullptr) {
        return nullptr;
    }
    return std::make_shared<LanguagePanel>(std::move(settings));
}

}  // namespace WexorNativeGame
